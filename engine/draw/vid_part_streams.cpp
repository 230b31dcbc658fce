/*
 * Turns an object's render record into the stream set that draw items are built from, and installs
 * that conversion as a push hook. A build empties the caller's storage, sizes one draw description
 * and one material per part, fills each pair, resolves the five streams and writes the header,
 * then stores the set's own pointers last. The set names memory beside it, so it is good only
 * until that storage is rebuilt, moved or destroyed.
 */
#include "engine/draw/vid_part_streams.h"

#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_defrag_chunk.h"
#include "engine/video/vid_draw_desc.h"

namespace {

// The record's stream feeding each slot of the set (kinds 0, 1, 2, 3, 15):
// positions, skin weights, skin indices, interleaved data (the declaration's
// shared stream 3), instance data (its instance stream 15).
constexpr int32_t kSlotOrdStream[vidSTREAM_SET::kStreams] = {0, 1, 2, 4, 3};
// The object's data of each record stream (m3dOBJECT::GetStream kinds).
constexpr int32_t kOrdStreamData[vidORD_STREAMS] = {m3dSTREAM_POSITIONS, m3dSTREAM_WEIGHTS, m3dSTREAM_INDICES,
                                                    m3dSTREAM_RAW, m3dSTREAM_INTERLEAVED};

vidMTL_DRAW_ENTRY DrawEntry(const vidRENDER_ENTRY& e)
{
    vidMTL_DRAW_ENTRY d;
    if (e.IsEmpty())
        return d;
    d.kind = e.pass;
    d.variant = e.passData;
    d.stateA = e.stateBlock;
    d.stateB = e.vertexFormat;
    d.flags = e.passFlags;
    d.textureSet = uint16_t(e.shaderPair);
    return d;
}

int32_t DeclOf(const vidRENDER_ENTRY& e)
{
    return e.IsEmpty() || e.vertexFormat == vidRENDER_ENTRY::NO_INDEX ? -1 : int32_t(e.vertexFormat);
}

// The draw description and material of one part record.
void FillMaterial(const vidORD_PART& p, int32_t index, vidMTL_DRAW_DESC& d, vidDIP_MATERIAL& m)
{
    d = vidMTL_DRAW_DESC{};
    // The clamp keeps the index inside one view's block: entry i of view v sits at v * MAX_COLOUR
    // + i, so a larger count would read the next view's entries as this view's.
    const int32_t colours = p.colourCount < vidORD_PART::MAX_COLOUR ? p.colourCount : vidORD_PART::MAX_COLOUR;
    d.firstCount = uint8_t(colours);
    for (int32_t v = 0; v < vidORD_PART::VIEWS; ++v)
        for (int32_t i = 0; i < colours; ++i)
            d.first[v][i] = DrawEntry(p.colour[v * vidORD_PART::MAX_COLOUR + i]);
    d.secondCount = p.extraCount > 0 ? 1 : 0;
    if (d.secondCount)
        d.second[0] = DrawEntry(p.extra);
    d.third = DrawEntry(p.kind1);
    d.fourth = DrawEntry(p.kind2);

    m = vidDIP_MATERIAL{};
    m.streamData = uint32_t(index);
    int32_t mainDecl = -1;
    // Passes over entries without a format and looks at view 0's block alone: declarations -1, -1,
    // 7 give 7.
    for (int32_t i = 0; i < colours && mainDecl < 0; ++i)
        mainDecl = DeclOf(p.colour[i]);
    m.vertexDecl[0] = mainDecl;
    m.vertexDecl[1] = DeclOf(p.kind1);
    m.vertexDecl[2] = DeclOf(p.kind2);
    m.vertexDecl[3] = p.extraCount > 0 ? DeclOf(p.extra) : -1;
    for (int32_t v = 0; v < vidORD_PART::VIEWS; ++v) {
        const vidRENDER_ENTRY& e = p.colour[v * vidORD_PART::MAX_COLOUR];
        // Only the first entry of the view's block is asked, and with a colour count of 0 its
        // contents are ignored.
        const uint16_t has = colours > 0 && !e.IsEmpty() && e.shaderPair >= 0 ? 1 : 0;
        m.shader.counts[v][0] = has;
        m.shader.counts[v][1] = has;
    }
    const uint16_t depth = !p.kind1.IsEmpty() && p.kind1.shaderPair >= 0 ? 1 : 0;
    m.shader.counts[2][0] = depth;
    m.shader.counts[2][1] = depth;
}

// Where record stream k is: the chunk's buffer and offset, the object's own
// data when it stays in system memory, else absent.
vidSTREAM StreamOf(const m3dOBJECT& object, const vidORD& ord, int32_t k)
{
    vidSTREAM s;
    const vidDEFRAG_CHUNK* chunk = ord.streamChunks[k];
    if (vidOrdIsChunk(chunk)) {
        const apDEFRAG_BUF* buf = chunk->GetBuf();
        const vidBUFFER* buffer = buf ? dynamic_cast<const vidBUFFER*>(buf) : nullptr;
        // A buffer of another type, or a position below the buffer's base (a negative offset),
        // leaves the stream absent.
        if (!buffer || chunk->GetPos() < buf->GetBase())
            return s;
        // This is the address of the vidBUFFER object, not of vertex bytes, so start only carries
        // an offset and must not be read through: base 0x1000 and position 0x1400 give start =
        // buffer + 0x400.
        s.buffer = reinterpret_cast<const uint8_t*>(buffer);
        s.start = s.buffer + (chunk->GetPos() - buf->GetBase());
    } else if (chunk == vidOrdSystemMemory()) {
        s.buffer = static_cast<const uint8_t*>(object.GetStream(kOrdStreamData[k]));
        s.start = s.buffer;
    }
    return s;
}

// Each job thread builds its sets here (vidPartStreams).
thread_local vidPART_STREAMS gThreadPartStreams;

}   // namespace

