// The parts of an animation set: building, updating, changes, the
// template's animations, event marks and the state file.
#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// Runs an animation set over a one-object scene and checks what it passes on to its parts and to
// its instance. The fixture builds template, instance and set in that order; its parts count the
// changes they get, keep the last step and return result bits the test chose. Each test drives the
// set by update, change, event mark or state file, then reads the part counters and the instance's
// dirty bits. Those bits add up, so a test clears them with a full instance update before it
// measures.
constexpr uint32_t kPartDirty = objDIRTY_SKELETON | objDIRTY_POSE;

// A part that reports fixed result bits and counts what it receives.
class TEST_PART : public objBODY_PART {
public:
    uint32_t updateResult = 0;
    uint32_t changeResult = 0;
    int32_t refreshes = 0;
    int32_t changes = 0;
    // No test steps by a negative time, so -1 means that no step has arrived.
    float lastDt = -1.0f;
    bool state = false;
    uint8_t stateByte = 0;

    void UpdateStep(const objBODY_STEP& step, uint32_t& out) override
    {
        lastDt = step.dt;
        // The bits are ORed in, so whatever the caller or an earlier part left in out survives.
        out |= updateResult;
    }
    void ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& out) override
    {
        ++changes;
        // The kind number tells the change's class without a cast; a refresh counts in both
        // counters.
        if (change.GetKind() == objBodySetChangeKind<objBODY_REFRESH_CHANGE>())
            ++refreshes;
        out |= changeResult;
    }
    bool HasState() const override { return state; }
    void WriteState(fioFILE& file) const override { file.Write(&stateByte, 1); }
    // A missing byte returns false and leaves stateByte as it was; the set's own ReadState then
    // fails too, as the {1, 1} case below shows.
    bool ReadState(fioFILE& file) override
    {
        int32_t v = 0;
        if (!file.ReadU8(v))
            return false;
        stateByte = uint8_t(v);
        return true;
    }
};

objBODY_PART* MakeTestPart(objINSTANCE*, int32_t, int32_t) { return new TEST_PART(); }

// An instance of a template with the named sequences (frames 0..30).
struct PARTS_FIXTURE {
    objSCENE scene;
    m3dOBJECT* root = m3dOBJECT::Create();
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* instance = nullptr;
    objBODY_SET* set = nullptr;

    // With no names tpl->anim is not allocated, and the set then comes up with a single main layer
    // whatever parts asks for.
    explicit PARTS_FIXTURE(std::initializer_list<const char*> sequences, int32_t parts = 2)
    {
        root->CreateGeometry();
        tpl->root = root;
        if (sequences.size() > 0) {
            tpl->anim = new objTEMPLATE_ANIM;
            for (const char* name : sequences) {
                objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
                seq.name = name;
                seq.endFrame = 30.0f;
                // Marker 0 lies at frame 5 and marker 1 at frame 20. The names carry a leading
                // '&', which the tag lookups leave out: "&step" is found as "step".
                seq.SetMarker(0, 5, "&step");
                seq.SetMarker(1, 20, "&land");
            }
        }
        instance = scene.CreateInstance(tpl, nullptr);
        set = new objBODY_SET(instance);
        anmAttachBodySet(instance, set);
        dsVECTOR<objBODY_PART_FACTORY> factories;
        for (int32_t i = 0; i < parts; ++i)
            factories.Push({dsSTRID(i == 0 ? "MainLayer" : "Upper"), MakeTestPart});
        set->InitFromFactories(factories.Data(), factories.Count());
        // Updating with all bits clears the dirty marks left by building, so Dirty() later shows
        // only what the test itself caused.
        instance->Update(0xFFFFFFFF);
    }
    ~PARTS_FIXTURE()
    {
        // The set is detached while its instance still exists, and the instance goes before the
        // tree it was made from. The template's root is nulled last, because the scene member is
        // destroyed after this body and must not find a pointer to the destroyed tree.
        anmAttachBodySet(instance, nullptr);
        scene.RemoveInstance(instance);
        m3dOBJECT::Destroy(root);
        tpl->root = nullptr;
    }

