// vidPASS_EDGE_AA: the define table, the record's slots, the shader key and
// the constants of an edge-antialiasing draw.
#include "engine/pass/vid_pass_edge_aa.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using EDGE_AA_OPS = vidPASS_RECORD_OPS<vidPASS_EDGE_AA_PARAMS>;

// Turns an edge-antialiasing record into one full-screen draw. BuildShaderKey picks the render
// state and shader defines from the record, then SetConstants binds its two textures and loads its
// two floats. The remaining methods manage the record itself, which travels as an untyped pointer
// and is cast back to vidPASS_EDGE_AA_PARAMS here. The name tables tie its enum fields to their
// text in both reading and writing. No method changes the pass object, so whatever differs between
// draws comes in through the arguments.
constexpr const char* kEdgeAaAlgorithmNames[] = {"edge_aa", "fxaa", "mlaa"};
// A name's position is the value stored in the record, so the order must follow the header's
// enums: "weights" is 1, as vidEDGE_AA_MLAA_WEIGHTS is. Both the reader and the writer pass a
// length of 3 by hand, which has to change with the table.
constexpr const char* kEdgeAaMlaaPassNames[] = {"edge_detect", "weights", "blend"};

constexpr uint32_t kEdgeAaFrameSampler = vidEDGE_AA_SAMPLER_FRAME;
constexpr uint32_t kEdgeAaDepthSampler = vidEDGE_AA_SAMPLER_DEPTH;
// Sampling flags for the two binds: 0 leaves the frame its own filtering, while 4 forces point
// filtering on the depth, so that neighbouring depths are not averaged across an edge.
constexpr uint32_t kEdgeAaOwnFiltering = 0;
constexpr uint32_t kEdgeAaPointFiltering = 4;
constexpr uint32_t kEdgeAaParamsRegister = 40;

// The render state's platform values of the Xbox 360 and PS3 records.
constexpr int8_t kEdgeAaXbox360Value0 = 16;
constexpr int8_t kEdgeAaPs3Value1 = 13;

// The register and sampler numbers come from the same constants that SetConstants uses, so the
// declared interface and the actual binds move together. The counts in kEdgeAaAbi (1 and 2) are
// written by hand and must match these arrays.
const vidPASS_ABI_CONSTANT kEdgeAaConstants[] = {{vidDEFINE_PIXEL, kEdgeAaParamsRegister, 1, "params"}};
const vidPASS_ABI_SAMPLER kEdgeAaSamplers[] = {{kEdgeAaFrameSampler, "frame"}, {kEdgeAaDepthSampler, "depth"}};
const vidPASS_ABI kEdgeAaAbi = {kEdgeAaConstants, 1, kEdgeAaSamplers, 2};

// Does not check for null: callers return early on a null record before they come here.
const vidPASS_EDGE_AA_PARAMS& EdgeAaRecord(const void* record)
{
    return *static_cast<const vidPASS_EDGE_AA_PARAMS*>(record);
}

}   // namespace

