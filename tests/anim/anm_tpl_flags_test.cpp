// The template parameter schema: its positions, the derived parameters of
// its finish, and its id and enumeration handlers.
#include "engine/anim/anm_tpl_flags.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_track.h"

namespace {

// A sequence of `span` frames played in `seconds`, whose clip's root moves
// `distance` along x over frames 0-30.
struct SCHEMA_SEQUENCE {
    objTEMPLATE_ANIM clip;
    m3dANIM_RANGE range;

    // The range points at the clip inside the same object, so a copy would still refer to its
    // source's clip; the tests build this as a local and leave it in place.
    SCHEMA_SEQUENCE(float span, float seconds, float distance = 0.0f)
    {
        // A raw key is the frame followed by x, y and z, so the root goes from the origin at frame
        // 0 to `distance` on x at frame 30, whatever `span` is.
        clip.rootMotion.posSpline = m3dSplCreate(2, 2);
        const float k0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float k1[4] = {30.0f, distance, 0.0f, 0.0f};
        clip.rootMotion.posSpline->SetKeyRaw(0, k0);
        clip.rootMotion.posSpline->SetKeyRaw(1, k1);
        clip.rootMotion.flags = objTRACK_POS;
        range.clip = &clip;
        range.endFrame = 30.0f;
        range.frameLength = span;
        range.duration = seconds;
        range.UpdateDirection();
    }
};

// The record keeps the pointer it is given, so the sequence must outlive it. Its registry is the
// same shared schema that the tests hold as `s`.
animSEQ_PROPS Record(m3dANIM_RANGE* sequence)
{
    animSEQ_PROPS record;
    record.sequence = sequence;
    record.registry = &animTPL_FLAGS::Get();
    return record;
}

}   // namespace

TEST(AnmTplFlags, ThePositionsOfTheBuiltSchema)
{
    const animTPL_FLAGS& s = animTPL_FLAGS::Get();
    ASSERT_EQ(s.boolNames.Count(), 24);
    ASSERT_EQ(s.floatNames.Count(), 6);
    ASSERT_EQ(s.stringNames.Count(), 4);
    ASSERT_EQ(s.enums.Count(), 6);
    struct CASE {
        const dsVECTOR<dsSTRING>& list;
        int32_t index;
        int32_t position;
        const char* name;
    } cases[] = {
        {s.boolNames, s.useCameraLoc, 0, "USE_CAMERA_LOC"},
        {s.boolNames, s.wpnChannelAnim, 16, "WPN_CHANNEL_ANIM"},
        {s.boolNames, s.onOffProcAnim, 17, "ON_OFF_PROC_ANIM"},
        {s.boolNames, s.rootMove, 19, "ROOT_MOVE"},
        {s.boolNames, s.selfDestroyer, 21, "SELF_DESTROYER"},
        {s.boolNames, s.isFake, 22, "IS_FAKE"},
        {s.boolNames, s.isFakeSet, 23, "IS_FAKE_SET"},
        {s.floatNames, s.playRate, 0, "PLAY_RATE"},
        {s.floatNames, s.linearDist, 4, "LINEAR_DIST"},
        {s.floatNames, s.timeLen, 5, "TIME_LEN"},
        {s.stringNames, s.layerId, 0, "LAYER_ID"},
        {s.stringNames, s.layerIdCopy, 0, "LAYER_ID"},
        {s.stringNames, s.procAnimSet, 1, "PROC_ANIM_SET"},
        {s.stringNames, s.shakePreset, 3, "SHAKE_PRESET"},
    };
    // The index and the name list are both checked against one expected position, so moving a name
    // without its index, or the reverse, fails here. LAYER_ID comes twice because two members
    // share position 0.
    for (const CASE& c : cases) {
        EXPECT_EQ(c.index, c.position) << c.name;
        EXPECT_EQ(std::string(c.list[c.position].CStr()), c.name);
    }
    EXPECT_EQ(std::string(s.enums[1].name.CStr()), "MOTION");
    // Entry 0 is the position of the enumeration itself, here enums[1]. The value entries checked
    // below are shifted by one: motion[3] is value 2 and direction[9] is value 8.
    EXPECT_EQ(s.motion[0], 1);
    EXPECT_EQ(s.motion[3], 2) << "LOOP";
    EXPECT_EQ(s.direction[9], 8) << "AIM_PIVOT";
    EXPECT_EQ(s.itrcType[6], 5) << "INHERIT_SPEED";
    EXPECT_EQ(s.enums[2].values.Count(), 9);
    EXPECT_EQ(s.enums[5].values.Count(), 8);
    EXPECT_EQ(&animTPL_FLAGS::Get(), &s) << "built once";
}

