// The compression passes over a template's animation tracks: constant
// folding, resampling to whole frames and packing (objTEMPLATE members).
#include <algorithm>
#include <cstring>

#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_array.h"

namespace {

// A channel spline holding one value within this spread becomes a constant.
constexpr float kFoldThreshold = 0.003f;
// A folded visibility this close to 1 needs no spline.
constexpr float kVisibleEpsilon = 1e-6f;
// Frame range bounds before the first sequence widens them.
constexpr float kNoFrameMin = 2000000.0f;
constexpr float kNoFrameMax = -2000000.0f;
// Kind flags of objects that take no local matrix of their own.
constexpr uint32_t kNoLocalMatrixKinds = m3dOBJ_NO_MATRIX | m3dOBJ_SKIN | m3dOBJ_PARENT_MATRIX;

// The packing defaults of "spl_opt": "CHUNKS" and "CHUNK_NO_MERGE", chunk
// sizes 11..11.
constexpr uint32_t kScriptFlags = m3dSPL_PACK_PARAMS::CHUNKS | m3dSPL_PACK_PARAMS::CHUNK_NO_MERGE;
constexpr float kScriptErrConst = 0.00001f;
constexpr float kScriptErrPack = 0.0001f;
constexpr float kScriptErrHalfrate = 0.005f;
constexpr int kScriptChunkSize = 11;
// Chunk sizes a script may ask for: the packer takes 1..255 keys a chunk
// and searches below the maximum.
constexpr int kChunkSizeLow = 1;
constexpr int kChunkSizeHigh = 256;

struct FLAG_WORD {
    const char* word;
    uint32_t bit;
};
// clang-format off
constexpr FLAG_WORD kFlagWords[] = {
    {"CHUNKS",          m3dSPL_PACK_PARAMS::CHUNKS},
    {"HALFRATE",        m3dSPL_PACK_PARAMS::HALFRATE},
    {"REMOVE_ARG",      m3dSPL_PACK_PARAMS::REMOVE_ARG},
    {"CHUNK_EVEN_SIZE", m3dSPL_PACK_PARAMS::CHUNK_EVEN_SIZE},
    {"CHUNK_NO_MERGE",  m3dSPL_PACK_PARAMS::CHUNK_NO_MERGE},
};
// clang-format on

// A spline that holds one value (within the fold threshold) is evaluated at
// t into out (its value count of floats) and deleted. A spline without keys
// holds nothing: it is deleted and out keeps its constant.
void FoldSpline(m3dSPL*& spline, float t, float* out)
{
    if (!spline)
        return;
    if (spline->GetKeyCount() == 0) {
        delete spline;
        spline = nullptr;
        return;
    }
    if (!spline->CollapseIfConstant(kFoldThreshold))
        return;
    spline->Evaluate(t, out);
    delete spline;
    spline = nullptr;
}

// The spline replaced by its resampling over minimum..maximum (step 1)
// when it needs one; false when the resampling fails.
bool ResampleSpline(m3dSPL*& spline, float minimum, float maximum)
{
    if (!m3dSPL::NeedsResample(spline, minimum, maximum))
        return true;
    m3dSPL* resampled = spline->Resample(minimum, maximum, 1.0f);
    if (!resampled)
        return false;
    delete spline;
    spline = resampled;
    return true;
}

void ReadChannel(const psSECTION& channel, m3dSPL_PACK_PARAMS& params)
{
    if (channel.HasKey("flags")) {
        params.flags = 0;
        const psARRAY words = channel.GetArray("flags");
        for (int i = 0; i < words.Count(); ++i) {
            const dsSTRING word = words.GetString(i, dsSTRING());
            for (const FLAG_WORD& f : kFlagWords)
                if (std::strcmp(word.CStr(), f.word) == 0)
                    params.flags |= f.bit;
        }
    }
    channel.GetFloat("errPack", params.errPack);
    channel.GetFloat("errConst", params.errConst);
    channel.GetFloat("errHalfrate", params.errHalfrate);
    channel.GetIntRange("chunkSize", params.chunkSizeMin, params.chunkSizeMax);
    params.chunkSizeMin = std::clamp(params.chunkSizeMin, kChunkSizeLow, kChunkSizeHigh);
    params.chunkSizeMax = std::clamp(params.chunkSizeMax, kChunkSizeLow, kChunkSizeHigh);
}

}   // namespace

void objTEMPLATE::GetFrameRange(float& minimum, float& maximum) const
{
    if (!anim || anim->sequences.IsEmpty()) {
        minimum = maximum = 0.0f;
        return;
    }
    minimum = kNoFrameMin;
    maximum = kNoFrameMax;
    for (const objANIM_SEQUENCE& s : anim->sequences)
        for (float frame : {s.startFrame, s.endFrame}) {
            minimum = frame < minimum ? frame : minimum;
            maximum = frame > maximum ? frame : maximum;
        }
}

