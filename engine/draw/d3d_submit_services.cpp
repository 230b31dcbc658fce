// The Direct3D video driver's submission services: an item's render entry
// found in its object's render data, and the answers drawn from it.
#include "engine/draw/d3d_submit_services.h"

#include <cstring>

#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_dip.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_draw_desc.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_entry.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

bool SubEntryMatches(const vidRENDER_ENTRY& entry, const vidDIP& item)
{
    return !entry.IsEmpty() && entry.pass == item.kind && entry.stateBlock == item.stateA &&
           entry.vertexFormat == item.stateB;
}

// The entries of a part in search order, each with its block.
int32_t SubPartEntries(const m3dOBJECT& object, const vidORD_PART& part, const vidRENDER_ENTRY* entries[7],
                       vidRENDER_BLOCK blocks[7])
{
    int32_t count = 0;
    for (int32_t view = 0; view < vidORD_PART::VIEWS; ++view) {
        const bool flagged = (object.stateFlags & (view == 0 ? vidRFLAG_VIEW_0 : vidRFLAG_VIEW_1)) != 0;
        for (int32_t c = 0; c < part.colourCount && c < vidORD_PART::MAX_COLOUR; ++c) {
            entries[count] = &part.colour[view * vidORD_PART::MAX_COLOUR + c];
            blocks[count] = vidRENDER_BLOCK();
            blocks[count].variant = flagged ? 1 : 0;
            ++count;
        }
    }
    const struct {
        const vidRENDER_ENTRY* entry;
        uint8_t block;
    } others[] = {{&part.kind1, vidBLOCK_DEPTH}, {&part.kind2, vidBLOCK_SHADOW_MAP}, {&part.extra, vidBLOCK_DUDV}};
    for (const auto& o : others) {
        entries[count] = o.entry;
        blocks[count] = vidRENDER_BLOCK();
        blocks[count].block = o.block;
        ++count;
    }
    return count;
}

// The item's entry in one part: the matching entry with the item's shader
// pair, else the first matching one. False when none matches.
bool SubFindInPart(const vidDIP& item, m3dOBJECT& object, const vidORD& ord, int32_t index, d3dSUBMIT_ENTRY& out)
{
    const vidORD_PART* part = ord.GetPart(index);
    if (!part)
        return false;
    const vidRENDER_ENTRY* entries[7];
    vidRENDER_BLOCK blocks[7];
    const int32_t count = SubPartEntries(object, *part, entries, blocks);
    int32_t found = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (!SubEntryMatches(*entries[i], item))
            continue;
        if (found < 0)
            found = i;
        if (entries[i]->shaderPair == item.state1) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return false;
    out.object = &object;
    out.ord = &ord;
    out.part = index;
    out.entry = entries[found];
    out.block = blocks[found];
    return true;
}

// The render driver the object's ranges come from.
const vidREND_DRIVER* SubRenderDriver() { return vidGetRendDriver(); }

// Half `half` (0 vertex, 1 pixel) of the shader pair `word`; null without.
void* SubShaderHalf(int32_t word, int half)
{
    vid_sdrCACHE* cache = vidGetShaderCache();
    void* shaders[2] = {};
    if (!cache || word < 0 || !cache->GetPair(word, &shaders[0], &shaders[1]))
        return nullptr;
    return shaders[half];
}

d3d9VERTEX_SHADER* SubVertexShader(int32_t word) { return static_cast<d3d9VERTEX_SHADER*>(SubShaderHalf(word, 0)); }

d3d9PIXEL_SHADER* SubPixelShader(int32_t word, int32_t companion)
{
    (void)companion;
    return static_cast<d3d9PIXEL_SHADER*>(SubShaderHalf(word, 1));
}

const vidRENDER_STATE* SubMaterialState(uint16_t material, uint8_t* shaderGroup)
{
    const vidRENDER_STATE* state = GetStateBlock(material);
    if (shaderGroup)
        *shaderGroup = state ? state->platformShaderFlag : 0;
    return state;
}

