// Structure packers: what stands behind a BeginWriteStruct / EndWriteStruct
// pair of the packer registry.
//
// While a structure is open its packer receives the fields one by one
// (PackField), keeps their values and gathers their encodings, with the
// bits the writer wrote straight into the target stream between them, in a
// field stream of its own. At the end it decides how the structure reaches
// the target stream. The default kind, mp::STRUCTURE_PACKER_SIMPLE, works
// inline: the target then holds, from the structure's start on, exactly
// the bits the same calls give without the structure, so its fields are
// written straight into the target and nothing is copied. Block-mode kinds
// (the statistics-driven ones) write one block of their own and then the
// direct bits.
//
// A structure packer binds the value statistics registered under its key
// (SetName): when they hold more distinct values than its capacity (256
// for buffered packers) it is overflowed, and HasStatistics is false.
//
// Used only between the registry's Begin and End calls, under its locks
// (one that opens without state is not called there at all).
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_packer.h"

namespace mp {

class STRUCTURE_PACKER_BASE : public PACKER_TPL<mpPACKED_STRUCTURE> {
public:
    // name = key, then the statistics binding.
    void SetName(dsSTRID key) override;
    // The statistics id is the string id the value holds.
    void SetParameter(const dsDATA& value) override;
    bool HasStatistics() const override;
    // "IsOverflow", then the statistics record when it is false
    // (mp_packer_file.h).
    bool ImportParams(PACKER_PARAMS_READER& reader) override;
    bool ExportParams(PACKER_PARAMS_WRITER& writer) override;
    virtual int GetCapacity() const { return 10000; }
    STRUCTURE_PACKER_BASE* AsStructurePacker() override { return this; }
    // Whether PackField would only pack the value under its key straight
    // into the target, and UnpackField only read it from there under its
    // key: the registry then packs a typed field itself, without the call
    // and without wrapping the value in a dsDATA. The bits are the same.
    virtual bool ForwardsFields() const { return false; }
    // Whether an open structure of this packer keeps nothing at all: its
    // fields are forwarded and it neither gathers nor replays. The registry
    // then opens and closes it on the calling thread alone, without the
    // packer's calls and without the registry's lock, as safe as fields
    // written outside any structure.
    virtual bool OpensWithoutState() const { return false; }

    // Opening and closing, called by the registry.
    virtual void BeginWrite(ds::BIT_STREAM& target) = 0;
    virtual void PackField(ds::BIT_STREAM& target, dsSTRID key, const dsDATA& value) = 0;
    virtual void EndWrite(ds::BIT_STREAM& target, uint32_t m_startBit) = 0;
    virtual bool BeginRead(ds::BIT_STREAM& stream) = 0;
    virtual bool UnpackField(ds::BIT_STREAM& stream, dsSTRID key, dsDATA& value) = 0;
    virtual void EndRead() = 0;
    virtual bool IsBlockMode() const { return false; }

    dsSTRID GetStatisticsId() const { return m_statisticsId; }
    bool IsOverflow() const { return m_isOverflow != 0; }
    void SetOverflow(bool on) { m_isOverflow = on ? 1 : 0; }
    bool OwnsStatistics() const { return m_ownsStatistics != 0; }
    void SetOwnsStatistics(bool on) { m_ownsStatistics = on ? 1 : 0; }
    // A write structure is open on this packer.
    bool IsWriting() const { return m_writing != 0; }

protected:
    uint8_t m_writing = 0;

private:
    dsSTRID m_statisticsId;
    uint8_t m_ownsStatistics = 0;
    uint8_t m_isOverflow = 0;
};

class STRUCTURE_PACKER_BUFFERED : public STRUCTURE_PACKER_BASE {
public:
    // Active, and the field stream reset to a 512-byte buffer; while the
    // registry collects statistics (mp_stat_packer.h) the packer counts
    // every record written (its field values, interned) in the statistics
    // under its statistics id, until they hold more than GetCapacity.
    void Activate() override;
    bool IsCollecting() const { return m_collecting != 0; }
    // WriteStructure with the written values, while a structure ends;
    // nothing at any other time.
    void Pack(ds::BIT_STREAM& stream, const mpPACKED_STRUCTURE& value) override;
    bool Unpack(ds::BIT_STREAM& stream, mpPACKED_STRUCTURE& out) override;
    int GetCapacity() const override { return 256; }

    void BeginWrite(ds::BIT_STREAM& target) override;
    // Keeps a copy of the value, catches up the direct bits and packs the
    // value into the field stream under the key.
    void PackField(ds::BIT_STREAM& target, dsSTRID key, const dsDATA& value) override;
    void EndWrite(ds::BIT_STREAM& target, uint32_t m_startBit) override;
    bool BeginRead(ds::BIT_STREAM& stream) override;
    // The next replayed value, or the value read from the stream.
    bool UnpackField(ds::BIT_STREAM& stream, dsSTRID key, dsDATA& value) override;
    void EndRead() override { m_open = 0; }

    // Whether the fields go straight into the target stream, as the inline
    // finish would leave them: then no field stream is gathered and the
    // end copies nothing.
    virtual bool WritesInPlace() const { return false; }
    // The finish of the structure into the target: inline, or a block.
    virtual void WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>& values) = 0;
    // Decodes a block into the read values (and sets replay), or nothing.
    virtual bool ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>& values) = 0;

    int GetWrittenCount() const { return m_written.Count(); }

protected:
    // Appends the target's bits since the last catch-up to the field stream.
    void CatchUp(const ds::BIT_STREAM& target);
    // Counts the record written while collecting.
    void CountWritten();

    dsVECTOR<dsDATA> m_written;
    dsVECTOR<dsDATA> m_readValues;
    int32_t m_readPosition = 0;
    uint8_t m_replay = 0;
    ds::BIT_STREAM m_fieldStream;
    uint32_t m_copiedUpTo = 0;
    uint32_t m_startBit = 0;
    uint32_t m_endBit = 0;
    uint8_t m_open = 0;
    uint8_t m_collecting = 0;
};

class STRUCTURE_PACKER_SIMPLE final : public STRUCTURE_PACKER_BUFFERED {
public:
    void GetFactoryId(dsSTRID& out) const override;
    float GetRating() const override { return 1.0f; }
    // The inline finish leaves exactly the bits the fields and the direct
    // writes gave, in order: they are written in place.
    bool WritesInPlace() const override { return true; }
    // In place and with no replay (ReadStructure), both field calls go
    // straight to the registry's keyed pack and unpack; while collecting
    // they pass through the packer, which keeps the values.
    bool ForwardsFields() const override { return !m_collecting; }
    bool OpensWithoutState() const override { return !m_collecting; }
    // The direct bits and the field encodings, in the order written, from
    // the structure's start on.
    void WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>& values) override;
    // Fields are read in place: no replay.
    bool ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>& values) override;
};

}   // namespace mp
