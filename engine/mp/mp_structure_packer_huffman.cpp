/*
 * Writes a structure as one code when its set of field values is in a table built from the
 * statistics, and field by field otherwise. Activate builds the table, and EndWrite puts a bool
 * ahead of the record to tell the two forms apart. ReadStructure reads that bool to choose between
 * replaying decoded values and leaving the fields to be read from the stream. Writer and reader
 * therefore need tables that give the same codes.
 */
#include "engine/mp/mp_structure_packer_huffman.h"

#include <algorithm>

#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_registry.h"

namespace mp {

namespace {

constexpr uint32_t kHuffmanStructureScratchBytes = 512;

}   // namespace

dsSTRID STRUCTURE_PACKER_HUFFMAN::Id()
{
    static const dsSTRID id("mp::STRUCTURE_PACKER_HUFFMAN");
    return id;
}

void STRUCTURE_PACKER_HUFFMAN::Activate()
{
    if (IsActive())
        return;
    STRUCTURE_PACKER_BUFFERED::Activate();
    dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(GetStatisticsId()));
    // The cast needs statistics of packed structures. While the table is empty, IsStructureKnown
    // answers -1 and structures go out in full.
    if (known && &known->GetDataType() == &mpGetPackedStructureType() && known->GetCount() > 0)
        m_table.BuildFrom(*static_cast<dsSTATISTICS<mpPACKED_STRUCTURE>*>(known));
}

void STRUCTURE_PACKER_HUFFMAN::Deactivate()
{
    if (!IsActive())
        return;
    m_table.Clear();
    PACKER::Deactivate();
}

int STRUCTURE_PACKER_HUFFMAN::IsStructureKnown() const
{
    if (m_written.Count() == 0 || m_table.IsEmpty())
        return -1;
    m_probe.Clear();
    for (const dsDATA& value : m_written)
        m_probe.AddField(value);
    const mpPACKED_STRUCTURE_RECORD* interned = mpPACKED_STRUCTURE_REGISTRY::Instance().Find(m_probe);
    if (!interned || interned->GetCount() == 0)
        return -1;
    return m_table.FindLeaf(mpPACKED_STRUCTURE(interned->GetHandle()));
}

void STRUCTURE_PACKER_HUFFMAN::EndWrite(ds::BIT_STREAM& target, uint32_t start)
{
    m_endBit = target.GetBitPos();
    // The field stream must hold the trailing direct bits before the target is set back, since the
    // uncoded form is written from it alone.
    CatchUp(target);
    CountWritten();
    const int leaf = IsStructureKnown();
    if (leaf >= 0) {
        // [true][code][the bits written straight into the target].
        // A scratch stream grown past its first size keeps its buffer.
        m_direct.ResetForWrite(std::max(m_direct.GetCapacity(), kHuffmanStructureScratchBytes));
        // Only the direct bits need saving: the reader gets the field values from the table.
        if (target.GetBitPos() > start)
            m_direct.WriteBits(target.GetData(), target.GetBitPos() - start, start);
        target.SetBitPos(start);
        PACKER_REGISTRY::PackBool(target, true);
        m_table.WriteCode(target, leaf);
        if (m_direct.GetBitPos() > 0)
            target.WriteStream(m_direct);
    } else {
        // [false][the fields interleaved with the direct bits, in order].
        target.SetBitPos(start);
        PACKER_REGISTRY::PackBool(target, false);
        target.WriteStream(m_fieldStream);
    }
    m_writing = 0;
    m_open = 0;
}

void STRUCTURE_PACKER_HUFFMAN::WriteStructure(ds::BIT_STREAM&, const dsVECTOR<dsDATA>&)
{
    // EndWrite writes the whole record; a packed-structure value under the
    // key at any other time writes nothing.
}

bool STRUCTURE_PACKER_HUFFMAN::ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>& values)
{
    values.Clear();
    m_replay = 0;
    bool coded = false;
    if (!PACKER_REGISTRY::UnpackBool(stream, coded))
        return false;
    if (!coded)
        return true;
    mpPACKED_STRUCTURE record;
    if (!m_table.Decode(stream, record) || !record.GetRecord())
        return false;
    const mpPACKED_STRUCTURE_RECORD& fields = *record.GetRecord();
    for (int i = 0; i < fields.GetCount(); ++i)
        values.Push(fields.GetField(i));
    // Set only once the values are filled in. The uncoded form returned earlier with replay off,
    // so UnpackField reads its fields from the stream.
    m_replay = 1;
    return true;
}

}   // namespace mp