// Whether a colour entry of the part has all of the render flags.
bool SubHasColour(const vidORD_PART& part, uint8_t flags)
{
    for (int32_t view = 0; view < vidORD_PART::VIEWS; ++view)
        for (int32_t c = 0; c < part.colourCount && c < vidORD_PART::MAX_COLOUR; ++c) {
            const vidRENDER_ENTRY& e = part.colour[view * vidORD_PART::MAX_COLOUR + c];
            if (!e.IsEmpty() && (e.passFlags & flags) == flags)
                return true;
        }
    return false;
}

// The submission's pass is the stage of the list draw (the number of its
// pass bit, vid_dip_list.h): 0-3 the depth list, 4-6 the main list, 7 and
// 8 its translucent lists, 9 the distortion list, 10 the shadow list. A
// part has an entry for a stage when it has an entry of the kind drawn in
// it.
bool SubMaterialHasPass(const vidDIP& item, int32_t pass)
{
    d3dSUBMIT_ENTRY found;
    if (!d3dFindSubmitEntry(item, found))
        return false;
    const vidORD_PART& part = *found.ord->GetPart(found.part);
    switch (pass) {
    case 0:
    case 1:
    case 2:
    case 3: return !part.kind1.IsEmpty();
    case 4:
    case 5:
    case 6: return SubHasColour(part, 0);
    case 7: return SubHasColour(part, vidRENDER_FLAG_TRANSLUCENT);
    case 8: return SubHasColour(part, vidRENDER_FLAG_TRANSLUCENT_2);
    case 9: return !part.extra.IsEmpty();
    case 10: return !part.kind2.IsEmpty();
    default: return false;
    }
}

bool SubDrawRecord(const vidDIP& item, vidDRAW_RECORD& out)
{
    d3dSUBMIT_ENTRY found;
    const vidREND_DRIVER* render = SubRenderDriver();
    return render && d3dFindSubmitEntry(item, found) &&
           render->GetPartDrawRecord(found.object, found.part, *found.ord, out);
}

// Each slot of the layout gets the object's stream of the kind bound there
// (the layout's kinds are device stream numbers); slots whose stream has
// no device buffer are left out of the list.
void SubStreams(const vidDIP& item, const vidSTREAM_LAYOUT& layout, vidSTREAM_LIST& out, vidSTREAM_SOURCE extra[2])
{
    out = vidSTREAM_LIST();
    extra[0] = extra[1] = vidSTREAM_SOURCE();
    d3dSUBMIT_ENTRY found;
    const vidREND_DRIVER* render = SubRenderDriver();
    if (!render || !d3dFindSubmitEntry(item, found))
        return;
    int32_t used = 0;
    for (int32_t slot = 0; slot < 5; ++slot) {
        const uint8_t stream = layout.kinds[slot];
        if (stream == 255)
            continue;
        for (int32_t kind = 0; kind < vidORD_STREAMS; ++kind) {
            if (vidREND_DRIVER::DeviceStreamOf(kind) != stream)
                continue;
            if (render->GetDeviceStream(kind, *found.ord, found.object, out.sources[used]))
                out.streams[used++] = stream;
            break;
        }
    }
}

void SubPalette(const vidDIP& item, vidSCREEN_RECT& rect, vidBONE_PART& part)
{
    rect = vidSCREEN_RECT();
    part = vidBONE_PART();
    d3dSUBMIT_ENTRY found;
    if (!d3dFindSubmitEntry(item, found))
        return;
    const m3dGEOM_PARTS* parts = found.object->GetParts();
    const m3dGEOM_PART* p = parts && found.part < parts->count ? parts->items[found.part] : nullptr;
    if (!p)
        return;
    part.firstBone = p->wordA;
    part.secondFirstBone = p->wordB;
    part.boneCount = p->byteA;
    part.secondBoneCount = p->byteB;
}

int32_t SubRenderOrder(uint16_t material) { return GetStateBlock(material) ? int32_t(material) : -1; }

