// The scene's parameter pool and its chunk.
#include "engine/obj/obj_param_pool.h"

#include "engine/fio/fio_file.h"
#include "engine/geom/obj_export_text.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section_equal.h"

namespace {

// Out-of-range requests to any pool share this one entry; being const, its flag stays 0.
const objPARAM_ENTRY kEmptyEntry;

// Whether a section text (chunk 442) lying inside the pool's chunk comes
// next; the file's position is left where it was.
bool TextInside(fioFILE& file, const fioCHUNK& pool)
{
    // Without chunk sizes the end can't be tested, so the count and the text reader alone end the
    // loop in Read.
    if (file.HasSizelessChunks())
        return true;
    if (file.GetPosition() >= int64_t(pool.end))
        return false;
    fioCHUNK text;
    if (!objChunkReadHeader(file, text))
        return false;
    // The header goes back because objReadExportText is called next and needs the text chunk from
    // its start.
    file.UnreadChunk(&text);
    return text.id == objCHUNK_SCRIPT && text.end <= pool.end;
}

bool ReadParamPoolChunk(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* /*tpl*/, objSCENE* scene)
{
    return !scene || scene->paramPool.Read(file, chunk);
}

}   // namespace

const objPARAM_ENTRY& objPARAM_POOL::Get(int32_t index)
{
    if (index < 0 || index >= m_entries.Count())
        return kEmptyEntry;
    // Cleared before the entry is handed out, so the returned entry always shows 0; ask IsFresh
    // before calling Get.
    m_entries[index].fresh = 0;
    return m_entries[index];
}

bool objPARAM_POOL::IsFresh(int32_t index) const
{
    return index >= 0 && index < m_entries.Count() && m_entries[index].fresh != 0;
}

objPARAM_FOUND objPARAM_POOL::FindOrAdd(const psSECTION& section)
{
    objPARAM_FOUND found;
    if (section.IsNull())
        return found;
    // A match keeps its fresh flag and its words as they are; only the index is reported.
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (psSectionsEqual(m_entries[i].section, section)) {
            found.index = i;
            return found;
        }
    objPARAM_ENTRY entry;
    entry.section = section;
    entry.fresh = 1;
    Append(entry);
    found.added = true;
    found.index = m_entries.Count() - 1;
    return found;
}

void objPARAM_POOL::Append(const objPARAM_ENTRY& entry)
{
    // Capacity runs 4, 8, 16: the fifth append to a pool that started empty doubles 4 to 8.
    if (m_entries.Count() == m_entries.Capacity())
        m_entries.Reserve(m_entries.Capacity() > 0 ? m_entries.Capacity() * 2 : 4);
    m_entries.Push(entry);
}

void objPARAM_POOL::Clear() { m_entries.Destroy(); }

void objPARAM_POOL::Write(fioFILE& file) const
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_SCRIPT_LIST, &chunk);
    const uint32_t count = uint32_t(m_entries.Count());
    file.WriteSwapped(&count, 4, 4);
    // Only sections are written; word lists and fresh flags are not, so entries come back with no
    // words and marked fresh.
    for (const objPARAM_ENTRY& entry : m_entries)
        objWriteExportText(file, entry.section);
    file.EndChunk(&chunk);
}

bool objPARAM_POOL::Read(fioFILE& file, const fioCHUNK& chunk)
{
    Clear();
    int32_t count = 0;
    if (file.Read(&count, 4, 4) != 4)
        return objChunkFail(file);
    // A zero or negative count reads nothing. With a count of 5 and three texts inside the chunk,
    // the pool ends with three entries.
    for (int32_t i = 0; i < count && TextInside(file, chunk); ++i) {
        objPARAM_ENTRY entry;
        // A null section ends the list instead of being skipped, so the indices of the entries
        // kept still match their order in the file.
        if (!objReadExportText(file, entry.section, nullptr) || entry.section.IsNull())
            break;
        entry.fresh = 1;
        Append(entry);
    }
    m_entries.ShrinkToFit();
    return true;
}

void objInstallParamPoolChunk() { objSetChunkReader(objCHUNK_SCRIPT_LIST, true, ReadParamPoolChunk); }