bool vidBuildPartStreams(const m3dOBJECT* object, vidPART_STREAMS& out)
{
    out.set = vidSTREAM_SET{};
    out.header = vidGEOM_HEADER{};
    out.materials.clear();
    out.draws.clear();
    const vidORD* ord = object ? vidORD::Of(object) : nullptr;
    if (!ord)
        return false;
    const int32_t count = ord->partCount > 0 && ord->parts ? ord->partCount : 0;
    // Both arrays get their final size before the loop takes addresses of their elements; growing
    // `draws` later could move them and leave the materials' draw pointers dangling.
    out.draws.resize(size_t(count));
    out.materials.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (const vidORD_PART* p = ord->GetPart(i))
            FillMaterial(*p, i, out.draws[size_t(i)], out.materials[size_t(i)]);
        // Set after FillMaterial, which resets the whole material. A missing part keeps a default
        // pair, so material index and part index stay equal.
        out.materials[size_t(i)].draw = &out.draws[size_t(i)];
    }
    for (int32_t s = 0; s < vidSTREAM_SET::kStreams; ++s)
        out.set.streams[s] = StreamOf(*object, *ord, kSlotOrdStream[s]);

    vidGEOM_HEADER& h = out.header;
    h.mode = object->geom->modeByte;
    h.deform[0] = (object->flags & m3dOBJ_SKIN) ? 1u : 0u;
    // The instance count taken from this description saturates instead of wrapping: 70000 is
    // stored as 65535, where a bare 16-bit cast would give 4464.
    const m3dGEOM_DESC* desc = object->GetDesc();
    // Slot 4 is the instance stream (kind 15).
    if (desc && out.set.streams[4].buffer && desc->rawCount > 0)
        h.values[1] = uint16_t(desc->rawCount > 0xFFFF ? 0xFFFF : desc->rawCount);
    h.vertexData = object->GetStream(m3dSTREAM_POSITIONS);

    out.set.materials = out.materials.data();
    out.set.materialCount = count;
    out.set.header = &out.header;
    return true;
}

const vidSTREAM_SET* vidPartStreams(const m3dOBJECT* part)
{
    return vidBuildPartStreams(part, gThreadPartStreams) ? &gThreadPartStreams.set : nullptr;
}

void vidRegisterPart(m3dOBJECT* part)
{
    if (vidREND_DRIVER* driver = vidGetRendDriver(); driver && part)
        driver->PrepareSceneObject(part);
}

void vidInstallPushHooks()
{
    // The whole hook set is replaced, so hooks installed earlier do not survive this call.
    vidPUSH_HOOKS hooks;
    hooks.partStreams = vidPartStreams;
    hooks.registerPart = vidRegisterPart;
    vidSetPushHooks(hooks);
}
