// Range packers: an integer strictly between "min" and "max" (from the
// packer file, mp_packer_file.h) is written as the bit 1 and then in the
// bits the values 0..max need (ds::RangedBitCount): v - min for INT32, v
// itself for DWORD and WORD; any other value as 0 and its raw 32 (WORD:
// 16) bits, byte-swapped with the stream's flag as the default packers do.
// An INT32 offset v - min that does not fit those bits (a negative "min")
// goes raw as well, so the reader always gets the value written.
//
// Ready without statistics; never chosen from statistics (estimate 0.0).
// Kinds "mp::PACKER_RANGE_INT32", "mp::PACKER_RANGE_DWORD",
// "mp::PACKER_RANGE_WORD". Before ImportParams (or SetRange) the range is
// empty and every value goes raw.
#pragma once

#include "engine/mp/mp_stat_packer.h"

namespace mp {

template <class T>
class PACKER_RANGE final : public STATISTICS_PACKER<T> {
public:
    void GetFactoryId(dsSTRID& out) const override { out = Id(); }
    float GetRating() const override { return 0.0f; }
    float EstimateRatio(dsSTRID) override { return 0.0f; }
    bool HasStatistics() const override { return true; }
    bool ImportParams(PACKER_PARAMS_READER& reader) override;
    bool ExportParams(PACKER_PARAMS_WRITER& writer) override;

    void SetRange(T min, T max)
    {
        m_min = min;
        m_max = max;
    }
    T GetMin() const { return m_min; }
    T GetMax() const { return m_max; }
    static dsSTRID Id();

    // Whether the value takes the ranged form.
    bool IsInRange(T value) const;
    void PackInRange(ds::BIT_STREAM& stream, T value) const;
    bool UnpackInRange(ds::BIT_STREAM& stream, T& out) const;

protected:
    void Write(ds::BIT_STREAM& stream, const T& value) override;
    bool Read(ds::BIT_STREAM& stream, T& out) override;

private:
    T m_min{};
    T m_max{};
};

using PACKER_RANGE_INT32 = PACKER_RANGE<int32_t>;
using PACKER_RANGE_DWORD = PACKER_RANGE<uint32_t>;
using PACKER_RANGE_WORD = PACKER_RANGE<uint16_t>;

}   // namespace mp
