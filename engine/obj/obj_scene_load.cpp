// Scene file loading: objSCENE::Load and the chunk readers it runs itself.
#include <cstring>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_named_values.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_object_record.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_sections.h"
#include "engine/obj/obj_template.h"

namespace {

objSTATIC_GEOMETRY_CALLBACK gStaticBefore = nullptr;
objSTATIC_GEOMETRY_CALLBACK gStaticAfter = nullptr;

// The end-of-list chunk after a section that its reader did not reach (the
// writers put one after the string, the byte array, the voxel grids, the
// object record or list, the instances and the lights): it would otherwise
// end the scene before the chunks that follow.
void SkipEndMarkerAfterSection(fioFILE& file)
{
    // Only the marker's header: the end it records could pass over the
    // start of the next chunk.
    fioCHUNK end;
    objChunkPeek(file, fioCHUNK_END_ID, end);
}

// Chunk 1156: a u16 count, then per triple two length-prefixed texts and a
// u16 value.
bool ReadTextTriples(fioFILE& file, dsVECTOR<objTEXT_TRIPLE>& pairs)
{
    fioCHUNK c;
    uint16_t count = 0;
    if (!objChunkPeek(file, objCHUNK_1156, c) || file.Read(&count, 2, 2) != 2)
        return objChunkFail(file);
    // Every triple takes at least its two lengths and its value.
    if (int64_t(count) * 10 > file.GetBytesLeft())
        return objChunkFail(file);
    dsVECTOR<objTEXT_TRIPLE> read;
    read.Resize(count);
    for (objTEXT_TRIPLE& triple : read)
        if (!file.ReadString(triple.first) || !file.ReadString(triple.second) || file.Read(&triple.value, 2, 2) != 2)
            return objChunkFail(file);
    if (!objChunkFinish(file, c))
        return false;
    pairs = read;
    return true;
}

// The next top-level chunk header: false at the end of the file (nothing
// read, no error), and false with the read error set for a header cut
// short or a chunk whose end lies outside the file (an early end when it
// lies past it).
bool NextSceneChunk(fioFILE& file, fioCHUNK& chunk)
{
    if (file.HasError() || file.IsEof())
        return false;
    return fioReadListHeader(file, chunk);
}

// Walks the chunks from the file's position to the end marker, a read
// error or the end of the file; each chunk whose reader answers true ends
// the walk. The reader gets the chunk's header read; chunks it leaves are
// stepped over by their end offset, with the end marker after those that
// the writer closes with one. False when the walk met a header cut short
// or a chunk that the file ends inside (an early end).
template <class READER>
bool WalkChunks(fioFILE& file, READER reader)
{
    for (;;) {
        fioClearEarlyEnd();
        fioCHUNK c;
        if (!NextSceneChunk(file, c))
            return !fioGetEarlyEnd();
        if (c.id == fioCHUNK_END_ID || reader(c) || file.HasError())
            return true;
        if (file.HasSizelessChunks())
            return true;
        file.SetPosition(c.end);
        if (file.HasError() || file.GetPosition() <= c.start)
            return true;
        if (objSceneChunkHasEndMarker(c.id))
            SkipEndMarkerAfterSection(file);
    }
}

}   // namespace

bool objSceneChunkHasEndMarker(uint16_t id)
{
    switch (id) {
    case objCHUNK_SCENE_TEXT:
    case objCHUNK_SCENE_BYTES:
    case objCHUNK_GRID:
    case objCHUNK_GRID_OLD:
    case objCHUNK_NODE:
    case objCHUNK_INSTANCES:
    case objCHUNK_LIGHTS: return true;
    default: return false;
    }
}