    // The cast holds only for parts made by MakeTestPart, and i must be below the part count,
    // since GetPart gives null past it.
    TEST_PART& Part(int32_t i) { return *static_cast<TEST_PART*>(set->GetPart(i)); }
    // True only when all the given bits are set; one of two is not enough.
    bool Dirty(uint32_t bits) const { return (instance->GetDirty() & bits) == bits; }
};

TEST(AnmBodyParts, TemplateAnimationsByKeyAndName)
{
    PARTS_FIXTURE f({"idle", "walk"});
    ASSERT_EQ(f.set->GetAnimationCount(), 2);
    EXPECT_EQ(f.set->FindPart({2, -1}), nullptr);   // the animation count
    EXPECT_EQ(f.set->FindPart({-1, -1}), nullptr);
    const m3dANIM_RANGE* first = f.set->FindPart({0, 5});   // the sub-id is not consulted
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name.CStr(), "idle");
    EXPECT_TRUE(first->IsForward());
    EXPECT_EQ(f.set->FindKeyByName("walk"), (objBODY_KEY{1, -1}));
    // Names match by case, and a miss gives the same {-1, -1} as a part that plays nothing.
    EXPECT_EQ(f.set->FindKeyByName("Walk"), (objBODY_KEY{-1, -1}));

    ASSERT_EQ(f.set->GetPartsCount(), 2);
    EXPECT_EQ(f.set->FindPartIndexByLayer(dsSTRID("Upper")), 1);
    EXPECT_EQ(f.set->FindPartByLayer(dsSTRID("Lower")), nullptr);
    EXPECT_EQ(f.set->GetPart(2), nullptr);
    EXPECT_EQ(f.set->GetPartKey(0), (objBODY_KEY{-1, -1}));   // plays nothing
    EXPECT_EQ(f.set->GetPartTime(0), 0.0f);
}

TEST(AnmBodyParts, NoAnimationsGiveOneEmptyMainLayer)
{
    // Three parts are asked for, but without animations the factories are not used and one layer
    // results.
    PARTS_FIXTURE f({}, 3);
    EXPECT_FALSE(f.set->HasAnimations());
    ASSERT_EQ(f.set->GetPartsCount(), 1);
    EXPECT_STREQ(f.set->GetPartLayer(0).GetStr(), "MainLayer");
    objBODY_KEY key;
    f.set->GetPart(0)->FillKey(key);
    EXPECT_EQ(key, (objBODY_KEY{-1, -1}));
    m3dBOX box;
    EXPECT_FALSE(f.set->GetPoseBox(box));
}

TEST(AnmBodyParts, UpdateFlagsDecideTheDirtyMark)
{
    struct CASE {
        uint32_t partResult, flags;
        bool dirty;
    };
    // The value 6 has bits 1 and 2 both set and expects no mark, so clearing wins over setting.
    const CASE cases[] = {
        {objBODY_RESULT_DIRTY, 6, false},   // bit 2 clears what a part reported
        {objBODY_RESULT_DIRTY, 0, true},
        {0, 2, true},   // bit 1 sets it
        {0, 0, false},
    };
    for (const CASE& c : cases) {
        // A new fixture for each case, because a dirty bit set by one would still be there in the
        // next.
        PARTS_FIXTURE f({"idle"});
        f.Part(1).updateResult = c.partResult;
        uint32_t out = 0;
        // Part 0 steps by 0.5 * 2.0 = 1.0 and part 1 by the plain 0.5. The dirty result must show
        // both in out and on the instance.
        f.set->Update(0.5f, 2.0f, c.flags, out);
        EXPECT_EQ((out & objBODY_RESULT_DIRTY) != 0, c.dirty) << c.flags;
        EXPECT_EQ(f.Dirty(kPartDirty), c.dirty) << c.flags;
        EXPECT_FLOAT_EQ(f.Part(0).lastDt, 1.0f);   // part 0 takes the scale
        EXPECT_FLOAT_EQ(f.Part(1).lastDt, 0.5f);
    }
}

