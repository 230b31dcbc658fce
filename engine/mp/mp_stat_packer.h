// Statistics packers: packer kinds driven by the value statistics counted
// under their key (mp/ds_statistics.h), with their factories and
// registrators.
//
// mp::STATISTICS_PACKER<T> is their base. SetKey (SetName) names the
// packer and binds it to the statistics registered under the key's own
// text; when those hold more distinct values than GetMaxTableSize the
// packer is overflowed, and the flag is never cleared by a later SetKey.
// SetStatisticsId (SetParameter with a string id) binds other statistics.
// IsReady (HasStatistics) is false when overflowed, else true exactly
// when the bound statistics exist and hold a value. Its block in the
// packer file (mp_packer_file.h) is "IsOverflow", then the statistics
// record only when that is false.
//
// While statistics are collected (the debug switch
// "Debug.EnableStatisticsCollestion" at Activate), every value a
// statistics packer packs is added to its statistics, created under its
// statistics id when missing, until they hold more values than the table
// limit: the packer is then overflowed and stops collecting.
//
// mp::STATISTICS_PACKER_SIMPLE_<T> writes and reads exactly the bits of
// the packer the registry holds for T's type (its default packer), under
// that packer's lock; its estimate is 1.0. Lock order: the statistics
// packer's own lock (held by the registry around Pack and Unpack), then
// the type packer's, then the statistics' lock.
//
// The registrators of the statistics-driven kinds are linked right after
// the sync core's 28 (mp_packer_kinds.h), in the order of
// kStatisticsFactoryIds.
#pragma once

#include <type_traits>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_packer.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"

namespace mp {

// The factory ids of the statistics-driven kinds, in registration order.
inline constexpr int kStatisticsFactoryCount = 23;
extern const char* const kStatisticsFactoryIds[kStatisticsFactoryCount];

// Where T's simple kind stands in kStatisticsFactoryIds; its Huffman kind
// stands kStatisticsHuffmanFirst further on, and the range kinds follow
// from kStatisticsRangeFirst (int32, uint32, uint16).
inline constexpr int kStatisticsHuffmanFirst = 10;
inline constexpr int kStatisticsRangeFirst = 20;
template <class T>
constexpr int StatisticsTypeIndex()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 0;
    else if constexpr (std::is_same_v<T, int16_t>)
        return 1;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 2;
    else if constexpr (std::is_same_v<T, int32_t>)
        return 3;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return 4;
    else if constexpr (std::is_same_v<T, dsSTRING>)
        return 5;
    else if constexpr (std::is_same_v<T, dsSTRID>)
        return 6;
    else if constexpr (std::is_same_v<T, net::MESSAGE_ID>)
        return 7;
    else if constexpr (std::is_same_v<T, mpDATA_TYPE_ID_EXTERNAL>)
        return 8;
    else {
        static_assert(std::is_same_v<T, mpPACKED_STRUCTURE>, "no statistics kind for this type");
        return 9;
    }
}

template <class T>
class STATISTICS_PACKER : public PACKER_TPL<T> {
public:
    using TYPE_OF_VALUE = T;

    void SetName(dsSTRID key) override;
    void SetKey(dsSTRID key) { SetName(key); }
    // The statistics id from a dsDATA holding a string or statistics id;
    // a value of another type changes nothing.
    void SetParameter(const dsDATA& value) override;
    void SetStatisticsId(dsSTRID id) { m_statisticsId = id; }
    bool HasStatistics() const override;
    bool IsReady() const { return HasStatistics(); }
    bool ImportParams(PACKER_PARAMS_READER& reader) override;
    bool ExportParams(PACKER_PARAMS_WRITER& writer) override;
    // Active; collecting when the debug switch is on and not overflowed.
    void Activate() override;
    void Deactivate() override;
    virtual int GetMaxTableSize() const { return 10000; }

    dsSTRID GetStatisticsId() const { return m_statisticsId; }
    bool IsOverflow() const { return m_overflow != 0; }
    bool IsCollecting() const { return m_collecting != 0; }
    void SetCollecting(bool on) { m_collecting = on && !m_overflow ? 1 : 0; }

    // Counts the value while collecting, then writes it (Write).
    void Pack(ds::BIT_STREAM& stream, const T& value) final
    {
        if (m_collecting && PACKER_REGISTRY::Instance().IsCollecting())
            Collect(value);
        Write(stream, value);
    }
    bool Unpack(ds::BIT_STREAM& stream, T& out) final { return Read(stream, out); }

    // The statistics bound now when they count values of T; else null.
    dsSTATISTICS<T>* FindStatistics() const;

protected:
    // The kind's wire form.
    virtual void Write(ds::BIT_STREAM& stream, const T& value) = 0;
    virtual bool Read(ds::BIT_STREAM& stream, T& out) = 0;