int objTEMPLATE::FoldConstantTracks()
{
    if (!anim)
        return 1;
    float t0 = 0.0f, unused = 0.0f;
    GetFrameRange(t0, unused);
    for (int32_t i = 0; i < anim->tracks.Count(); ++i) {
        objTRACK& track = anim->tracks[i];
        FoldSpline(track.posSpline, t0, &track.pos.x);
        float q[4] = {track.rot.w, track.rot.x, track.rot.y, track.rot.z};
        FoldSpline(track.rotSpline, t0, q);
        track.rot = m3dQUAT{q[0], q[1], q[2], q[3]};
        FoldSpline(track.scaleSpline, t0, &track.scale.x);
        if (track.visSpline && track.visSpline->CollapseIfConstant(kFoldThreshold)) {
            float v = 1.0f;
            if (track.visSpline->GetKeyCount() > 0)
                track.visSpline->Evaluate(t0, &v);
            if (m3dAbs(v - 1.0f) < kVisibleEpsilon) {
                delete track.visSpline;
                track.visSpline = nullptr;
            }
        }
        if (track.posSpline || track.rotSpline || track.scaleSpline)
            continue;
        m3dOBJECT* object = m3dOBJECT::FindByIndex(root, i);
        if (object && !(object->flags & kNoLocalMatrixKinds) && !object->localMatrix)
            object->AllocLocalMatrix();
    }
    return 1;
}

int objTEMPLATE::ResampleTracks()
{
    // Without sequences there are no frames to cover, and resampling to
    // frame 0 alone would throw every key away.
    if (!anim || anim->sequences.IsEmpty())
        return 1;
    float minimum = 0.0f, maximum = 0.0f;
    GetFrameRange(minimum, maximum);
    if (minimum > 0.0f)
        minimum = 0.0f;
    for (objTRACK& track : anim->tracks)
        for (m3dSPL** slot : {&track.posSpline, &track.rotSpline, &track.scaleSpline, &track.visSpline})
            if (!ResampleSpline(*slot, minimum, maximum))
                return 0;
    return 1;
}

int32_t objTEMPLATE::ReduceTrackKeys(float threshold)
{
    if (!anim)
        return 0;
    for (objTRACK& track : anim->tracks)
        for (m3dSPL* spline : {track.posSpline, track.rotSpline, track.visSpline, track.scaleSpline})
            if (spline)
                spline->ReduceKeys(threshold);
    return anim->tracks.Count();
}

int objTEMPLATE::PackTracks(const m3dSPL_PACK_PARAMS& pos, const m3dSPL_PACK_PARAMS& rot,
                            const m3dSPL_PACK_PARAMS& scale, const m3dSPL_PACK_PARAMS& vis)
{
    // The passes' results do not stop the pipeline.
    FoldConstantTracks();
    ResampleTracks();
    FoldConstantTracks();
    if (!anim)
        return 1;
    for (objTRACK& track : anim->tracks) {
        if (track.posSpline)
            track.posSpline->PackSpline(pos);
        if (track.rotSpline)
            track.rotSpline->PackSpline(rot);
        if (track.scaleSpline)
            track.scaleSpline->PackSpline(scale);
        if (track.visSpline)
            track.visSpline->PackSpline(vis);
    }
    return 1;
}

void objTEMPLATE::CompressAnimation()
{
    if (anim)
        for (const objTRACK& track : anim->tracks)
            for (const m3dSPL* spline : {track.posSpline, track.rotSpline, track.scaleSpline})
                if (spline && (spline->GetFlags() & m3dSPL::FLAG_PACKED))
                    return;

    m3dSPL_PACK_PARAMS params[4] = {
        {kScriptFlags, kScriptErrConst, kScriptErrPack, kScriptErrHalfrate},
        {kScriptFlags, kScriptErrConst, kScriptErrPack, kScriptErrHalfrate},
        {kScriptFlags, kScriptErrConst, kScriptErrPack, kScriptErrHalfrate},
        {kScriptFlags, kScriptErrConst, kScriptErrPack, kScriptErrHalfrate},
    };
    for (m3dSPL_PACK_PARAMS& p : params) {
        p.chunkSizeMin = kScriptChunkSize;
        p.chunkSizeMax = kScriptChunkSize;
    }
    if (!script.IsNull()) {
        const psSECTION options = script.GetSectionDef("spl_opt");
        const char* const channels[4] = {"translate", "rotate", "scale", "visibility"};
        if (!options.IsNull())
            for (int c = 0; c < 4; ++c) {
                const psSECTION channel = options.GetSectionDef(channels[c]);
                if (!channel.IsNull())
                    ReadChannel(channel, params[c]);
            }
    }
    PackTracks(params[0], params[1], params[2], params[3]);
    flags |= objTPL_ANIM_READY;
}