TEST(AnmTplFlags, FinishDerivesLengthFakeAndDistance)
{
    const animTPL_FLAGS& s = animTPL_FLAGS::Get();
    struct CASE {
        float span;
        float seconds;
        float distance;
        bool fake;
        float linearDist;
    } cases[] = {
        {2.0f, 0.05f, 0.0f, true, 0.0f},  {3.0f, 0.05f, 0.0f, false, 0.0f},
        {2.0f, 0.1f, 0.0f, false, 0.0f},  {30.0f, 1.0f, 0.9f, false, 0.0f},     // under 1.0: no displacement
        {30.0f, 1.0f, 4.0f, false, 4.0f}, {30.0f, 0.005f, 4.0f, false, 0.0f},   // too short
    };
    // The cases sit on both sides of the limits: 2 frames in 0.05 s is a fake, but 3 frames or 0.1
    // s is not. A path of 4 units gives 4 over 1 s and 0 over 0.005 s.
    for (const CASE& c : cases) {
        SCHEMA_SEQUENCE seq(c.span, c.seconds, c.distance);
        animSEQ_PROPS record = Record(&seq.range);
        s.Finish(record);
        EXPECT_EQ(record.values.GetBool(s.isFake), c.fake) << c.span << " " << c.seconds;
        // Set even where isFake comes out false, so a derived false can be told from a value
        // nobody derived.
        EXPECT_TRUE(record.values.GetBool(s.isFakeSet));
        EXPECT_FLOAT_EQ(record.values.GetFloat(s.timeLen), c.seconds);
        EXPECT_NEAR(record.values.GetFloat(s.linearDist), c.linearDist, 1e-5f) << c.distance << " " << c.seconds;
    }
    // The record's flags reach the sequence's bits.
    SCHEMA_SEQUENCE seq(30.0f, 1.0f);
    animSEQ_PROPS record = Record(&seq.range);
    s.OnBool("TERMINAL", true, record);
    // With the bit cleared by hand, the check below sees what Finish does, whatever OnBool has
    // already done to the sequence.
    seq.range.flags &= ~animSEQ_TERMINAL;
    s.Finish(record);
    EXPECT_NE(seq.range.flags & animSEQ_TERMINAL, 0u);
}

TEST(AnmTplFlags, IdsAndEnumerations)
{
    const animTPL_FLAGS& s = animTPL_FLAGS::Get();
    SCHEMA_SEQUENCE seq(30.0f, 1.0f, 6.0f);
    animSEQ_PROPS record = Record(&seq.range);
    // The word for "no id" depends on the parameter: UNDEFINED gives an invalid id in
    // CAMERA_PRESET but is kept as a plain name in SHAKE_PRESET, while PROC_ANIM_SET uses
    // _BY_STATE_.
    s.OnString("CAMERA_PRESET", "UNDEFINED", record);
    EXPECT_FALSE(record.values.GetStrId(s.cameraPreset).IsValid());
    s.OnString("SHAKE_PRESET", "UNDEFINED", record);
    EXPECT_EQ(std::string(record.values.GetStrId(s.shakePreset).GetStr()), "UNDEFINED");
    s.OnString("PROC_ANIM_SET", "_BY_STATE_", record);
    EXPECT_FALSE(record.values.GetStrId(s.procAnimSet).IsValid());
    s.OnString("PROC_ANIM_SET", "aim", record);
    EXPECT_EQ(std::string(record.values.GetStrId(s.procAnimSet).GetStr()), "aim");

    s.OnEnum("MOTION", "START", record);
    EXPECT_EQ(record.values.GetByte(s.motion[0]), 1);
    EXPECT_EQ(record.values.GetFloat(s.linearSpeed), 0.0f) << "START sets no speed";
    // LOOP derives the speed inside the handler, without a call to Finish, from the sequence the
    // record points at.
    s.OnEnum("MOTION", "LOOP", record);
    EXPECT_EQ(record.values.GetByte(s.motion[0]), 2);
    EXPECT_NEAR(record.values.GetFloat(s.linearSpeed), 6.0f, 1e-5f) << "6 over 1 s";
    s.OnEnum("MOTION", "SIDEWAYS", record);
    EXPECT_EQ(record.values.GetByte(s.motion[0]), 255) << "not a member";

    s.OnEnum("CYCLING", "REPLAY_CYCLIC", record);
    EXPECT_NE(seq.range.flags & animSEQ_REPLAY_CYCLIC, 0u);
    // An unknown word changes no cycling bit, unlike MOTION, which overwrites its value with 255.
    s.OnEnum("CYCLING", "SOMETIMES", record);
    EXPECT_NE(seq.range.flags & animSEQ_REPLAY_CYCLIC, 0u) << "left set";
    EXPECT_EQ(seq.range.flags & (animSEQ_CYCLIC | animSEQ_NON_CYCLIC), 0u);
}