TEST(AnmBodyParts, RefreshRequestGetsExactlyOneRefresh)
{
    PARTS_FIXTURE f({"idle"});
    f.Part(0).updateResult = objBODY_RESULT_REFRESH;
    uint32_t out = 0;
    f.set->Update(0.1f, 1.0f, 0, out);
    EXPECT_EQ(f.Part(0).refreshes, 1);
    EXPECT_EQ(f.Part(1).refreshes, 0);
    // Equality, not a bit test: the request stays visible to the caller and the refresh adds no
    // dirty bit.
    EXPECT_EQ(out, objBODY_RESULT_REFRESH);
}

TEST(AnmBodyParts, ChangesReachTheirTargets)
{
    PARTS_FIXTURE f({"idle"});
    // The refresh goes to both parts, and as both return no bits the instance stays unmarked.
    f.set->Apply(objBODY_REFRESH_CHANGE());
    EXPECT_EQ(f.Part(0).changes, 1);
    EXPECT_EQ(f.Part(1).changes, 1);
    EXPECT_FALSE(f.Dirty(objDIRTY_SKELETON));

    struct ONE_CHANGE final : objBODY_SET_CHANGE {
        explicit ONE_CHANGE(int32_t target) : objBODY_SET_CHANGE(target) {}
        uint16_t GetKind() const override { return objBodySetChangeKind<ONE_CHANGE>(); }
    };
    f.Part(1).changeResult = objBODY_RESULT_DIRTY;
    f.set->Apply(ONE_CHANGE(1));
    EXPECT_EQ(f.Part(1).changes, 2);
    EXPECT_EQ(f.Part(0).changes, 1);
    EXPECT_TRUE(f.Dirty(kPartDirty));
    // Part 0 has had one change and part 1 two, so the sum stays 3 if none of these targets
    // reaches a part. Here -1 is not a way to address all parts.
    for (int32_t target : {-1, 2, 99}) {
        f.set->Apply(ONE_CHANGE(target));
        EXPECT_EQ(f.Part(0).changes + f.Part(1).changes, 3) << target;
    }
}

TEST(AnmBodyParts, ChangeKindsAreGivenInOrderOnce)
{
    struct KIND_A final : objBODY_SET_CHANGE {
        KIND_A() : objBODY_SET_CHANGE(-1) {}
        uint16_t GetKind() const override { return objBodySetChangeKind<KIND_A>(); }
    };
    struct KIND_B final : objBODY_SET_CHANGE {
        KIND_B() : objBODY_SET_CHANGE(-1) {}
        uint16_t GetKind() const override { return objBodySetChangeKind<KIND_B>(); }
    };
    // KIND_A must be asked first: numbers are handed out in order of first use. Only the
    // difference is tested, as other change types may have taken numbers earlier in the run.
    const uint16_t a = KIND_A().GetKind();
    const uint16_t b = KIND_B().GetKind();
    EXPECT_EQ(uint16_t(b - a), 1);
    EXPECT_EQ(KIND_A().GetKind(), a);
    EXPECT_EQ(KIND_B().GetKind(), b);
}

