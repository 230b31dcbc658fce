#include "engine/obj/obj_load.h"

#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_chunks.h"
#include "engine/video/txm_manager.h"

namespace {

// The texture manager's flag for textures that template files name.
constexpr uint32_t kTemplateTextureFlags = 8192;
// Longest texture name kept (with its terminator).
constexpr int32_t kTextureNameSize = 64;

struct READER_ENTRY {
    uint16_t id;
    bool scene;
    objCHUNK_READER reader;
};

fioFILE* gLoadFile = nullptr;
dsVECTOR<txmTEXTURE*> gTextureTable;
objTEMPLATE_CALLBACK gTemplateBefore = nullptr;
objTEMPLATE_CALLBACK gTemplateAfter = nullptr;
intptr_t gTemplateUser = 0;
dsVECTOR<READER_ENTRY> gReaders;
objTEMPLATE_PREPARE gPrepare = nullptr;

bool Sizeless(const fioFILE& file) { return (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) != 0; }
int32_t HeaderSize(const fioFILE& file) { return Sizeless(file) ? 2 : 6; }

bool ReadI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4; }

// One texture name: a zero-terminated string of at most 64 bytes.
bool ReadName(fioFILE& file, char (&name)[kTextureNameSize])
{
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
    if (!objChunkPeek(file, objCHUNK_TEX_RENAMES, c))
        return !file.HasError();
    int32_t count = 0;
    if (!ReadI32(file, count) || count < 0 || int64_t(count) * HeaderSize(file) > file.GetBytesLeft())
        return objChunkFail(file);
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

// --- the current texture table ---------------------------------------------------------

bool objReadTextureList(fioFILE& file)
{
    objFreeTextureTable();
    fioCHUNK list;
    const bool isNew = objChunkPeek(file, objCHUNK_TEX_LIST, list);
    if (!isNew && !objChunkPeek(file, objCHUNK_TEX_LIST_OLD, list))
        return objChunkFail(file);
    int32_t count = 0;
    // Every entry takes at least a header (341) or a terminator (340).
    const int32_t least = isNew ? HeaderSize(file) : 1;
    if (!ReadI32(file, count) || count < 0 || int64_t(count) * least > file.GetBytesLeft())
        return objChunkFail(file);
    txmMANAGER* manager = txmGetManager();
    gTextureTable.Resize(count, nullptr);
    objSetTextureTable(gTextureTable.Data(), count);
    for (int32_t i = 0; i < count; ++i) {
        char name[kTextureNameSize];
        if (!(isNew ? ReadNewName(file, name) : ReadName(file, name)))
            return objChunkFail(file);
        if (!name[0])
            return objChunkFail(file);
        if (manager) {
            gTextureTable[i] = manager->GetTexture(name, kTemplateTextureFlags, !isNew);
            if (!gTextureTable[i])
                return objChunkFail(file);
        }
    }
    return ReadEndMarker(file) && objChunkFinish(file, list);
}

void objFreeTextureTable()
{
    objSetTextureTable(nullptr, 0);
    gTextureTable.Destroy();
}

// --- callbacks ---------------------------------------------------------------------------

void objSetTemplateListCallbacks(objTEMPLATE_CALLBACK before, objTEMPLATE_CALLBACK after, intptr_t user)
{
    gTemplateBefore = before;
    gTemplateAfter = after;
    gTemplateUser = user;
}

void objCallTemplateBefore(objTEMPLATE* tpl)
{
    if (gTemplateBefore)
        gTemplateBefore(tpl, gTemplateUser);
}

void objCallTemplateAfter(objTEMPLATE* tpl)
{
    if (gTemplateAfter)
        gTemplateAfter(tpl, gTemplateUser);
}

void objSetTemplatePrepare(objTEMPLATE_PREPARE prepare) { gPrepare = prepare; }

void objRunTemplatePrepare(objTEMPLATE* tpl)
{
    if (gPrepare)
        gPrepare(tpl);
}

// --- chunk readers -------------------------------------------------------------------------

void objSetChunkReader(uint16_t id, bool scene, objCHUNK_READER reader)
{
    for (int32_t i = 0; i < gReaders.Count(); ++i)
        if (gReaders[i].id == id && gReaders[i].scene == scene) {
            if (reader)
                gReaders[i].reader = reader;
            else
                gReaders.Erase(i);
            return;
        }
    if (reader)
        gReaders.Push(READER_ENTRY{id, scene, reader});
}

objCHUNK_READER objGetChunkReader(uint16_t id, bool scene)
{
    for (const READER_ENTRY& e : gReaders)
        if (e.id == id && e.scene == scene)
            return e.reader;
    return nullptr;
}

void objClearChunkReaders() { gReaders.Destroy(); }

// --- what the loaders share -------------------------------------------------------------

bool objChunkFail(fioFILE& file)
{
    file.SetFlags(file.GetFlags() | fioFLAG_READ_ERROR);
    return false;
}

bool objChunkReadHeader(fioFILE& file, fioCHUNK& chunk)
{
    if (file.HasError() || file.GetBytesLeft() < HeaderSize(file))
        return false;
    file.ReadChunkHeader(&chunk);
    if (file.HasError())
        return false;
    if (!Sizeless(file) && (chunk.end < file.GetPosition() || chunk.end > file.GetSize()))
        return objChunkFail(file);
    return true;
}

bool objChunkPeek(fioFILE& file, uint16_t id, fioCHUNK& chunk)
{
    if (file.HasError() || file.GetBytesLeft() < HeaderSize(file))
        return false;
    file.ReadChunkHeader(&chunk);
    if (file.HasError())
        return false;
    if (chunk.id != id) {
        file.UnreadChunk(&chunk);
        return false;
    }
    if (!Sizeless(file) && (chunk.end < file.GetPosition() || chunk.end > file.GetSize()))
        return objChunkFail(file);
    return true;
}

bool objChunkFinish(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.HasError())
        return false;
    if (Sizeless(file))
        return true;
    if (file.GetPosition() > chunk.end)
        return objChunkFail(file);
    file.SetPosition(chunk.end);
    return !file.HasError();
}

bool objChunkDispatch(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* tpl, objSCENE* scene)
{
    if (objCHUNK_READER reader = objGetChunkReader(chunk.id, scene != nullptr)) {
        if (!reader(file, chunk, tpl, scene))
            return objChunkFail(file);
        return objChunkFinish(file, chunk);
    }
    // Without a reader only the end offset lets the chunk be passed over.
    if (Sizeless(file))
        return objChunkFail(file);
    return objChunkFinish(file, chunk);
}
