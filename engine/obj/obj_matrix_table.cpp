/*
 * Stores a template's matrices by index, along with lookup lists built from its object tree and
 * optional override matrices that the table owns. The matrix count is kept apart from the storage:
 * with objMTX_NO_MATRICES the count remains but GetMatrix returns null. Overrides can be set only
 * after SizeOverrides has made room for them, and the lookups are empty until BuildLookups runs.
 * The reader accepts three record layouts and builds the template's table from them; the writer
 * produces just the bit-flag layout.
 */
#include "engine/obj/obj_matrix_table.h"

#include <algorithm>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/cgm_bit_stream.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_template.h"

namespace {

m3dMATR TableIdentity()
{
    m3dMATR m;
    m.SetIdentity();
    return m;
}

}   // namespace

objMATRIX_TABLE::objMATRIX_TABLE(int32_t count, uint32_t flags) : m_flags(flags) { SetCount(count); }

objMATRIX_TABLE::~objMATRIX_TABLE() { FreeOverrides(); }

// Growing from 2 to 5 keeps matrices 0 and 1 and fills 2 to 4 with identities; a negative count
// becomes 0. The override slots are not resized here.
void objMATRIX_TABLE::SetCount(int32_t count)
{
    m_matrixCount = std::max(count, 0);
    if (m_flags & objMTX_NO_MATRICES) {
        // Swapping with an empty vector releases the memory, which clear() need not do.
        std::vector<m3dMATR>().swap(m_matrices);
        return;
    }
    m_matrices.resize(static_cast<size_t>(m_matrixCount), TableIdentity());
}

// newIndex needs an entry for every stored matrix. With {1, -1, 0} and a new count of 2, matrix 0
// moves to 1, matrix 1 is dropped and matrix 2 moves to 0. If two entries name the same place, the
// later one wins.
void objMATRIX_TABLE::Remap(const int32_t* newIndex, int32_t newCount)
{
    newCount = std::max(newCount, 0);
    if (m_flags & objMTX_NO_MATRICES) {
        m_matrixCount = newCount;
        return;
    }
    // Places nothing moves to hold identities rather than stale bytes.
    std::vector<m3dMATR> next(static_cast<size_t>(newCount), TableIdentity());
    for (int32_t i = 0; i < static_cast<int32_t>(m_matrices.size()); ++i) {
        int32_t to = newIndex[i];
        if (to >= 0 && to < newCount)
            next[static_cast<size_t>(to)] = m_matrices[static_cast<size_t>(i)];
    }
    m_matrices.swap(next);
    m_matrixCount = newCount;
}

void objMATRIX_TABLE::BuildLookups(const objTEMPLATE& tpl)
{
    m_compoundSkins.clear();
    m_partCompoundStart.clear();
    m_partCompounds.clear();
    for (m3dOBJECT_ITER it(tpl.root); it.Current(); it.Next()) {
        const m3dOBJECT* o = it.Current();
        int32_t id = o->nodeIndex;
        if (id < 0)
            continue;
        if (o->flags & m3dOBJ_SKIN_ALT)
            m_compoundSkins.push_back(static_cast<uint16_t>(id));
        // Each such object gets a run in one shared array, closed by objMTX_LIST_END. If object 2
        // is the first and its parts have indices 5 and 7, the starts are -1, -1, 0 and the array
        // holds 5, 7, end. An object without parts has just the end mark.
        if (o->flags & m3dOBJ_PARTS_IN_COMPOUNDS) {
            if (m_partCompoundStart.size() < static_cast<size_t>(id) + 1)
                m_partCompoundStart.resize(static_cast<size_t>(id) + 1, -1);
            m_partCompoundStart[static_cast<size_t>(id)] = static_cast<int32_t>(m_partCompounds.size());
            if (const m3dGEOM_PARTS* parts = o->GetParts())
                for (uint16_t p = 0; p < parts->count; ++p)
                    m_partCompounds.push_back(static_cast<uint16_t>(parts->items[p]->index));
            m_partCompounds.push_back(objMTX_LIST_END);
        }
    }
    m_compoundSkins.shrink_to_fit();
    m_partCompoundStart.shrink_to_fit();
    m_partCompounds.shrink_to_fit();
    m_flags |= objMTX_LOOKUPS;
}