namespace {

bool IsSceneChunk(uint16_t id)
{
    switch (id) {
    case objCHUNK_NODE:
    case objCHUNK_TEX_LIST_OLD:
    case objCHUNK_TEX_LIST:
    case objCHUNK_INSTANCES:
    case objCHUNK_TEMPLATES:
    case objCHUNK_GRID_OLD:
    case objCHUNK_GROUPS:
    case objCHUNK_SCENE_SCRIPT:
    case objCHUNK_GRID:
    case objCHUNK_LIGHTS:
    case objCHUNK_CAMERA:
    case objCHUNK_SCENE_HEADER:
    case objCHUNK_SCENE_TEXT:
    case objCHUNK_SCENE_BYTES:
    case objCHUNK_SCRIPT_LIST:
    case objCHUNK_1156: return true;
    default: return false;
    }
}

}   // namespace

bool objListSceneChunks(fioFILE& file, dsVECTOR<uint16_t>& ids)
{
    fioClearEarlyEnd();
    bool scene = true;
    while (file.GetBytesLeft() > 0) {
        fioCHUNK c;
        if (!fioReadListHeader(file, c))
            return false;
        // The end marker that some scene chunks are followed by belongs to
        // them.
        if (c.id == fioCHUNK_END_ID && !ids.IsEmpty() && objSceneChunkHasEndMarker(ids.Last()))
            continue;
        if (c.id == fioCHUNK_END_ID)
            break;
        ids.Push(c.id);
        scene = scene && IsSceneChunk(c.id);
        file.SetPosition(c.end);
        if (file.HasError() || file.GetPosition() <= c.start)
            return false;
    }
    file.Seek(0, 1);
    return scene && !file.HasError();
}

void objSetStaticGeometryBefore(objSTATIC_GEOMETRY_CALLBACK callback) { gStaticBefore = callback; }
void objSetStaticGeometryAfter(objSTATIC_GEOMETRY_CALLBACK callback) { gStaticAfter = callback; }

void objSCENE::ReadStaticGeometry(fioFILE& file)
{
    // Loaded objects are partitioned as they are finished (objInstallEdgeProcessing).
    objEDGE_PARTITIONING_SCOPE partitioned(true);
    if (gStaticBefore)
        gStaticBefore(nullptr, 0);
    objOBJECT_READ_ARGS args;
    args.fileName = "static_geometry";
    args.sections = &paramPool;
    if (const objSCENE_OVERRIDES* overrides = objGetSceneOverrides())
        args.overrides = &overrides->rootObjects;
    m3dOBJECT* tree = objReadObject(file, args);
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

bool objSCENE::ReadId(fioFILE& file)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_SCENE_HEADER, c))
        return false;
    objSCENE_ID read;
    if (file.Read(read.words, 16, 4) != 16)
        return objChunkFail(file);
    m_id = read;
    return objChunkFinish(file, c);
}

