// The screen kinds' shared operations: no render flags (the ambient-occlusion
// pass draws in the main block), no extra flags, the quad's streams, the
// draw loop's constants the same as the driver's, and no material
// constants.
#include <gtest/gtest.h>

#include <string>

#include "engine/pass/vid_pass_distort_postproc.h"
#include "engine/pass/vid_pass_dof.h"
#include "engine/pass/vid_pass_edge_aa.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/pass/vid_pass_motion_blur.h"
#include "engine/pass/vid_pass_radial_blur.h"
#include "engine/pass/vid_pass_scope_effects.h"
#include "engine/pass/vid_pass_sm_mask.h"
#include "engine/pass/vid_pass_ssao.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_recording_interface.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_textures.h"

namespace {

// What a recorder was sent, one row a write, reset and bind.
std::string Sent(const tvxtest::RECORDING_INTERFACE& recorder)
{
    // A write to stage 1 from register 20 of 1 and 0 becomes "write 1:20 1.000000 0.000000". The
    // rows are grouped by kind, so two recorders compare by the order within the writes, resets
    // and binds but not by how these were mixed. to_string keeps six decimals, so smaller
    // differences in a value don't show.
    std::string rows;
    for (const tvxtest::RECORDING_INTERFACE::WRITE& w : recorder.writes) {
        rows += "write " + std::to_string(w.stage) + ":" + std::to_string(w.first);
        for (float v : w.values)
            rows += " " + std::to_string(v);
        rows += "\n";
    }
    for (uint32_t sampler : recorder.resets)
        rows += "reset " + std::to_string(sampler) + "\n";
    for (const tvxtest::RECORDING_INTERFACE::BIND& b : recorder.binds)
        rows += "bind " + std::to_string(b.sampler) + ":" + b.texture + "/" + std::to_string(b.flags) + "\n";
    return rows;
}

struct PassScreenKind : tvxtest::PassTextures {};

TEST_F(PassScreenKind, TheQuadsShareFlagsStreamsAndConstantSteps)
{
    // The streams are those of a record as CreateParams leaves it. Ambient occlusion is the one
    // row with a render flag, and the scope pass the one that asks for the second texture
    // coordinates.
    const struct {
        vidPASS* (*get)();
        uint8_t renderFlags;
        const char* streams;   // of the made record
    } cases[] = {
        {vidGetPassDistortPost, 0, "00000001 00000010"}, {vidGetPassDof, 0, "00000001 00000010"},
        {vidGetPassEdgeAa, 0, "00000001 00000010"},      {vidGetPassHdr, 0, "00000000 00000010"},
        {vidGetPassLightBuffer, 0, "00000001 00000010"}, {vidGetPassMotionBlur, 0, "00000001 00000010"},
        {vidGetPassRadialBlur, 0, "00000001 00000010"},  {vidGetPassScope, 0, "00000001 00000030"},
        {vidGetPassSmMask, 0, "00000000 00000010"},      {vidGetPassSsao, 1, "00000000 00000010"},
    };
    for (const auto& c : cases) {
        const vidPASS& pass = *c.get();
        SCOPED_TRACE(pass.GetName());
        // The record's type is known to its pass alone, so it stays a void pointer here and must
        // go back to the same pass's DestroyParams at the end of the loop.
        void* record = pass.CreateParams();
        ASSERT_NE(record, nullptr);
        const vidPASS_OBJ object;
        // Starts with every bit set, so a pass that left the output unwritten would fail the
        // comparison with 0 or 1. The same is done before GetExtraFlags.
        uint8_t flags = 0xff;
        pass.GetRenderFlags(flags, object, record);
        EXPECT_EQ(flags, c.renderFlags);
        for (uint8_t variant : {0, 1}) {
            vidRENDER_BLOCK block;
            block.variant = variant;
            flags = 0xff;
            pass.GetExtraFlags(flags, block, object, 0, vidPASS_PLATFORM{}, record);
            EXPECT_EQ(flags, 0);
        }
        vidSTREAM_MASK streams;
        pass.GetStreamMask(streams, vidRENDER_BLOCK{}, object, vidPASS_PLATFORM{}, record);
        EXPECT_EQ(tvxtest::StreamWords(streams), c.streams);

        // Two separate recorders take the same record, block and object, one through the driver's
        // call and one through the draw loop's, so the texts differ if either path sends something
        // else.
        tvxtest::RECORDING_INTERFACE driverDraw;
        tvxtest::RECORDING_INTERFACE loopDraw;
        pass.SetConstants(driverDraw, nullptr, vidSHADER_KEY{}, vidRENDER_BLOCK{}, object, 0, record);
        pass.SetInstanceConstants(loopDraw, nullptr, vidSHADER_KEY{}, vidRENDER_BLOCK{}, object, 0, record);
        EXPECT_EQ(Sent(loopDraw), Sent(driverDraw));
        tvxtest::RECORDING_INTERFACE material;
        pass.SetMaterialConstants(material, vidSHADER_KEY{}, vidBLOCK_MAIN, 0, record);
        // An empty text means no write, no reset and no bind at all.
        EXPECT_EQ(Sent(material), "");
        pass.DestroyParams(record);
    }
}

}   // namespace
