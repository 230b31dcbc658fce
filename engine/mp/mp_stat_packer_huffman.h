// Huffman statistics packers: the values of one key coded with a Huffman
// table built from the statistics under the packer's statistics id
// (mp_huffman_table.h), once per Activate (Deactivate empties it).
//
// A value with a leaf is written as the bit 1 and its code; any other (and
// every value of an inactive or empty packer) as 0 and the value as the
// registry's packer of its type writes it. A message id that names no
// message (net::GetEndMessageId) writes nothing at a byte boundary and one
// 0 bit elsewhere; with no bit left to read it reads back as that id.
// Reading a 1 with an empty table, or a code that runs past the stream or
// into a missing child, fails.
//
// EstimateRatio: 0.0 without statistics, with none of their values, or
// with more than GetMaxTableSize (1,000); else (N * size) / (S / 8), N the
// distinct values, size their width (1, 2 or 4 bytes), S the sum of 1 +
// code length over the values.
//
// Kinds "mp::STATISTICS_PACKER_HUFFMAN_" and BYTE, INT16, WORD, INT32,
// DWORD, dsSTRING, dsSTRID, net::MESSAGE_ID.
#pragma once

#include "engine/mp/mp_huffman_table.h"
#include "engine/mp/mp_stat_packer.h"

namespace mp {

template <class T>
class STATISTICS_PACKER_HUFFMAN final : public STATISTICS_PACKER<T> {
public:
    void GetFactoryId(dsSTRID& out) const override { out = Id(); }
    float GetRating() const override { return 1.0f; }
    float EstimateRatio(dsSTRID statisticsId) override;
    int GetMaxTableSize() const override { return 1000; }
    void Activate() override;
    void Deactivate() override;

    const HUFFMAN_TABLE<T>& GetTable() const { return m_table; }
    static dsSTRID Id();

protected:
    void Write(ds::BIT_STREAM& stream, const T& value) override;
    bool Read(ds::BIT_STREAM& stream, T& out) override;

private:
    HUFFMAN_TABLE<T> m_table;
};

using STATISTICS_PACKER_HUFFMAN_BYTE = STATISTICS_PACKER_HUFFMAN<uint8_t>;
using STATISTICS_PACKER_HUFFMAN_INT16 = STATISTICS_PACKER_HUFFMAN<int16_t>;
using STATISTICS_PACKER_HUFFMAN_WORD = STATISTICS_PACKER_HUFFMAN<uint16_t>;
using STATISTICS_PACKER_HUFFMAN_INT32 = STATISTICS_PACKER_HUFFMAN<int32_t>;
using STATISTICS_PACKER_HUFFMAN_DWORD = STATISTICS_PACKER_HUFFMAN<uint32_t>;
using STATISTICS_PACKER_HUFFMAN_dsSTRING = STATISTICS_PACKER_HUFFMAN<dsSTRING>;
using STATISTICS_PACKER_HUFFMAN_dsSTRID = STATISTICS_PACKER_HUFFMAN<dsSTRID>;
using STATISTICS_PACKER_HUFFMAN_MESSAGE_ID = STATISTICS_PACKER_HUFFMAN<net::MESSAGE_ID>;

}   // namespace mp
