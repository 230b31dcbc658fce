// vidPASS_FILL: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using FILL_OPS = vidPASS_RECORD_OPS<vidPASS_FILL_PARAMS>;

// Moves fill records between memory and parameter sections, and creates, copies, compares and
// destroys them. ReadParams and WriteParams go through the fields in the same order with the same
// name tables, so a new field or name must be added to both, and to CompareParams. Create, copy
// and destroy are left to FILL_OPS, typed on the record. The name tables are positional: the index
// of a name is the number stored in the record.
constexpr const char* kFillJobNames[vidFILL_JOB_COUNT] = {"gamma",
                                                          "gamma_bicubic0",
                                                          "gamma_bicubic1",
                                                          "msaa_resolve",
                                                          "msaa_remap",
                                                          "msaa_resolve_and_remap",
                                                          "depth_downsample",
                                                          "fill",
                                                          "fill_max_z",
                                                          "fill_conv_z",
                                                          "restore_high_z"};
constexpr const char* kFillResolveNames[] = {"one_x", "two_x", "four_x"};
// Shared by the resolve flags and the downsample flags, so a change here affects both fields.
constexpr const char* kFillDepthNames[] = {"min_depth", "max_depth"};
// Indexed together with the record's tex array, so the order must match the vidFILL_TEX enum:
// index 6 is both "texGamma" and vidFILL_TEX_GAMMA.
constexpr const char* kFillTextureKeys[vidFILL_TEX_COUNT] = {"texColor",  "texColor1", "texDepth", "texDepth1",
                                                             "texDepth2", "texDepth3", "texGamma", "texBicubicLookup"};

// Has no null check, unlike the key's FillKeyRecord; callers test the pointer first.
const vidPASS_FILL_PARAMS& FillRecord(const void* record) { return *static_cast<const vidPASS_FILL_PARAMS*>(record); }

}   // namespace

void* vidPASS_FILL::CreateParams() const { return FILL_OPS::Create(); }

// Works in place without rollback: a failure leaves the earlier fields changed and the later ones
// as they were. A bad "pass" stops before any other field is read.
bool vidPASS_FILL::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_FILL_PARAMS& p = *static_cast<vidPASS_FILL_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.fill");
    if (!r.Enum("pass", kFillJobNames, vidFILL_JOB_COUNT, p.pass))
        return false;
    r.Bool("writeColor", p.writeColor, false);
    // The result is not checked, so a missing colour does not fail the read. Text components are
    // divided by 255: 51 is stored as 0.2.
    r.Colour("colorConst", p.colorConst);
    r.Bool("writeDepth", p.writeDepth, false);
    if (!r.Enum("xenonMSAAResolveType", kFillResolveNames, 3, p.xenonMSAAResolveType) ||
        !r.Enum("xenonMSAAResolveFlags", kFillDepthNames, 2, p.xenonMSAAResolveFlags) ||
        !r.Enum("depthDownsampleFlags", kFillDepthNames, 2, p.depthDownsampleFlags))
        return false;
    r.Bool("depthDownsampleNormals", p.depthDownsampleNormals, false);
    // All eight keys are required, even those the chosen job never binds. If "texDepth" (index 2)
    // is missing, tex[0] and tex[1] are already replaced and the rest keep their old references.
    for (int32_t i = 0; i < vidFILL_TEX_COUNT; ++i)
        if (!r.Texture(kFillTextureKeys[i], p.tex[i]))
            return false;
    return true;
}

bool vidPASS_FILL::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_FILL_PARAMS& p = FillRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("pass", kFillJobNames, vidFILL_JOB_COUNT, p.pass);
    // Each &= still makes its call after an earlier failure, so one bad field does not stop the
    // others from being written. Flags are reduced to true or false on the way out.
    ok &= w.Bool("writeColor", p.writeColor != 0);
    ok &= w.Colour("colorConst", p.colorConst);
    ok &= w.Bool("writeDepth", p.writeDepth != 0);
    ok &= w.Enum("xenonMSAAResolveType", kFillResolveNames, 3, p.xenonMSAAResolveType);
    ok &= w.Enum("xenonMSAAResolveFlags", kFillDepthNames, 2, p.xenonMSAAResolveFlags);
    ok &= w.Enum("depthDownsampleFlags", kFillDepthNames, 2, p.depthDownsampleFlags);
    ok &= w.Bool("depthDownsampleNormals", p.depthDownsampleNormals != 0);
    // Null references go through the writer too, since the reader insists on every texture key.
    for (int32_t i = 0; i < vidFILL_TEX_COUNT; ++i)
        ok &= w.Texture(kFillTextureKeys[i], p.tex[i]);
    return ok;
}

void vidPASS_FILL::CopyParams(void* destination, const void* source) const { FILL_OPS::Copy(destination, source); }

// The colour alone has a tolerance, so equality does not chain: a may match b and b match c while
// a and c differ. The other fields must match exactly.
int32_t vidPASS_FILL::CompareParams(const void* a, const void* b) const
{
    return FILL_OPS::Compare(a, b, [](const vidPASS_FILL_PARAMS& x, const vidPASS_FILL_PARAMS& y) {
        if (x.pass != y.pass || x.writeColor != y.writeColor || x.writeDepth != y.writeDepth ||
            x.xenonMSAAResolveType != y.xenonMSAAResolveType || x.xenonMSAAResolveFlags != y.xenonMSAAResolveFlags ||
            x.depthDownsampleFlags != y.depthDownsampleFlags || x.depthDownsampleNormals != y.depthDownsampleNormals ||
            !vidNearlyEqual4(x.colorConst, y.colorConst, vidCOLOUR_TOLERANCE))
            return false;
        // Compares the texture pointers, not their contents, and includes the slots that are never
        // bound.
        for (int32_t i = 0; i < vidFILL_TEX_COUNT; ++i)
            if (x.tex[i].Get() != y.tex[i].Get())
                return false;
        return true;
    });
}

void vidPASS_FILL::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    // Appends in slot order and skips null references. A texture held in two slots is appended
    // twice.
    for (const txmTEXTURE_REF& texture : FillRecord(record).tex)
        if (texture)
            collector.Append(texture.Get());
}

void vidPASS_FILL::DestroyParams(void* record) const { FILL_OPS::Destroy(record); }
