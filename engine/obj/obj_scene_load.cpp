// Scene file loading: objSCENE::Load and the chunk readers it runs itself.
#include <cstring>

#include "engine/col/cdt_voxel_grid.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_named_values.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_sections.h"
#include "engine/obj/obj_scene_update.h"
#include "engine/obj/obj_template.h"

namespace {

objSTATIC_GEOMETRY_CALLBACK gStaticBefore = nullptr;
objSTATIC_GEOMETRY_CALLBACK gStaticAfter = nullptr;

bool SceneSizeless(const fioFILE& file) { return (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) != 0; }

// Chunk 960: the 16-byte scene header. Update data whose header differs is
// dropped before any later chunk is read.
bool ReadSceneHeader(fioFILE& file, uint32_t (&header)[4])
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_SCENE_HEADER, c) || file.Read(header, 16, 4) != 16)
        return objChunkFail(file);
    if (objSCENE_UPDATE* update = objGetSceneUpdate())
        if (std::memcmp(update->header, header, sizeof header) != 0)
            objSetSceneUpdate(nullptr);
    return objChunkFinish(file, c);
}

// The end-of-list chunk after a section that its reader did not reach: it
// would otherwise end the scene before the chunks that follow.
void SkipEndMarkerAfterSection(fioFILE& file)
{
    fioCHUNK end;
    if (objChunkPeek(file, fioCHUNK_END_ID, end))
        objChunkFinish(file, end);
}

// Chunk 1156: a u16 count, then per pair two length-prefixed texts and a
// u16 value.
bool ReadTextPairs(fioFILE& file, dsVECTOR<objTEXT_PAIR>& pairs)
{
    fioCHUNK c;
    uint16_t count = 0;
    if (!objChunkPeek(file, objCHUNK_1156, c) || file.Read(&count, 2, 2) != 2)
        return objChunkFail(file);
    // Every pair takes at least its two lengths and its value.
    if (int64_t(count) * 10 > file.GetBytesLeft())
        return objChunkFail(file);
    dsVECTOR<objTEXT_PAIR> read;
    read.Resize(count);
    for (objTEXT_PAIR& pair : read)
        if (!file.ReadString(pair.first) || !file.ReadString(pair.second) || file.Read(&pair.value, 2, 2) != 2)
            return objChunkFail(file);
    if (!objChunkFinish(file, c))
        return false;
    pairs = read;
    return true;
}

// Walks the chunks from the file's position to the end marker, a read
// error or the end of the file; each chunk whose reader answers true ends
// the walk. The reader gets the chunk's header read; chunks it leaves are
// stepped over by their end offset.
template <class READER>
void WalkChunks(fioFILE& file, READER reader)
{
    while (!file.IsEof()) {
        fioCHUNK c;
        if (!objChunkReadHeader(file, c) || c.id == fioCHUNK_END_ID)
            return;
        if (reader(c) || file.HasError())
            return;
        if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS)
            return;
        file.SetPosition(c.end);
        if (file.HasError() || file.GetPosition() <= c.start)
            return;
    }
}

}   // namespace

void objSetStaticGeometryBefore(objSTATIC_GEOMETRY_CALLBACK callback) { gStaticBefore = callback; }
void objSetStaticGeometryAfter(objSTATIC_GEOMETRY_CALLBACK callback) { gStaticAfter = callback; }

void objSCENE::ReadStaticGeometry(fioFILE& file)
{
    if (gStaticBefore)
        gStaticBefore(nullptr, 0);
    objNODE_TABLE nodes(file);
    m3dOBJECT* tree = nodes.ReadTree();
    // A second static-geometry chunk replaces the tree of the first.
    if (m_ownsStaticRoot && staticRoot != tree)
        m3dOBJECT::DeleteTree(staticRoot);
    staticRoot = tree;
    m_ownsStaticRoot = tree != nullptr;
    if (tree)
        m3dOBJECT::SetFlagsTree(tree, m3dOBJ_NO_MATRIX);
    if (gStaticAfter)
        gStaticAfter(tree, 0);
}

