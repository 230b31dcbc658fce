// vidPASS_MOTION_BLUR: the define table, the record's slots and the shader
// key of a motion-blur step.
#include "engine/pass/vid_pass_motion_blur.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_driver_interface.h"

namespace {

using MOTION_BLUR_OPS = vidPASS_RECORD_OPS<vidPASS_MOTION_BLUR_PARAMS>;

// The position of a name is the value stored in the record's pass field: "lowres_blur" is 1,
// vidMOTION_BLUR_LOWRES_BLUR. Reordering the names without the enum would make existing record
// files select the other step.
constexpr const char* kMotionBlurPassNames[vidMOTION_BLUR_SUB_PASS_COUNT] = {"lowres_prepare", "lowres_blur"};

// The streams of the blur step's quad, which the pipeline builds in its own
// vertex layout.
constexpr uint32_t kMotionBlurQuadStreams = 0xC030;
constexpr uint32_t kMotionBlurScreenStreams = 0x10;

// Nothing here is loaded or bound by the pass: the scene pipeline loads the
// camera's motion values and binds the step's images.
const vidPASS_ABI_CONSTANT kMotionBlurConstants[] = {{vidDEFINE_PIXEL, 40, 3, "camera_motion"}};
const vidPASS_ABI_SAMPLER kMotionBlurSamplers[] = {{3, "source"}, {4, "buffer"}};
// The counts 1 and 2 are written by hand and must follow the lengths of the two arrays above.
const vidPASS_ABI kMotionBlurAbi = {kMotionBlurConstants, 1, kMotionBlurSamplers, 2};

// The cast is unchecked and the result is a reference, so callers test for null first and pass
// only records of this pass's own type.
const vidPASS_MOTION_BLUR_PARAMS& MotionBlurRecord(const void* record)
{
    return *static_cast<const vidPASS_MOTION_BLUR_PARAMS*>(record);
}

}   // namespace

vidPASS_MOTION_BLUR::vidPASS_MOTION_BLUR()
    : vidPASS_SCREEN_KIND(vidPASS_INDEX_MOTION_BLUR, kMotionBlurAbi, vidSCREEN_QUAD::POSITIONS_TEXCOORDS)
{
    RegisterOwnDefine(vidMOTION_BLUR_DEF_LOWRES_PREPARE, "MOTION_BLUR_PASS_LOWRES_PREPARE", vidDEFINE_PIXEL);
    // The one define here registered for both stages: the blur step has a vertex layout of its
    // own, while the other two defines change the pixel shader alone.
    RegisterOwnDefine(vidMOTION_BLUR_DEF_LOWRES_BLUR, "MOTION_BLUR_PASS_LOWRES_BLUR",
                      vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    RegisterOwnDefine(vidMOTION_BLUR_DEF_VISUALISE, "MOTION_BLUR_VISUALISE", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassMotionBlur()
{
    // The language builds a function's static object once even when several threads make the first
    // call together, so callers need no lock.
    static vidPASS_MOTION_BLUR pass;
    return &pass;
}

void vidPASS_MOTION_BLUR::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                        const vidPASS_PLATFORM&, const void* record) const
{
    // A null record counts as not blurring and gets the screen quad's streams.
    const bool blur = record && MotionBlurRecord(record).pass == vidMOTION_BLUR_LOWRES_BLUR;
    streams.words[0] = 0x1;
    streams.words[1] = blur ? kMotionBlurQuadStreams : kMotionBlurScreenStreams;
}

void vidPASS_MOTION_BLUR::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                         const void* record, uint8_t renderFlags) const
{
    // The stream mask is filled first because ApplyCommonRules below takes it as an argument.
    GetStreamMask(streams, block, object, platform, record);
    SetScreenStates(state);
    // Set after SetScreenStates, so that gamma writes are off whatever that call leaves in the
    // state.
    state.gammaWrite = 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Without a record the key keeps what the common rules gave it and names neither step.
    if (!record)
        return;
    const vidPASS_MOTION_BLUR_PARAMS& p = MotionBlurRecord(record);
    if (p.pass == vidMOTION_BLUR_LOWRES_PREPARE) {
        key.Set(vidMOTION_BLUR_DEF_LOWRES_PREPARE);
    } else if (p.pass == vidMOTION_BLUR_LOWRES_BLUR) {
        key.Set(vidMOTION_BLUR_DEF_LOWRES_BLUR);
        // The debug define is set only together with the blur define. A prepare record with
        // visualise set gets the same key as one without it, so no extra variant arises.
        if (p.visualise)
            key.Set(vidMOTION_BLUR_DEF_VISUALISE);
    }
}

void vidPASS_MOTION_BLUR::SetConstants(vidDRIVER_INTERFACE&, const m3dOBJECT*, const vidSHADER_KEY&,
                                       const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                       const void*) const
{
}

void* vidPASS_MOTION_BLUR::CreateParams() const { return MOTION_BLUR_OPS::Create(); }

bool vidPASS_MOTION_BLUR::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_MOTION_BLUR_PARAMS& p = *static_cast<vidPASS_MOTION_BLUR_PARAMS*>(record);
    // The reader gets no override text, so the overrides handed to this method have no effect and
    // both values come from the section alone.
    vidPASS_READER r(section, nullptr, "vid.sdr.motion_blur");
    // Enum writes its output only once it has found the text, which is why a section without
    // "pass" leaves the record as it was.
    if (!r.Enum("pass", kMotionBlurPassNames, vidMOTION_BLUR_SUB_PASS_COUNT, p.pass))
        return false;
    r.Bool("visualise", p.visualise, false);
    return true;
}

bool vidPASS_MOTION_BLUR::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_MOTION_BLUR_PARAMS& p = MotionBlurRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("pass", kMotionBlurPassNames, vidMOTION_BLUR_SUB_PASS_COUNT, p.pass);
    // The &= evaluates its right side even when ok is already false, so "visualise" is written
    // after a failed "pass" too.
    ok &= w.Bool("visualise", p.visualise != 0);
    return ok;
}

void vidPASS_MOTION_BLUR::CopyParams(void* destination, const void* source) const
{
    MOTION_BLUR_OPS::Copy(destination, source);
}

int32_t vidPASS_MOTION_BLUR::CompareParams(const void* a, const void* b) const
{
    // Equality is spelled out field by field. A field added to the record has to be added here as
    // well, or two records that differ in it alone would count as equal.
    return MOTION_BLUR_OPS::Compare(a, b, [](const vidPASS_MOTION_BLUR_PARAMS& x, const vidPASS_MOTION_BLUR_PARAMS& y) {
        return x.pass == y.pass && x.visualise == y.visualise;
    });
}

void vidPASS_MOTION_BLUR::CollectResources(vidRESOURCE_COLLECTOR&, const void*) const {}

void vidPASS_MOTION_BLUR::DestroyParams(void* record) const { MOTION_BLUR_OPS::Destroy(record); }
