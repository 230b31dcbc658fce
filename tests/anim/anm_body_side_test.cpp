// The animation set as its instance's animation side: the parts' pose
// passes and the creation record's animation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/obj/obj_inst_params.h"
#include "tests/anim/anm_set_fixture.h"

namespace {

using anim_test::ANIM_SET_FIXTURE;

// A part that reports its number as the pass's weight and records its passes.
class PASS_PART : public objBODY_PART {
public:
    // One logged pass: the letter of the method called, the weights of its own and the reference
    // context as part numbers, and the flags it was given.
    struct PASS {
        char kind;
        int32_t part;
        int32_t reference;
        uint8_t flags;
        objINSTANCE* instance;
    };
    PASS_PART(int32_t number, std::vector<PASS>& log) : m_number(number), m_log(log) {}

    // The weight only carries the part number here. Small whole numbers are exact in a float, so
    // Log gets them back by a plain cast.
    void ReportPass(animPASS_CONTEXT& context) const override { context.weight = float(m_number); }
    void PosePassAll(objINSTANCE* i, animPASS_CONTEXT& s, const animPASS_CONTEXT& r) override { Log('A', i, s, r); }
    void PosePassSkeleton(objINSTANCE* i, animPASS_CONTEXT& s, const animPASS_CONTEXT& r) override
    {
        Log('S', i, s, r);
    }
    void PosePassOnly(objINSTANCE* i, animPASS_CONTEXT& s, const animPASS_CONTEXT& r) override { Log('P', i, s, r); }

private:
    void Log(char kind, objINSTANCE* i, animPASS_CONTEXT& s, const animPASS_CONTEXT& r)
    {
        m_log.push_back({kind, int32_t(s.weight), int32_t(r.weight), s.flags, i});
    }
    int32_t m_number;
    // Refers to the fixture's log, so passes may run only while that log exists.
    std::vector<PASS_PART::PASS>& m_log;
};

// The factory signature has no room for a log, so the fixture hands it over here.
std::vector<PASS_PART::PASS>* gLog = nullptr;

// Numbers start at 1: the part at index 0 logs 1, the one at index 2 logs 3.
objBODY_PART* MakePassPart(objINSTANCE*, int32_t index, int32_t) { return new PASS_PART(index + 1, *gLog); }

// A set of three pass parts on the fixture's instance.
struct PASS_FIXTURE : ANIM_SET_FIXTURE {
    std::vector<PASS_PART::PASS> log;
    PASS_FIXTURE()
    {
        // Must be set before InitFromFactories, which calls MakePassPart and so dereferences it.
        gLog = &log;
        set = new objBODY_SET(instance);
        anmAttachBodySet(instance, set);
        const objBODY_PART_FACTORY factories[] = {
            {dsSTRID("MainLayer"), MakePassPart}, {dsSTRID("Upper"), MakePassPart}, {dsSTRID("Face"), MakePassPart}};
        set->InitFromFactories(factories, 3);
        // Clears the dirty marks left by building; emptying the log afterwards drops any pass this
        // update ran.
        instance->Update(0xFFFFFFFF);
        log.clear();
    }
    ~PASS_FIXTURE() { gLog = nullptr; }
};

TEST(AnmBodySide, PosePassesByModeOverThePartsWithTheFirstAsReference)
{
    struct CASE {
        int32_t mode;
        uint32_t flags;
        char kind;
        int32_t parts;
        uint8_t passFlags;
    };
    const CASE cases[] = {
        {objPOSE_ALL, 0, 'A', 3, 0},
        {objPOSE_SKELETON, 0, 'S', 3, 0},
        {objPOSE_ONLY, 0, 'P', 3, 0},
        {7, 0, 'A', 3, 0},   // any other mode runs the first pass
        {objPOSE_ONLY, objINST_LOD_ANIM_BLEND_OFF, 'P', 1, 0},
        {objPOSE_ALL, objINST_LOD_ANIM_THIN, 'A', 3, animPASS_THINNED},
    };
    for (const CASE& c : cases) {
        // Flags and log entries would carry over from case to case, so each gets its own fixture.
        PASS_FIXTURE f;
        f.instance->SetFlagsOn(c.flags);
        f.set->RunPartOperation(c.mode);
        // Stops the test on a wrong count, as the loop below indexes the log up to c.parts.
        ASSERT_EQ(int32_t(f.log.size()), c.parts) << c.mode << " " << c.flags;
        for (int32_t i = 0; i < c.parts; ++i) {
            EXPECT_EQ(f.log[i].kind, c.kind);
            EXPECT_EQ(f.log[i].part, i + 1);   // each part with its own report, in order
            // The reference is part 1's context for every pass, part 1's own included.
            EXPECT_EQ(f.log[i].reference, 1);
            EXPECT_EQ(f.log[i].flags, c.passFlags);
            EXPECT_EQ(f.log[i].instance, f.instance);
        }
    }
    // Without parts nothing runs.
    objBODY_SET empty;
    // This set has neither instance nor parts; returning at all is the check.
    empty.RunPartOperation(objPOSE_ALL);
}

TEST(AnmBodySide, TheInstancesDeferredUpdateRunsThePasses)
{
    PASS_FIXTURE f;
    // Both bits are set but only the pose is updated, which runs the full pass on the three parts.
    // The skeleton bit alone then runs the skeleton pass, giving AAA followed by SSS.
    f.instance->SetDirty(objDIRTY_POSE | objDIRTY_SKELETON);
    f.instance->Update(objDIRTY_POSE);
    f.instance->SetDirty(objDIRTY_SKELETON);
    f.instance->Update(objDIRTY_SKELETON);
    std::string kinds;
    for (const PASS_PART::PASS& pass : f.log)
        kinds += pass.kind;
    EXPECT_EQ(kinds, "AAASSS");
}

TEST(AnmBodySide, TheCreationRecordPlaysItsAnimationAgain)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    // In these calls "part" is an animation index: GetPartCount counts animations, unlike
    // GetPartsCount, which counts layers.
    EXPECT_EQ(set.GetPartCount(), 3);   // the template's animations

