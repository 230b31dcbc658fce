/*
 * Writes integers from a configured interval in fewer bits, behind a flag bit that tells Read
 * which form follows. IsInRange picks the form; PackInRange and UnpackInRange mirror each other
 * and must change together. The bounds are not sent, so both ends need the same m_min and m_max.
 */
#include "engine/mp/mp_stat_packer_range.h"

#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_forms.h"

namespace mp {

template <class T>
bool PACKER_RANGE<T>::ImportParams(PACKER_PARAMS_READER& reader)
{
    int32_t min = 0;
    int32_t max = 0;
    // Both values go to locals first, so a missing one leaves the old range in place.
    if (!reader.ReadInt("min", min) || !reader.ReadInt("max", max))
        return false;
    m_min = T(min);
    m_max = T(max);
    return true;
}

template <class T>
bool PACKER_RANGE<T>::ExportParams(PACKER_PARAMS_WRITER& writer)
{
    // A DWORD bound above 2147483647 travels as a negative number: 4294967295 is exported as -1,
    // and the cast in ImportParams turns it back.
    return writer.WriteInt("min", int32_t(m_min)) && writer.WriteInt("max", int32_t(m_max));
}

template <class T>
bool PACKER_RANGE<T>::IsInRange(T value) const
{
    if (!(m_min < value && value < m_max))
        return false;
    if constexpr (std::is_same_v<T, int32_t>) {
        // The width follows from max alone. With min -100 and max 10 it is 4 bits: -90 has offset
        // 10 and fits, 5 has offset 105 and goes raw. The subtraction is done in 64 bits because
        // the distance between two int32_t values can exceed their type.
        const uint64_t offset = uint64_t(int64_t(value) - int64_t(m_min));
        const uint32_t bits = ds::RangedBitCount(uint32_t(m_max));
        return bits >= 32 || offset < (uint64_t(1) << bits);
    }
    return true;
}

template <class T>
void PACKER_RANGE<T>::PackInRange(ds::BIT_STREAM& stream, T value) const
{
    if constexpr (std::is_same_v<T, int32_t>)
        stream.WriteRanged(uint32_t(int64_t(value) - int64_t(m_min)), uint32_t(m_max));
    else
        stream.WriteRanged(uint32_t(value), uint32_t(m_max));
}

template <class T>
bool PACKER_RANGE<T>::UnpackInRange(ds::BIT_STREAM& stream, T& out) const
{
    uint32_t raw = 0;
    if (!stream.ReadRanged(raw, uint32_t(m_max)))
        return false;
    if constexpr (std::is_same_v<T, int32_t>)
        out = int32_t(uint32_t(m_min) + raw);
    else
        out = T(raw);
    return true;
}

template <class T>
void PACKER_RANGE<T>::Write(ds::BIT_STREAM& stream, const T& value)
{
    if (IsInRange(value)) {
        stream.Write(1u, 1);
        PackInRange(stream, value);
        return;
    }
    stream.Write(0u, 1);
    DEFAULT_FORM<T>::Write(stream, value);
}

template <class T>
bool PACKER_RANGE<T>::Read(ds::BIT_STREAM& stream, T& out)
{
    uint32_t flag = 0;
    if (!stream.Read(flag, 1))
        return false;
    return flag ? UnpackInRange(stream, out) : DEFAULT_FORM<T>::Read(stream, out);
}

template <class T>
dsSTRID PACKER_RANGE<T>::Id()
{
    constexpr int kRangeIndex = std::is_same_v<T, int32_t> ? 0 : (std::is_same_v<T, uint32_t> ? 1 : 2);
    static const dsSTRID id(kStatisticsFactoryIds[kStatisticsRangeFirst + kRangeIndex]);
    return id;
}

template class PACKER_RANGE<int32_t>;
template class PACKER_RANGE<uint32_t>;
template class PACKER_RANGE<uint16_t>;

}   // namespace mp
