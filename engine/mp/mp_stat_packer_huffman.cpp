/*
 * Codes values through a Huffman table that exists while the packer is active: Activate fills
 * m_table once the base class is active, Write looks values up in it, and Read decodes with it.
 * Both ends must build the table from equal statistics, or a code reads back as another value.
 * EstimateRatio builds a table of its own and leaves m_table untouched, so it can be asked before
 * activation.
 */
#include "engine/mp/mp_stat_packer_huffman.h"

namespace mp {

template <class T>
void STATISTICS_PACKER_HUFFMAN<T>::Activate()
{
    if (this->IsActive())
        return;
    STATISTICS_PACKER<T>::Activate();
    if (dsSTATISTICS<T>* statistics = this->FindStatistics(); statistics && statistics->GetCount() > 0)
        m_table.BuildFrom(*statistics);
}

template <class T>
void STATISTICS_PACKER_HUFFMAN<T>::Deactivate()
{
    if (!this->IsActive())
        return;
    m_table.Clear();
    STATISTICS_PACKER<T>::Deactivate();
}

template <class T>
float STATISTICS_PACKER_HUFFMAN<T>::EstimateRatio(dsSTRID statisticsId)
{
    dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(statisticsId));
    // The static_cast below is valid only for statistics that hold T. Types are compared by the
    // address of their descriptor.
    if (!known || &known->GetDataType() != &this->GetDataType())
        return 0.0f;
    auto* statistics = static_cast<dsSTATISTICS<T>*>(known);
    const int n = statistics->GetCount();
    if (n == 0 || n > GetMaxTableSize())
        return 0.0f;
    HUFFMAN_TABLE<T> table;
    table.BuildFrom(*statistics);
    uint64_t bits = 0;
    // The 1 added per leaf is the flag bit. Four 2-byte values with 2-bit codes take 4 * 3 = 12
    // bits, 1.5 bytes against 8, so about 5.33. How often a value occurred does not weigh in here.
    for (int leaf = 0; leaf < table.GetLeafCount(); ++leaf)
        bits += 1u + uint32_t(table.GetCodeLength(leaf));
    const uint32_t bytes = uint32_t(n) * uint32_t(statistics->GetValueSize());
    return bits ? float(double(bytes) / (double(bits) / 8.0)) : 0.0f;
}

template <class T>
void STATISTICS_PACKER_HUFFMAN<T>::Write(ds::BIT_STREAM& stream, const T& value)
{
    if constexpr (std::is_same_v<T, net::MESSAGE_ID>) {
        if (value == net::GetEndMessageId()) {
            if (stream.GetBitPos() % 8 != 0)
                stream.Write(0u, 1);
            return;
        }
    }
    const int leaf = m_table.FindLeaf(value);
    if (leaf < 0) {
        stream.Write(0u, 1);
        if (PACKER_TPL<T>* type = TypePacker<T>())
            type->LockedPack(stream, value);
        return;
    }
    stream.Write(1u, 1);
    m_table.WriteCode(stream, leaf);
}

template <class T>
bool STATISTICS_PACKER_HUFFMAN<T>::Read(ds::BIT_STREAM& stream, T& out)
{
    if constexpr (std::is_same_v<T, net::MESSAGE_ID>) {
        // Nothing left: the end-of-messages id that was written as nothing.
        if (!stream.IsOverflow() && uint64_t(stream.GetBitPos()) >= uint64_t(stream.GetCapacity()) * 8) {
            out = net::GetEndMessageId();
            return true;
        }
    }
    uint32_t flag = 0;
    if (!stream.Read(flag, 1))
        return false;
    if (!flag) {
        PACKER_TPL<T>* type = TypePacker<T>();
        return type && type->LockedUnpack(stream, out);
    }
    return m_table.Decode(stream, out);
}

template <class T>
dsSTRID STATISTICS_PACKER_HUFFMAN<T>::Id()
{
    static const dsSTRID id(kStatisticsFactoryIds[kStatisticsHuffmanFirst + StatisticsTypeIndex<T>()]);
    return id;
}

// The member bodies are in this source file, so a type without an instantiation here would not
// link.
template class STATISTICS_PACKER_HUFFMAN<uint8_t>;
template class STATISTICS_PACKER_HUFFMAN<int16_t>;
template class STATISTICS_PACKER_HUFFMAN<uint16_t>;
template class STATISTICS_PACKER_HUFFMAN<int32_t>;
template class STATISTICS_PACKER_HUFFMAN<uint32_t>;
template class STATISTICS_PACKER_HUFFMAN<dsSTRING>;
template class STATISTICS_PACKER_HUFFMAN<dsSTRID>;
template class STATISTICS_PACKER_HUFFMAN<net::MESSAGE_ID>;

}   // namespace mp