bool SubPassDraw(const vidDIP& item, objPASS_DRAW& out)
{
    out = objPASS_DRAW();
    d3dSUBMIT_ENTRY found;
    if (!d3dFindSubmitEntry(item, found))
        return false;
    const vidRENDER_ENTRY& entry = *found.entry;
    const vidPASS* pass = vidGetPass(entry.pass);
    if (!pass)
        return false;
    out.pass = pass;
    out.record = GetPassData(entry.pass, entry.passData);
    vid_sdrCACHE::PAIR pair = {};
    void* shaders[2] = {};
    if (vid_sdrCACHE* cache = vidGetShaderCache();
        cache && cache->GetPair(entry.shaderPair, &shaders[0], &shaders[1], &pair))
        std::memcpy(out.key.words, pair.mask, sizeof out.key.words);
    out.block = found.block;
    out.object = &found.ord->GetPart(found.part)->drawRecord;
    out.instance = found.object;
    if (const vidDRIVER* driver = vidGetDriver())
        out.features = vidShaderFeaturesOf(driver->GetCurrentSettings());
    return true;
}

// The draw entry's texture set holds its entry's shader pair (0xFFFF:
// none); both shader words become the pair.
void SubTextureSet(uint16_t textureSet, int32_t words[3])
{
    const int32_t pair = textureSet == vidRENDER_ENTRY::NO_INDEX ? -1 : int32_t(textureSet);
    words[0] = pair;
    words[1] = pair;
}

// The per-object constants of an item: the ranges of its object's texture
// sets, by which the vertex stage scales a compact set back (0 for a plain
// set); the object vector stays 0.
void SubObjectConstants(vidDRIVER_INTERFACE& /*driver*/, const vidDIP& item, bool /*shadow*/, float* /*vector*/,
                        uint16_t* record)
{
    const m3dGEOM_DESC* desc = item.drawSource.part ? item.drawSource.part->GetDesc() : nullptr;
    if (desc)
        std::memcpy(record, desc->texRange, sizeof desc->texRange);
}

}   // namespace

bool d3dFindSubmitEntry(const vidDIP& item, d3dSUBMIT_ENTRY& out)
{
    out = d3dSUBMIT_ENTRY();
    // The lookups read the object; the range lookups behind the services
    // take it mutable for its stream queries.
    m3dOBJECT* object = const_cast<m3dOBJECT*>(item.drawSource.part);
    const vidORD* ord = object ? vidORD::Of(object) : nullptr;
    if (!ord)
        return false;
    const uint32_t named = item.drawSource.streamData;
    if (named < uint32_t(ord->partCount) && SubFindInPart(item, *object, *ord, int32_t(named), out))
        return true;
    for (int32_t i = 0; i < ord->partCount; ++i)
        if (uint32_t(i) != named && SubFindInPart(item, *object, *ord, i, out))
            return true;
    out = d3dSUBMIT_ENTRY();
    return false;
}

void d3dInstallSubmitServices()
{
    objSUBMIT_SERVICES services;
    services.vertexShader = SubVertexShader;
    services.pixelShader = SubPixelShader;
    services.materialState = SubMaterialState;
    services.materialHasPass = SubMaterialHasPass;
    services.drawRecord = SubDrawRecord;
    services.streams = SubStreams;
    services.palette = SubPalette;
    services.renderOrder = SubRenderOrder;
    services.passDraw = SubPassDraw;
    objSetSubmitServices(services);
    vidSetTextureSetService(SubTextureSet);
    // Every render kind's items load the same per-object constants.
    objRENDER_KIND_HANDLER handler;
    handler.objectConstants = SubObjectConstants;
    for (int kind = 0; kind <= 255; ++kind)
        objSetRenderKindHandler(uint8_t(kind), handler);
}

void d3dRemoveSubmitServices()
{
    objSetSubmitServices({});
    vidSetTextureSetService(nullptr);
    for (int kind = 0; kind <= 255; ++kind)
        objSetRenderKindHandler(uint8_t(kind), {});
}