// Registers the defines under the indices that BuildShaderKey later sets. USE_MLAA alone also
// reaches the vertex shader; the other five affect the pixel shader only.
vidPASS_EDGE_AA::vidPASS_EDGE_AA()
    : vidPASS_SCREEN_KIND(vidPASS_INDEX_EDGE_AA, kEdgeAaAbi, vidSCREEN_QUAD::POSITIONS_TEXCOORDS)
{
    RegisterOwnDefine(vidEDGE_AA_DEF_USE_FXAA, "EDGE_AA_USE_FXAA", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidEDGE_AA_DEF_USE_MLAA, "EDGE_AA_USE_MLAA", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    RegisterOwnDefine(vidEDGE_AA_DEF_MLAA_PASS_EDGEDETECT, "EDGE_AA_MLAA_PASS_EDGEDETECT", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidEDGE_AA_DEF_MLAA_PASS_WEIGHTS, "EDGE_AA_MLAA_PASS_WEIGHTS", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidEDGE_AA_DEF_DEBUG_SHOW_EDGES, "EDGE_AA_DEBUG_SHOW_EDGES", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidEDGE_AA_DEF_SHOW_DIFF, "EDGE_AA_SHOW_DIFF", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassEdgeAa()
{
    // A function-local static is constructed once, on the first call, even when several threads
    // arrive together. The caller gets a pointer it must not delete.
    static vidPASS_EDGE_AA pass;
    return &pass;
}

// Streams, render state and the common rules are handled before the record is looked at, so a null
// record still yields a usable key, with none of the pass's own defines added here.
void vidPASS_EDGE_AA::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                     const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                     const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform, const void* record,
                                     uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    SetScreenStates(state);
    // Set after SetScreenStates, so that call cannot overwrite the value. Other platforms get no
    // platform value from this method.
    if (platform.id == vidPLATFORM_XBOX360)
        state.platformValue0 = kEdgeAaXbox360Value0;
    else if (platform.id == vidPLATFORM_PS3)
        state.platformValue1 = kEdgeAaPs3Value1;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (!record)
        return;
    const vidPASS_EDGE_AA_PARAMS& p = EdgeAaRecord(record);
    // The plain filter has no define of its own: algorithm 0, or a value above 2, leaves both USE
    // defines unset.
    if (p.algorithm == vidEDGE_AA_FXAA) {
        key.Set(vidEDGE_AA_DEF_USE_FXAA);
    } else if (p.algorithm == vidEDGE_AA_MLAA) {
        key.Set(vidEDGE_AA_DEF_USE_MLAA);
        // mlaa_pass counts only under MLAA. The blend step is the case with neither step define:
        // algorithm 2 with mlaa_pass 2 sets define 1 alone, while mlaa_pass 1 sets defines 1 and
        // 3.
        if (p.mlaa_pass == vidEDGE_AA_MLAA_EDGE_DETECT)
            key.Set(vidEDGE_AA_DEF_MLAA_PASS_EDGEDETECT);
        else if (p.mlaa_pass == vidEDGE_AA_MLAA_WEIGHTS)
            key.Set(vidEDGE_AA_DEF_MLAA_PASS_WEIGHTS);
    }
    if (p.showEdges)
        key.Set(vidEDGE_AA_DEF_DEBUG_SHOW_EDGES);
    if (p.showDiff)
        key.Set(vidEDGE_AA_DEF_SHOW_DIFF);
}

void vidPASS_EDGE_AA::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                   const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                   const void* record) const
{
    if (!record)
        return;
    const vidPASS_EDGE_AA_PARAMS& p = EdgeAaRecord(record);
    txmBindTexture(p.texFramebuf.Get(), driver, kEdgeAaFrameSampler, kEdgeAaOwnFiltering, -1, true);
    txmBindTexture(p.texDepth.Get(), driver, kEdgeAaDepthSampler, kEdgeAaPointFiltering, -1, true);
    // The threshold goes in x and the scale in y, the reverse of their order in the record. A
    // freshly created record loads {0.1, 1, 0, 0}.
    const float params[4] = {p.edgeTreshold, p.scale, 0.0f, 0.0f};
    driver.SetPSConstants(kEdgeAaParamsRegister, params, 1);
}

void* vidPASS_EDGE_AA::CreateParams() const { return EDGE_AA_OPS::Create(); }

// Fills the record in place and does not roll back: after a failure the fields already read keep
// their new values and the later ones their old. The overrides and base name are ignored.
bool vidPASS_EDGE_AA::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_EDGE_AA_PARAMS& p = *static_cast<vidPASS_EDGE_AA_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.edge_aa");
    if (!r.Texture("texFramebuf", p.texFramebuf) || !r.Texture("texDepth", p.texDepth))
        return false;
    // The fallback is 0 for both floats, not the 1.0 and 0.1 of a fresh record, so a section that
    // omits them differs from CreateParams' defaults.
    r.Float("scale", p.scale, 0.0f);
    r.Float("edgeTreshold", p.edgeTreshold, 0.0f);
    // The || stops at the first failure, so a bad "algorithm" also leaves mlaa_pass and both debug
    // flags untouched.
    if (!r.Enum("algorithm", kEdgeAaAlgorithmNames, 3, p.algorithm) ||
        !r.Enum("mlaa_pass", kEdgeAaMlaaPassNames, 3, p.mlaa_pass))
        return false;
    r.Bool("showEdges", p.showEdges, false);
    r.Bool("showDiff", p.showDiff, false);
    return true;
}

bool vidPASS_EDGE_AA::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_EDGE_AA_PARAMS& p = EdgeAaRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Texture("texFramebuf", p.texFramebuf);
    // &= does not short-circuit, so the remaining fields are still written after one fails, and
    // the result reports whether all succeeded.
    ok &= w.Texture("texDepth", p.texDepth);
    ok &= w.Float("scale", p.scale);
    ok &= w.Float("edgeTreshold", p.edgeTreshold);
    ok &= w.Enum("algorithm", kEdgeAaAlgorithmNames, 3, p.algorithm);
    ok &= w.Enum("mlaa_pass", kEdgeAaMlaaPassNames, 3, p.mlaa_pass);
    ok &= w.Bool("showEdges", p.showEdges != 0);
    ok &= w.Bool("showDiff", p.showDiff != 0);
    return ok;
}

void vidPASS_EDGE_AA::CopyParams(void* destination, const void* source) const
{
    EDGE_AA_OPS::Copy(destination, source);
}

int32_t vidPASS_EDGE_AA::CompareParams(const void* a, const void* b) const
{
    return EDGE_AA_OPS::Compare(a, b, [](const vidPASS_EDGE_AA_PARAMS& x, const vidPASS_EDGE_AA_PARAMS& y) {
        // Textures compare by pointer, so two objects with the same image count as different. The
        // floats compare exactly, without a tolerance.
        return x.texFramebuf.Get() == y.texFramebuf.Get() && x.texDepth.Get() == y.texDepth.Get() &&
               x.scale == y.scale && x.edgeTreshold == y.edgeTreshold && x.algorithm == y.algorithm &&
               x.mlaa_pass == y.mlaa_pass && x.showEdges == y.showEdges && x.showDiff == y.showDiff;
    });
}

void vidPASS_EDGE_AA::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_EDGE_AA_PARAMS& p = EdgeAaRecord(record);
    vidPassCollectTextures(collector, {&p.texFramebuf, &p.texDepth});
}

void vidPASS_EDGE_AA::DestroyParams(void* record) const { EDGE_AA_OPS::Destroy(record); }