int objSCENE::Load()
{
    std::memset(header, 0, sizeof header);
    fioFILE* file = objGetLoadFile();
    while (file && !file->IsEof()) {
        fioCHUNK c;
        // No further header, the end marker, or a chunk whose end lies
        // outside the file: the scene ends here.
        if (!objChunkReadHeader(*file, c) || c.id == fioCHUNK_END_ID)
            break;
        file->UnreadChunk(&c);
        bool ok = true;
        // Sections followed by an end-of-list chunk: their readers leave the
        // file after it.
        bool trailed = false;
        bool stop = false;
        switch (c.id) {
        case objCHUNK_NODE: ReadStaticGeometry(*file); break;
        case objCHUNK_TEX_LIST_OLD:
        case objCHUNK_TEX_LIST: ok = objReadTextureList(*file); break;
        case objCHUNK_TEMPLATES: ok = objReadTemplates(*file, *this); break;
        case objCHUNK_SCENE_HEADER: ok = ReadSceneHeader(*file, header); break;
        case objCHUNK_SCENE_TEXT:
            ok = objReadSceneString(*file, *this);
            trailed = true;
            break;
        case objCHUNK_SCENE_BYTES:
            ok = objReadSceneBytes(*file, *this);
            trailed = true;
            break;
        case objCHUNK_GRID:
        case objCHUNK_GRID_OLD: {
            cdtVOXEL_GRID* grid = c.id == objCHUNK_GRID ? objReadVoxelGrid(*file) : objReadVoxelGridOld(*file);
            if (grid)
                voxelGrids.Push(grid);
            trailed = true;
            break;
        }
        case objCHUNK_GROUPS:
            // Without its tables the rest of the scene cannot be trusted.
            stop = !objReadNamedValueTables(*file, namedValues);
            break;
        case objCHUNK_1156: ok = ReadTextPairs(*file, textPairs); break;
        default: {
            fioCHUNK again;
            ok = objChunkReadHeader(*file, again) && objChunkDispatch(*file, again, nullptr, this);
            break;
        }
        }
        if (stop)
            break;
        if (trailed && !file->HasError() && file->GetPosition() > c.start)
            continue;
        // A reader may stop anywhere inside its chunk: the next chunk
        // starts at the end offset. Without end offsets a failed chunk
        // cannot be passed over.
        if (SceneSizeless(*file)) {
            if (!ok || file->HasError())
                break;
        } else {
            file->SetFlags(file->GetFlags() & ~fioFLAG_READ_ERROR);
            file->SetPosition(c.end);
            if (file->HasError() || file->GetPosition() <= c.start)
                break;
        }
        if (trailed)
            SkipEndMarkerAfterSection(*file);
    }
    objFreeTextureTable();
    objSetSceneUpdate(nullptr);
    return 1;
}

int objSCENE::LoadLights()
{
    std::memset(header, 0, sizeof header);
    if (fioFILE* file = objGetLoadFile())
        WalkChunks(*file, [&](const fioCHUNK& c) {
            if (c.id == objCHUNK_LIGHTS)
                objChunkDispatch(*file, c, nullptr, this);
            return false;
        });
    objFreeTextureTable();
    return 1;
}

int objReadSceneHeader(uint32_t (&header)[4])
{
    std::memset(header, 0, sizeof header);
    if (fioFILE* file = objGetLoadFile())
        WalkChunks(*file, [&](const fioCHUNK& c) {
            if (c.id != objCHUNK_SCENE_HEADER)
                return false;
            if (file->Read(header, 16, 4) != 16)
                std::memset(header, 0, sizeof header);
            return true;
        });
    return 1;
}

int objReadSceneTextures()
{
    if (fioFILE* file = objGetLoadFile())
        WalkChunks(*file, [&](const fioCHUNK& c) {
            if (c.id == objCHUNK_TEX_LIST || c.id == objCHUNK_TEX_LIST_OLD) {
                file->UnreadChunk(&c);
                objReadTextureList(*file);
            }
            return false;
        });
    objFreeTextureTable();
    return 1;
}