// Null means the object has no run. Otherwise the caller reads up to objMTX_LIST_END; the pointer
// goes stale when BuildLookups runs again.
const uint16_t* objMATRIX_TABLE::GetPartCompounds(int32_t id) const
{
    if (id < 0 || id >= static_cast<int32_t>(m_partCompoundStart.size()))
        return nullptr;
    int32_t start = m_partCompoundStart[static_cast<size_t>(id)];
    return start < 0 ? nullptr : m_partCompounds.data() + start;
}

void objMATRIX_TABLE::SizeOverrides()
{
    size_t n = static_cast<size_t>(std::min(m_matrixCount, objMTX_MAX_OVERRIDES));
    if (n == 0) {
        FreeOverrides();
        return;
    }
    // The slots are raw owning pointers, so those about to be cut off must be deleted before
    // resize drops them. Overrides below n survive.
    for (size_t i = n; i < m_overrides.size(); ++i)
        delete m_overrides[i];
    m_overrides.resize(n, nullptr);
    m_overrideTags.resize(n, objMTX_TAG_UNSET);
}

bool objMATRIX_TABLE::SetOverride(int32_t id, const m3dMATR& matrix, uint8_t tag)
{
    if (id < 0 || id >= static_cast<int32_t>(m_overrides.size()))
        return false;
    m_overrideTags[static_cast<size_t>(id)] = tag;
    m3dMATR*& slot = m_overrides[static_cast<size_t>(id)];
    // The matrix is allocated on first use and overwritten later, so a pointer from GetOverride
    // then shows the new value.
    if (!slot)
        slot = new m3dMATR;
    *slot = matrix;
    return true;
}

const m3dMATR* objMATRIX_TABLE::GetOverride(int32_t id) const
{
    return id >= 0 && id < static_cast<int32_t>(m_overrides.size()) ? m_overrides[static_cast<size_t>(id)] : nullptr;
}

uint8_t objMATRIX_TABLE::GetOverrideTag(int32_t id) const
{
    return id >= 0 && id < static_cast<int32_t>(m_overrideTags.size()) ? m_overrideTags[static_cast<size_t>(id)]
                                                                       : objMTX_TAG_UNSET;
}

void objMATRIX_TABLE::FreeOverrides()
{
    for (m3dMATR* m : m_overrides)
        delete m;
    std::vector<m3dMATR*>().swap(m_overrides);
    std::vector<uint8_t>().swap(m_overrideTags);
}

// The pointer leads into the vector, so SetCount or Remap can invalidate it.
m3dMATR* objMATRIX_TABLE::GetMatrix(int32_t i)
{
    return i >= 0 && i < static_cast<int32_t>(m_matrices.size()) ? &m_matrices[static_cast<size_t>(i)] : nullptr;
}