    void SetOverflow() { m_overflow = 1; }

private:
    void Collect(const T& value);

    dsSTRID m_statisticsId;
    uint8_t m_overflow = 0;
    uint8_t m_collecting = 0;
};

// The registry's packer for T's type as T's typed packer (null when it has
// none or the type's packer does not pack T).
template <class T>
PACKER_TPL<T>* TypePacker()
{
    return AsTyped<T>(PACKER_REGISTRY::Instance().GetDefaultPacker(ds_data::dsDATA_TYPE_IMPL<T>::Instance()));
}

template <class T>
class STATISTICS_PACKER_SIMPLE final : public STATISTICS_PACKER<T> {
public:
    void GetFactoryId(dsSTRID& out) const override { out = Id(); }
    float GetRating() const override { return 1.0f; }
    float EstimateRatio(dsSTRID) override { return 1.0f; }
    static dsSTRID Id();

protected:
    void Write(ds::BIT_STREAM& stream, const T& value) override
    {
        if (PACKER_TPL<T>* type = TypePacker<T>())
            type->LockedPack(stream, value);
    }
    bool Read(ds::BIT_STREAM& stream, T& out) override
    {
        PACKER_TPL<T>* type = TypePacker<T>();
        return type && type->LockedUnpack(stream, out);
    }
};

using STATISTICS_PACKER_SIMPLE_BYTE = STATISTICS_PACKER_SIMPLE<uint8_t>;
using STATISTICS_PACKER_SIMPLE_INT16 = STATISTICS_PACKER_SIMPLE<int16_t>;
using STATISTICS_PACKER_SIMPLE_WORD = STATISTICS_PACKER_SIMPLE<uint16_t>;
using STATISTICS_PACKER_SIMPLE_INT32 = STATISTICS_PACKER_SIMPLE<int32_t>;
using STATISTICS_PACKER_SIMPLE_DWORD = STATISTICS_PACKER_SIMPLE<uint32_t>;
using STATISTICS_PACKER_SIMPLE_dsSTRING = STATISTICS_PACKER_SIMPLE<dsSTRING>;
using STATISTICS_PACKER_SIMPLE_dsSTRID = STATISTICS_PACKER_SIMPLE<dsSTRID>;
using STATISTICS_PACKER_SIMPLE_MESSAGE_ID = STATISTICS_PACKER_SIMPLE<net::MESSAGE_ID>;
using STATISTICS_PACKER_SIMPLE_TYPE_ID = STATISTICS_PACKER_SIMPLE<mpDATA_TYPE_ID_EXTERNAL>;
using STATISTICS_PACKER_SIMPLE_PACKED_STRUCTURE = STATISTICS_PACKER_SIMPLE<mpPACKED_STRUCTURE>;

// A kind's factory: K's packers, K::Id() as its id.
template <class K, bool kCollects = false>
class STATISTICS_FACTORY final : public PACKER_FACTORY {
public:
    PACKER* Create() const override { return new (std::nothrow) K(); }
    void GetFactoryId(dsSTRID& out) const override { out = K::Id(); }
    const dsDATA_TYPE& GetDataType() const override { return ds_data::dsDATA_TYPE_IMPL<typename K::VALUE>::Instance(); }
    bool Collects() const override { return kCollects; }
};

// Links the statistics-driven kinds' registrators into the ring, once, in
// table order; the sync core's kinds call it after linking their own.
void LinkStatisticsPackerKinds();

// The statistics packer's state as any packer shows it: whether it is a
// statistics-driven packer at all, and then its overflow and statistics id.
struct STATISTICS_PACKER_STATE {
    bool statistics = false;
    bool overflow = false;
    dsSTRID statisticsId;
};
STATISTICS_PACKER_STATE GetStatisticsPackerState(PACKER& packer);

// How many of the packers the file registered are statistics-driven and
// ready (IsReady), and of them Huffman value packers, structure packers
// and range packers.
struct PACKER_FILE_RESULT;
struct READY_PACKERS {
    int ready = 0;
    int huffman = 0;
    int structure = 0;
    int range = 0;
};
READY_PACKERS CountReadyStatisticsPackers(const PACKER_FILE_RESULT& read);

// Every statistics object of the registry into one standalone statistics
// file in "Multiplayer.StatExportPath" (mp::STATISTICS_WRITER); with
// TVX_DEBUG_OUTPUT "mp: statistics: N records written to NAME". False when
// the file cannot be written; true and nothing written without statistics.
bool ExportCollectedStatistics();

}   // namespace mp
