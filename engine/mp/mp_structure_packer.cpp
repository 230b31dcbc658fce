/*
 * Carries the fields of an open structure to the target stream and ties the packer to the value
 * statistics under its key. On writing, BeginWrite marks the target's position, PackField takes
 * the values, and EndWrite finishes through Pack and WriteStructure unless the packer writes in
 * place. On reading, ReadStructure decides through m_replay whether UnpackField hands out decoded
 * values or reads the stream. m_collecting, set at activation, decides whether finished records
 * are counted.
 */
#include "engine/mp/mp_structure_packer.h"

#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"

namespace mp {

namespace {

constexpr uint32_t kFieldStreamBytes = 512;

}   // namespace

// --- STRUCTURE_PACKER_BASE ------------------------------------------------------------

void STRUCTURE_PACKER_BASE::SetName(dsSTRID key)
{
    PACKER::SetName(key);
    m_statisticsId = key;
    dsSTATISTICS_REGISTRY& statistics = dsSTATISTICS_REGISTRY::Instance();
    const dsSTATISTICS_BASE* known = statistics.Find(dsSTATISTICS_ID(key));
    // A count equal to the capacity still fits: with a capacity of 256, 256 values return here and
    // 257 go on to overflow.
    if (!known || known->GetCount() <= GetCapacity())
        return;
    m_isOverflow = 1;
    if (m_ownsStatistics) {
        m_ownsStatistics = 0;
        statistics.Release(dsSTATISTICS_ID(key));
    }
}

void STRUCTURE_PACKER_BASE::SetParameter(const dsDATA& value)
{
    dsSTRID id;
    if (value.GetStrId(id, dsCONV_EXPLICIT))
        m_statisticsId = id;
}

bool STRUCTURE_PACKER_BASE::HasStatistics() const
{
    if (m_isOverflow)
        return false;
    const dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(m_statisticsId));
    return known && known->GetCount() != 0;
}

bool STRUCTURE_PACKER_BASE::ImportParams(PACKER_PARAMS_READER& reader)
{
    bool overflow = false;
    if (!ImportStatisticsBlock(reader, GetDataType(), overflow, m_statisticsId))
        return false;
    m_isOverflow = overflow ? 1 : 0;
    return true;
}

bool STRUCTURE_PACKER_BASE::ExportParams(PACKER_PARAMS_WRITER& writer)
{
    return ExportStatisticsBlock(writer, GetDataType(), m_isOverflow != 0, m_statisticsId);
}

// --- STRUCTURE_PACKER_BUFFERED ---------------------------------------------------------

void STRUCTURE_PACKER_BUFFERED::Activate()
{
    // A repeated call skips only the base activation: the field stream is reset and m_collecting
    // is taken anew.
    if (!IsActive())
        PACKER::Activate();
    m_fieldStream.ResetForWrite(kFieldStreamBytes);
    m_collecting = PACKER_REGISTRY::Instance().IsCollecting() && !IsOverflow() ? 1 : 0;
}

void STRUCTURE_PACKER_BUFFERED::CountWritten()
{
    // The registry is asked again because m_collecting dates from activation, and collecting may
    // have stopped since.
    if (!m_collecting || !PACKER_REGISTRY::Instance().IsCollecting() || m_written.Count() == 0)
        return;
    mpPACKED_STRUCTURE_RECORD record;
    record.Reserve(m_written.Count());
    for (const dsDATA& value : m_written)
        record.AddField(value);
    const mpPACKED_STRUCTURE interned = mpMakePackedStructure(&record, false);
    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
    const dsSTATISTICS_ID id(GetStatisticsId());
    dsSTATISTICS_BASE* known = registry.Find(id);
    // The cast below holds only for statistics of packed structures. Another type under the same
    // id ends this packer's counting until Activate sets m_collecting again.
    if (known && &known->GetDataType() != &mpGetPackedStructureType()) {
        m_collecting = 0;
        return;
    }
    auto* statistics = known ? static_cast<dsSTATISTICS<mpPACKED_STRUCTURE>*>(known)
                             : registry.GetOrCreateTyped<mpPACKED_STRUCTURE>(id);
    if (!statistics || interned.IsNull())
        return;
    statistics->Add(interned);
    if (statistics->GetCount() > GetCapacity()) {
        SetOverflow(true);
        m_collecting = 0;
    }
}

void STRUCTURE_PACKER_BUFFERED::Pack(ds::BIT_STREAM& stream, const mpPACKED_STRUCTURE&)
{
    // Only the end of a structure finishes it; a packed-structure value
    // packed under the structure's key at any other time writes nothing.
    if (!m_writing)
        return;
    m_open = 0;
    WriteStructure(stream, m_written);
}