    int32_t part = 0;
    float time = 0.0f;
    bool loops = false;
    EXPECT_FALSE(set.GetCurrentPart(part, time, loops));   // plays nothing

    struct CASE {
        int32_t part;
        float time;
        bool loops;
        bool plays;
        float expected;
    };
    // Times are clamped to the animation: 4.0 becomes its length 1.0, while -1.0 and NaN become 0.
    // An index outside 0 to 2 is refused.
    const CASE cases[] = {
        {1, 0.5f, true, true, 0.5f},   {2, 0.25f, false, true, 0.25f},
        {0, 4.0f, false, true, 1.0f},   // kept within the length
        {0, -1.0f, true, true, 0.0f},  {0, std::nanf(""), true, true, 0.0f},
        {3, 0.5f, true, false, 0.0f},   // the animation count
        {-1, 0.5f, true, false, 0.0f},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(set.SelectPart(c.part, c.time, c.loops), c.plays) << c.part;
        // After a refusal the current animation is not looked at.
        if (!c.plays)
            continue;
        ASSERT_TRUE(set.GetCurrentPart(part, time, loops));
        EXPECT_EQ(part, c.part);
        EXPECT_FLOAT_EQ(time, c.expected);
        EXPECT_EQ(loops, c.loops);
    }

    // The record of one instance starts the same animation on another.
    ASSERT_TRUE(set.SelectPart(1, 0.5f, true));
    objINST_PARAMS record;
    f.instance->CaptureCreateParams(record);
    EXPECT_EQ(record.bodyPart, 1);
    // Shares the first fixture's scene. Being declared later, g is destroyed first, while that
    // scene still exists.
    ANIM_SET_FIXTURE g({"idle", "walk", "open"}, &f.scene);
    objBODY_SET& other = g.Build();
    // The record carries index, time and looping, so the other set must report 1, 0.5 and true
    // without a SelectPart call here.
    g.instance->ApplyBodyPart(record);
    ASSERT_TRUE(other.GetCurrentPart(part, time, loops));
    EXPECT_EQ(part, 1);
    EXPECT_FLOAT_EQ(time, 0.5f);
    EXPECT_TRUE(loops);
}

}   // namespace
