/*
 * Moves boolean flags between a file and a byte buffer in memory. Open binds the file and the
 * direction; a reader gets the whole buffer there and takes its bits from it, while a writer's
 * bits reach the file only in Flush, so the file must still exist then.
 */
#include "engine/geom/cgm_bit_stream.h"

#include <algorithm>

#include "engine/fio/fio_file.h"
#include "engine/os/os_log_output.h"

bool cgmBIT_STREAM::Open(fioFILE& file, bool writing)
{
    m_file = &file;
    m_writing = writing;
    m_bitCount = 0;
    m_position = 0;
    m_bytes.Clear();
    if (writing) {
        m_bytes.Reserve(4);
        return true;
    }
    uint16_t n = 0;
    if (file.HasError() || file.GetBytesLeft() < 2 || file.Read(&n, 2, 2) != 2) {
        file.SetFlags(file.GetFlags() | fioFLAG_READ_ERROR);
        return false;
    }
    const int32_t promised = (int32_t(n) + 7) / 8;
    const int32_t present = std::min(promised, std::max(file.GetBytesLeft(), 0));
    m_bytes.Resize(present);
    if (present > 0 && file.Read(m_bytes.Data(), present, 1) != present) {
        m_bytes.Clear();
        file.SetFlags(file.GetFlags() | fioFLAG_READ_ERROR);
        return false;
    }
    // A short file cuts the count to what arrived: 40 bits promised and 3 bytes present leave 24
    // readable.
    m_bitCount = std::min(int32_t(n), present * 8);
    if (present < promised) {
        file.SetFlags(file.GetFlags() | fioFLAG_READ_ERROR);
        return false;
    }
    return !file.HasError();
}

bool cgmBIT_STREAM::ReadBit()
{
    if (m_position >= m_bitCount)
        return false;
    // Position 10 is bit 2 of byte 1.
    const bool bit = (m_bytes[m_position / 8] >> (m_position % 8)) & 1;
    ++m_position;
    return bit;
}

bool cgmBIT_STREAM::WriteBit(bool value)
{
    if (m_position >= MAX_BITS) {
        osLogOutput("cgmBIT_STREAM: bit %d does not fit the 16-bit count: not written\n", m_position + 1);
        return false;
    }
    const int32_t byte = m_position / 8;
    while (m_bytes.Count() <= byte)
        m_bytes.Push(0);
    // New bytes start as 0, so only a true bit needs storing.
    if (value)
        m_bytes[byte] = uint8_t(m_bytes[byte] | (1u << (m_position % 8)));
    ++m_position;
    m_bitCount = m_position;
    return true;
}

void cgmBIT_STREAM::Flush()
{
    if (!m_writing || !m_file)
        return;
    // WriteBit stops at MAX_BITS, so the position fits 16 bits.
    const uint16_t n = uint16_t(m_position);
    m_file->WriteSwapped(&n, 2, 2);
    if (m_bytes.Count() > 0)
        m_file->WriteSwapped(m_bytes.Data(), m_bytes.Count(), 1);
}