namespace {

// Marks the file itself as failed, so that later HasError checks see it too, and returns false for
// use in a return statement.
bool FailRead(fioFILE& f)
{
    f.SetFlags(f.GetFlags() | fioFLAG_READ_ERROR);
    return false;
}

bool ReadU32(fioFILE& f, uint32_t& v)
{
    if (f.HasError() || f.GetBytesLeft() < 4)
        return FailRead(f);
    return f.Read(&v, 4, 4) == 4 && !f.HasError();
}

// A new table of (count, flags) and its matrices unless it keeps none; the
// matrices must lie inside the table's chunk.
bool ReadTable(fioFILE& f, const fioCHUNK& c, objTEMPLATE& tpl, uint32_t count, uint32_t flags)
{
    bool stored = !(flags & objMTX_NO_MATRICES);
    // A file with sizeless chunks gives no usable end, so the rest of the file is the limit there.
    const int64_t room =
        (f.GetFlags() & fioFLAG_SIZELESS_CHUNKS) ? int64_t(f.GetBytesLeft()) : int64_t(c.end) - f.GetPosition();
    // Checked before the table is allocated, so a corrupt count cannot ask for more matrices than
    // the data could hold. The product is taken in 64 bits to avoid overflow, and the first test
    // keeps the count within int32_t.
    if (count > 0x7FFFFFFFu || (stored && int64_t(count) * int64_t(sizeof(m3dMATR)) > room))
        return FailRead(f);
    objMATRIX_TABLE* t = tpl.ReplaceMatrixTable(int32_t(count), flags);
    for (int32_t i = 0; stored && i < int32_t(count); ++i)
        if (f.Read(t->GetMatrix(i)->m, int32_t(sizeof(m3dMATR)), 4) != int32_t(sizeof(m3dMATR)) || f.HasError())
            return false;
    return true;
}

}   // namespace

bool objReadMatrixTableChunks(fioFILE& file, objTEMPLATE& tpl)
{
    // The old table goes first, so a list without a matrix record leaves the template with none.
    tpl.DeleteMatrixTable();
    // Unknown chunks are passed over by their end (a file without chunk
    // ends fails on one).
    const bool ok = fioReadChunkList(file, [&](const fioCHUNK& c) -> int {
        uint32_t count = 0, flags = 0;
        switch (c.id) {
        case objCHUNK_MATRICES: return ReadU32(file, count) && ReadTable(file, c, tpl, count, 0) ? 1 : -1;
        case objCHUNK_MATRICES_FLAGS:
            return ReadU32(file, count) && ReadU32(file, flags) && ReadTable(file, c, tpl, count, flags) ? 1 : -1;
        case objCHUNK_MATRICES_BITS: {
            cgmBIT_STREAM bits;
            if (!ReadU32(file, count) || !bits.Open(file, false))
                return -1;
            // The bits are read in the order objWriteMatrixTableChunk writes them, with the
            // no-matrices bit first.
            flags = bits.ReadBit() ? objMTX_NO_MATRICES : 0;
            flags |= bits.ReadBit() ? 0x2u : 0;
            return ReadTable(file, c, tpl, count, flags) ? 1 : -1;
        }
        default: return 0;
        }
    });
    // A failure can come after a table was created and partly filled, so it is discarded.
    if (!ok)
        tpl.DeleteMatrixTable();
    return ok;
}

void objWriteMatrixTableChunk(fioFILE& file, const objTEMPLATE& tpl)
{
    objMATRIX_TABLE* table = tpl.matrixTable;
    if (!table)
        return;
    fioCHUNK list, record;
    file.BeginChunk(objCHUNK_MATRIX_LIST, &list);
    file.BeginChunk(objCHUNK_MATRICES_BITS, &record);
    const int32_t count = table->GetMatrixCount();
    const uint32_t flags = table->GetFlags();
    file.WriteSwapped(&count, 4, 4);
    cgmBIT_STREAM bits;
    bits.Open(file, true);
    bits.WriteBit((flags & objMTX_NO_MATRICES) != 0);
    bits.WriteBit((flags & objMTX_SKIN_COMPOUNDS) != 0);
    bits.WriteBit(false);
    // The bits have to reach the file before the matrices, which bypass the bit stream.
    bits.Flush();
    m3dMATR identity;
    identity.SetIdentity();
    if (!(flags & objMTX_NO_MATRICES))
        for (int32_t i = 0; i < count; ++i) {
            // A table read without its matrices has none to give.
            const m3dMATR* m = table->GetMatrix(i);
            file.WriteSwapped((m ? m : &identity)->m, int32_t(sizeof(m3dMATR)), 4);
        }
    file.EndChunk(&record);
    // Closes the list inside its outer chunk, after the record has been ended.
    file.WriteEndChunk();
    file.EndChunk(&list);
}
