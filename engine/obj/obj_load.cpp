/*
 * Keeps the shared state of object loading and saving, and the chunk helpers the loaders build on.
 * Two hook tables, one for readers and one for writers, map a chunk id to an installed function,
 * with templates and scenes kept apart; objChunkDispatch runs the matching reader or skips the
 * chunk. Reading or writing a texture list replaces the current texture table, which is handed on
 * through objSetTextureTable. Parsing steps report failure by returning false, mostly through
 * objChunkFail, so callers can chain them and stop at the first. The globals have no lock here, so
 * changes to them must not overlap their use.
 */
#include "engine/obj/obj_load.h"

#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_chunks.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

// The texture manager's flag for textures that template files name.
constexpr uint32_t kTemplateTextureFlags = 8192;
// Longest texture name kept (with its terminator).
constexpr int32_t kTextureNameSize = 64;

// The reader or writer other subsystems installed for a chunk id, of
// templates or of scenes.
template <class FN>
struct HOOK {
    // Id and scene together form the key, so one id can have a template hook and a scene hook side
    // by side.
    uint16_t id;
    bool scene;
    FN fn;
};

// Keeps at most one hook per key: a second call replaces the function and a null one removes the
// entry. Removing a hook that was never set does nothing.
template <class FN>
void SetHook(dsVECTOR<HOOK<FN>>& hooks, uint16_t id, bool scene, FN fn)
{
    for (int32_t i = 0; i < hooks.Count(); ++i)
        if (hooks[i].id == id && hooks[i].scene == scene) {
            if (fn)
                hooks[i].fn = fn;
            else
                hooks.Erase(i);
            return;
        }
    if (fn)
        hooks.Push(HOOK<FN>{id, scene, fn});
}

template <class FN>
FN GetHook(const dsVECTOR<HOOK<FN>>& hooks, uint16_t id, bool scene)
{
    for (const HOOK<FN>& h : hooks)
        if (h.id == id && h.scene == scene)
            return h.fn;
    return nullptr;
}

fioFILE* gLoadFile = nullptr;
uint32_t gLoadFlags = 0;
// Its storage pointer goes to objSetTextureTable, so a change of size has to be followed by a new
// call of that function.
dsVECTOR<txmTEXTURE*> gTextureTable;
dsVECTOR<HOOK<objCHUNK_READER>> gReaders;
dsVECTOR<HOOK<objCHUNK_WRITER>> gWriters;
objTEMPLATE_PREPARE gPrepare = nullptr;

bool ReadI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4; }

// One texture name: a zero-terminated string of at most 64 bytes.
bool ReadName(fioFILE& file, char (&name)[kTextureNameSize])
{
    // Emptied first, so a failed read leaves no earlier name behind.
    name[0] = 0;
    if (file.GetBytesLeft() < 1)
        return objChunkFail(file);
    file.ReadCString(name, kTextureNameSize);
    return !file.HasError();
}

// The name of one texture of chunk 341: chunk 342, then optionally 343
// with its 344 chunks, each replacing the name read before.
bool ReadNewName(fioFILE& file, char (&name)[kTextureNameSize])
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_TEX_NAME, c) || !ReadName(file, name) || !objChunkFinish(file, c))
        return objChunkFail(file);
    // Peek returns false both for a different chunk, which it puts back, and for a read error;
    // HasError tells the two apart.
    if (!objChunkPeek(file, objCHUNK_TEX_RENAMES, c))
        return !file.HasError();
    int32_t count = 0;
    // Each rename needs at least a header, so a count the remaining bytes cannot hold is refused
    // before the loop. The product is formed in 64 bits because a large count would overflow 32.
    if (!ReadI32(file, count) || count < 0 || int64_t(count) * file.GetChunkHeaderBytes() > file.GetBytesLeft())
        return objChunkFail(file);
    // The last name wins: a name A with renames B and C ends as C, and a count of 0 keeps A.
    for (int32_t i = 0; i < count; ++i) {
        fioCHUNK rename;
        if (!objChunkPeek(file, objCHUNK_TEX_RENAME, rename) || !ReadName(file, name) || !objChunkFinish(file, rename))
            return objChunkFail(file);
    }
    return objChunkFinish(file, c);
}

// The end marker that closes a list.
bool ReadEndMarker(fioFILE& file)
{
    fioCHUNK c;
    if (!objChunkReadHeader(file, c) || c.id != fioCHUNK_END_ID)
        return objChunkFail(file);
    return true;
}

}   // namespace

// --- the current object file ---------------------------------------------------------

void objSetLoadFile(fioFILE* file, bool rewind)
{
    gLoadFile = file;
    if (file && rewind)
        file->Seek(0, 1);
}

fioFILE* objGetLoadFile() { return gLoadFile; }

// --- load flags ------------------------------------------------------------------------

void objSetLoadFlags(uint32_t flags) { gLoadFlags = flags; }

uint32_t objGetLoadFlags() { return gLoadFlags; }

// --- the current texture table ---------------------------------------------------------