int objSCENE::Load()
{
    m_id = objSCENE_ID{};
    fioFILE* file = objGetLoadFile();
    // A scene ends at an end marker, or at the end of the file after its
    // group list (541), the last chunk every scene file holds: a file that
    // stops before either, or inside a chunk, was cut short. Damage inside
    // a whole chunk is the chunk reader's affair.
    bool closed = false;
    bool cut = false;
    while (file) {
        // What a reader met inside a whole chunk was that chunk's damage,
        // passed over: only what the walk meets from here counts.
        fioClearEarlyEnd();
        fioCHUNK c;
        if (!NextSceneChunk(*file, c)) {
            // The end of the file; a header cut short or a chunk that runs
            // past the file is an early end, a chunk whose end lies before
            // its content ends the scene here.
            cut = fioGetEarlyEnd() != nullptr;
            closed = closed || file->HasError();
            break;
        }
        if (c.id == fioCHUNK_END_ID) {
            closed = true;
            break;
        }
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
        case objCHUNK_SCENE_HEADER:
            ok = ReadId(*file);
            // An override set whose stamp differs is dropped before any
            // later chunk is read.
            if (objSCENE_OVERRIDES* overrides = objGetSceneOverrides())
                if (ok && std::memcmp(overrides->stamp, m_id.words, sizeof m_id.words) != 0)
                    objSetSceneOverrides(nullptr);
            break;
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
            objCELL_INDEX* grid = c.id == objCHUNK_GRID ? objReadVoxelGrid(*file) : objReadVoxelGridOld(*file);
            if (grid) {
                grid->owner = this;
                voxelGrids.Push(grid);
            }
            trailed = true;
            break;
        }
        case objCHUNK_GROUPS:
            closed = true;
            // Without its tables the rest of the scene cannot be trusted.
            stop = !objReadNamedValueTables(*file, namedValues);
            break;
        case objCHUNK_1156: ok = ReadTextTriples(*file, textTriples); break;
        // A scene without instances is no error.
        case objCHUNK_INSTANCES: objReadInstances(*this); break;
        case objCHUNK_LIGHTS: ok = objReadLights(*this); break;
        default: {
            fioCHUNK again;
            ok = objChunkReadHeader(*file, again) && objChunkDispatch(*file, again, nullptr, this);
            break;
        }
        }
        // A failed chunk that cannot be passed over ends the scene here:
        // without end offsets a reader that ran out of bytes (less than a
        // header left) tells a cut file, any other failure ends it whole.
        const auto endHere = [&] {
            cut = file->HasSizelessChunks() && (fioGetEarlyEnd() || file->GetBytesLeft() < 2);
            if (cut && !fioGetEarlyEnd())
                fioFailEarlyEnd(*file, "chunk %u at byte %d cut short", unsigned(c.id), c.start);
            closed = !cut;
        };
        if (stop) {
            endHere();
            break;
        }
        if (trailed && !file->HasError() && file->GetPosition() > c.start)
            continue;
        // A reader may stop anywhere inside its chunk: the next chunk
        // starts at the end offset. Without end offsets a failed chunk
        // cannot be passed over.
        if (file->HasSizelessChunks()) {
            if (!ok || file->HasError()) {
                endHere();
                break;
            }
        } else {
            file->SetFlags(file->GetFlags() & ~fioFLAG_READ_ERROR);
            file->SetPosition(c.end);
            if (file->HasError() || file->GetPosition() <= c.start) {
                closed = true;
                break;
            }
        }
        // Without chunk sizes the object reader has read the end marker
        // after its record itself.
        if (objSceneChunkHasEndMarker(c.id) && !(c.id == objCHUNK_NODE && file->HasSizelessChunks()))
            SkipEndMarkerAfterSection(*file);
    }
    objFreeTextureTable();
    objSetSceneOverrides(nullptr);
    if (file && !cut && !closed) {
        fioFailEarlyEnd(*file, "no group list, chunk 541");
        cut = true;
    }
    if (!cut)
        fioClearEarlyEnd();
    return cut ? 0 : 1;
}

int objSCENE::LoadLights()
{
    m_id = objSCENE_ID{};
    bool whole = true;
    if (fioFILE* file = objGetLoadFile())
        whole = WalkChunks(*file, [&](const fioCHUNK& c) {
            if (c.id != objCHUNK_LIGHTS)
                return false;
            file->UnreadChunk(&c);
            objReadLights(*this);
            return true;
        });
    objFreeTextureTable();
    return whole ? 1 : 0;
}

int objReadSceneHeader(uint32_t (&header)[4])
{
    std::memset(header, 0, sizeof header);
    bool whole = true;
    if (fioFILE* file = objGetLoadFile())
        whole = WalkChunks(*file, [&](const fioCHUNK& c) {
            if (c.id != objCHUNK_SCENE_HEADER)
                return false;
            if (file->Read(header, 16, 4) != 16)
                std::memset(header, 0, sizeof header);
            return true;
        });
    return whole ? 1 : 0;
}

int objReadSceneTextures()
{
    bool whole = true;
    if (fioFILE* file = objGetLoadFile())
        whole = WalkChunks(*file, [&](const fioCHUNK& c) {
            if (c.id == objCHUNK_TEX_LIST || c.id == objCHUNK_TEX_LIST_OLD) {
                file->UnreadChunk(&c);
                objReadTextureList(*file);
            }
            return false;
        });
    objFreeTextureTable();
    return whole ? 1 : 0;
}