bool STRUCTURE_PACKER_BUFFERED::Unpack(ds::BIT_STREAM& stream, mpPACKED_STRUCTURE& out)
{
    out = mpPACKED_STRUCTURE();
    return !stream.IsOverflow();
}

void STRUCTURE_PACKER_BUFFERED::BeginWrite(ds::BIT_STREAM& target)
{
    m_written.Clear();
    m_writing = 1;
    m_open = 1;
    if (WritesInPlace())
        return;
    if (!m_fieldStream.IsValid() || !m_fieldStream.OwnsBuffer())
        m_fieldStream.ResetForWrite(kFieldStreamBytes);
    m_fieldStream.Rewind();
    // The field bits are later copied into the target as they are, so both streams need the same
    // word order.
    m_fieldStream.SetByteSwap(target.GetByteSwap());
    m_copiedUpTo = m_startBit = target.GetBitPos();
}

void STRUCTURE_PACKER_BUFFERED::CatchUp(const ds::BIT_STREAM& target)
{
    const uint32_t now = target.GetBitPos();
    // With m_copiedUpTo at 100 and the target at 105, bits 100 to 104 are appended and the mark
    // moves to 105. If the target was set back, nothing is copied and the mark follows it.
    if (now > m_copiedUpTo)
        m_fieldStream.WriteBits(target.GetData(), now - m_copiedUpTo, m_copiedUpTo);
    m_copiedUpTo = now;
}

void STRUCTURE_PACKER_BUFFERED::PackField(ds::BIT_STREAM& target, dsSTRID key, const dsDATA& value)
{
    if (WritesInPlace()) {
        if (m_collecting)
            m_written.Push(value);
        PACKER_REGISTRY::PackData(key, target, value);
        return;
    }
    m_written.Push(value);
    // Direct bits written before this field must enter the field stream ahead of its encoding, or
    // the reader would meet them in the wrong order.
    CatchUp(target);
    PACKER_REGISTRY::PackData(key, m_fieldStream, value);
}

void STRUCTURE_PACKER_BUFFERED::EndWrite(ds::BIT_STREAM& target, uint32_t start)
{
    if (WritesInPlace()) {
        CountWritten();
        m_writing = 0;
        m_open = 0;
        return;
    }
    m_endBit = target.GetBitPos();
    // Fetches the direct bits after the last field, so it has to run before the target is set
    // back.
    CatchUp(target);
    if (IsBlockMode()) {
        // [block][the bits the writer wrote directly, in order].
        ds::BIT_STREAM direct(kFieldStreamBytes);
        // The block takes the place of these bits, so they are saved first. With start 100 and the
        // target at 140, 40 bits are saved, the block goes in from 100, and the 40 bits follow it.
        if (target.GetBitPos() > start) {
            direct.WriteBits(target.GetData(), target.GetBitPos() - start, start);
            target.SetBitPos(start);
        }
        LockedPack(target, mpPACKED_STRUCTURE());
        if (direct.GetBitPos() > 0)
            target.WriteStream(direct);
    } else {
        LockedPack(target, mpPACKED_STRUCTURE());
    }
    // Pack writes nothing once this is 0, so it is cleared after LockedPack.
    m_writing = 0;
}

bool STRUCTURE_PACKER_BUFFERED::BeginRead(ds::BIT_STREAM& stream)
{
    m_open = 1;
    m_readPosition = 0;
    return ReadStructure(stream, m_readValues) && !stream.IsOverflow();
}

bool STRUCTURE_PACKER_BUFFERED::UnpackField(ds::BIT_STREAM& stream, dsSTRID key, dsDATA& value)
{
    if (!m_replay)
        return PACKER_REGISTRY::UnpackData(key, stream, value);
    // More fields were asked for than the record held: the value is reset but keeps its type,
    // which is fetched before the reset.
    if (m_readPosition >= m_readValues.Count()) {
        const dsDATA_TYPE* type = value.GetType();
        value.Reset(type);
        return false;
    }
    value = m_readValues[m_readPosition++];
    return true;
}

// --- STRUCTURE_PACKER_SIMPLE -----------------------------------------------------------

void STRUCTURE_PACKER_SIMPLE::GetFactoryId(dsSTRID& out) const
{
    static const dsSTRID id("mp::STRUCTURE_PACKER_SIMPLE");
    out = id;
}

void STRUCTURE_PACKER_SIMPLE::WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>&)
{
    // The field stream already holds the direct bits up to the end and the
    // field encodings between them.
    target.SetBitPos(m_startBit);
    target.WriteStream(m_fieldStream);
}

bool STRUCTURE_PACKER_SIMPLE::ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>& values)
{
    values.Clear();
    // With replay off, UnpackField reads the fields from the stream under their keys.
    m_replay = 0;
    return !stream.IsOverflow();
}

}   // namespace mp