TEST(AnmBodyParts, EventMarksKeysBitsAndTags)
{
    PARTS_FIXTURE f({"idle", "walk"});
    objBODY_PLAY_RECORD walk;
    walk.key = {1, -1};
    walk.active = true;
    walk.fromFrame = 2.0f;
    walk.toFrame = 10.0f;
    f.set->MarkRecordEvents(walk);   // passes frame 5, not 20
    // This refers to the set's live marks, so the later MarkEvent and Update calls show through it
    // without fetching it again.
    const objBODY_EVENTS& marks = f.set->GetEventMarks();
    EXPECT_TRUE(marks.IsRaised({1, -1}, 0));
    EXPECT_FALSE(marks.IsRaised({1, -1}, 1));
    EXPECT_FALSE(marks.IsRaised({0, -1}, 0));
    EXPECT_TRUE(marks.HasTag(dsSTRID("step")));
    EXPECT_FALSE(marks.HasTag(dsSTRID("land")));
    EXPECT_TRUE(marks.AnyRaised({1, -1}, 0x3));

    // The keyed list keeps 31 marks; the mask bit is set regardless.
    for (int32_t i = 0; i < 40; ++i) {
        objBODY_PLAY_RECORD keyed;
        // The keys run from {0, 3} to {39, 3} and the first ones fill the list, so {5, 3} is kept
        // and {35, 3} is dropped.
        keyed.key = {i, 3};
        f.set->MarkEvent(keyed, 27);
    }
    f.set->MarkEvent(walk, 4);
    EXPECT_EQ(marks.GetKeyed().Count(), objBODY_MAX_KEYED_MARKS);
    EXPECT_TRUE(marks.IsRaised({1, -1}, 4));
    EXPECT_TRUE(marks.IsRaised({5, 3}, 27));
    EXPECT_FALSE(marks.IsRaised({35, 3}, 27));
    EXPECT_FALSE(marks.AnyRaised({5, 3}, ~0u));   // keyed marks at bit 26 or above only

    // The next update starts clean.
    uint32_t out = 0;
    // Even a step of zero time clears the mask, the keyed list and the tags.
    f.set->Update(0.0f, 1.0f, 0, out);
    EXPECT_FALSE(marks.IsRaised({1, -1}, 0));
    EXPECT_EQ(marks.GetKeyed().Count(), 0);
    EXPECT_EQ(marks.GetTags().Count(), 0);
}

TEST(AnmBodyParts, StateFileRoundTripAndBadIndex)
{
    PARTS_FIXTURE f({"idle"});
    f.Part(1).state = true;
    f.Part(1).stateByte = 7;
    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(0, fioFLAG_WRITE));
    f.set->WriteState(out);
    std::vector<uint8_t> saved(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // One entry, part index 1, then that part's byte 7. Part 0 reports no state and so takes no
    // entry.
    EXPECT_EQ(saved, (std::vector<uint8_t>{1, 1, 7}));
    fioFILE_MEM file;
    file.OpenBuffer(saved.data(), int32_t(saved.size()), fioFLAG_READ);
    // Zeroing the byte and clearing the dirty marks makes sure that both can only come back
    // through ReadState.
    f.Part(1).stateByte = 0;
    f.instance->Update(0xFFFFFFFF);
    EXPECT_TRUE(f.set->ReadState(file));
    EXPECT_EQ(f.Part(1).stateByte, 7);
    // Part 0 had no entry in the file, yet it is refreshed as well.
    EXPECT_EQ(f.Part(0).refreshes, 1);
    EXPECT_EQ(f.Part(1).refreshes, 1);
    EXPECT_TRUE(f.Dirty(objDIRTY_POSE));

    struct CASE {
        std::vector<uint8_t> bytes;
        bool ok;
    };
    const CASE cases[] = {
        {{0}, true},                // n = 0: still refreshed and marked dirty
        {{1, 2, 9}, false},         // index equal to the part count ends the read
        {{2, 1, 5, 7, 3}, false},   // an index past the count after a good entry
        {{1, 1}, false},            // the part's state is missing
        {{}, false},                // no count
    };
    for (CASE c : cases) {
        fioFILE_MEM in;
        in.OpenBuffer(c.bytes.empty() ? nullptr : c.bytes.data(), int32_t(c.bytes.size()), fioFLAG_READ);
        f.instance->Update(0xFFFFFFFF);
        // Refreshes add up over the cases, so each is measured against the count before it.
        const int32_t before = f.Part(0).refreshes;
        EXPECT_EQ(f.set->ReadState(in), c.ok) << c.bytes.size();
        // A failed read refreshes and marks the pose too, since entries before the failure have
        // already changed their parts: {2, 1, 5, 7, 3} gives part 1 the byte 5 before index 7
        // stops it.
        EXPECT_EQ(f.Part(0).refreshes, before + 1);
        EXPECT_TRUE(f.Dirty(objDIRTY_POSE));
    }
}

}   // namespace