bool objReadTextureList(fioFILE& file)
{
    // The old table goes first, so a list that fails at its header or count leaves the table
    // empty.
    objFreeTextureTable();
    fioCHUNK list;
    const bool isNew = objChunkPeek(file, objCHUNK_TEX_LIST, list);
    if (!isNew && !objChunkPeek(file, objCHUNK_TEX_LIST_OLD, list))
        return objChunkFail(file);
    int32_t count = 0;
    // Every entry takes at least a header (341) or a terminator (340).
    const int32_t least = isNew ? file.GetChunkHeaderBytes() : 1;
    // In the old form, a count of 10 with 9 bytes left is refused before the table is sized.
    if (!ReadI32(file, count) || count < 0 || int64_t(count) * least > file.GetBytesLeft())
        return objChunkFail(file);
    txmMANAGER* manager = txmGetManager();
    gTextureTable.Resize(count, nullptr);
    // Handed over before it is filled; the slots start null and the vector is not resized in the
    // loop below.
    objSetTextureTable(gTextureTable.Data(), count);
    for (int32_t i = 0; i < count; ++i) {
        char name[kTextureNameSize];
        if (!(isNew ? ReadNewName(file, name) : ReadName(file, name)))
            return objChunkFail(file);
        if (!name[0])
            return objChunkFail(file);
        // Without a manager the names are still read, which keeps the file position right, and the
        // slots stay null.
        if (manager) {
            gTextureTable[i] = manager->GetTexture(name, kTemplateTextureFlags, !isNew);
            if (!gTextureTable[i])
                return objChunkFail(file);
        }
    }
    // The end marker lies inside the list chunk, so it has to be read before the chunk is
    // finished.
    return ReadEndMarker(file) && objChunkFinish(file, list);
}

void objWriteTextureList(fioFILE& file)
{
    objFreeTextureTable();
    if (txmMANAGER* manager = txmGetManager())
        for (txmTEXTURE* texture : manager->BeginTextures())
            gTextureTable.Push(texture);
    // Called only after the last Push, since a growing vector may move its storage.
    objSetTextureTable(gTextureTable.Data(), gTextureTable.Count());
    fioCHUNK list;
    file.BeginChunk(objCHUNK_TEX_LIST, &list);
    const int32_t count = gTextureTable.Count();
    file.WriteSwapped(&count, 4, 4);
    for (txmTEXTURE* texture : gTextureTable) {
        fioCHUNK name;
        // Each texture gets a name chunk and no renames, which ReadNewName accepts because the
        // renames are optional.
        file.BeginChunk(objCHUNK_TEX_NAME, &name);
        file.WriteCString(texture->GetName().CStr());
        file.EndChunk(&name);
    }
    file.WriteEndChunk();
    file.EndChunk(&list);
}

void objFreeTextureTable()
{
    // The pointer is withdrawn before the storage behind it is destroyed.
    objSetTextureTable(nullptr, 0);
    gTextureTable.Destroy();
}

// --- template preparation ----------------------------------------------------------------

void objSetTemplatePrepare(objTEMPLATE_PREPARE prepare) { gPrepare = prepare; }

void objRunTemplatePrepare(objTEMPLATE* tpl)
{
    if (gPrepare)
        gPrepare(tpl);
}

// --- chunk readers -------------------------------------------------------------------------

void objSetChunkReader(uint16_t id, bool scene, objCHUNK_READER reader) { SetHook(gReaders, id, scene, reader); }

objCHUNK_READER objGetChunkReader(uint16_t id, bool scene) { return GetHook(gReaders, id, scene); }

void objClearChunkReaders() { gReaders.Destroy(); }

// --- chunk writers -------------------------------------------------------------------------

void objSetChunkWriter(uint16_t id, bool scene, objCHUNK_WRITER writer) { SetHook(gWriters, id, scene, writer); }

objCHUNK_WRITER objGetChunkWriter(uint16_t id, bool scene) { return GetHook(gWriters, id, scene); }

// A scene selects the scene writers, otherwise the template ones are searched. With no writer
// installed nothing is written.
void objWriteChunkWith(uint16_t id, fioFILE& file, objTEMPLATE* tpl, objSCENE* scene)
{
    if (objCHUNK_WRITER writer = objGetChunkWriter(id, scene != nullptr))
        writer(file, tpl, scene);
}

void objClearChunkWriters() { gWriters.Destroy(); }

// --- what the loaders share -------------------------------------------------------------

bool objChunkFail(fioFILE& file) { return fioFailList(file); }

bool objChunkReadHeader(fioFILE& file, fioCHUNK& chunk)
{
    // A short file only returns false here; ReadEndMarker turns that into a failure itself.
    if (file.HasError() || file.GetBytesLeft() < file.GetChunkHeaderBytes())
        return false;
    return fioReadListHeader(file, chunk);
}

// On a match the header stays consumed and the file stands at the chunk's content. On another id
// the header is put back, so the caller can try the next id, as objReadTextureList does with its
// two list forms.
bool objChunkPeek(fioFILE& file, uint16_t id, fioCHUNK& chunk)
{
    if (file.HasError() || file.GetBytesLeft() < file.GetChunkHeaderBytes())
        return false;
    file.ReadChunkHeader(&chunk);
    if (file.HasError())
        return false;
    if (chunk.id != id) {
        file.UnreadChunk(&chunk);
        return false;
    }
    return fioCheckChunkEnd(file, chunk);
}

bool objChunkFinish(fioFILE& file, const fioCHUNK& chunk) { return fioFinishListChunk(file, chunk); }

bool objChunkDispatch(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* tpl, objSCENE* scene)
{
    if (objCHUNK_READER reader = objGetChunkReader(chunk.id, scene != nullptr)) {
        // A reader that returns false fails the whole file, not just its own chunk.
        if (!reader(file, chunk, tpl, scene))
            return objChunkFail(file);
        return objChunkFinish(file, chunk);
    }
    // Without a reader only the end offset lets the chunk be passed over.
    return fioSkipListChunk(file, chunk);
}
