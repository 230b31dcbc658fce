// An entity whose "animMng" names a project kind: the property makes the
// manager over the shared project, and what it plays moves the bones.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/anim/anm_attached_part.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/anim/gm_ext_anim_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/ps/ps_loader.h"
#include "tests/anim/anm_skeleton_fixture.h"
#include "tests/anim/prop_anim_test_support.h"

namespace mng_entity_test {

// Ten float steps and a spline evaluation add small rounding errors, so poses are compared within
// a thousandth rather than for equality.
constexpr float kTol = 1e-3f;
// A sequence of 30 frames lasting 1 s moves by one frame per step, so the step number is also the
// frame number the tests expect.
constexpr float kDt = 1.0f / 30.0f;

const char* const kBones[] = {"root", "spine", "head"};

// Serves class-tree records from memory.
class RECORDS final : public INCLUDE_PREPROCESSOR {
public:
    // The map lookup is case sensitive. The record is stored as "hero" while the entities write
    // "Hero", so the name has to arrive here in lower case. A miss fills m_error, returns false
    // and leaves text as it was.
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        const auto found = texts.find(name);
        if (found == texts.end()) {
            m_error = dsStrFormat("Can't open file %s", name);
            return false;
        }
        text = dsSTRING(found->second.c_str());
        return true;
    }
    std::map<std::string, std::string> texts;
};

// The bone chain root > spine > head, bone i with node index and id i.
m3dOBJECT* MakeBones()
{
    // Holds the bone made in the previous pass, which makes the result a single chain rather than
    // three children of one root.
    m3dOBJECT* parent = nullptr;
    m3dOBJECT* root = nullptr;
    for (int16_t i = 0; i < 3; ++i) {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(kBones[i]);
        o->nodeIndex = i;
        o->nodeId = i;
        o->properties = dsSTRING("export_force_animobj\n");
        // The rest pose puts bone i at y = i. The clip keys the same y, so y stays put during
        // playback while x moves.
        o->AllocLocalMatrix().SetTranslation(0.0f, float(i), 0.0f);
        // Only the first pass has no parent, and that bone is the one returned.
        if (parent)
            m3dOBJECT::LinkToParent(o, parent);
        else
            root = o;
        parent = o;
    }
    return root;
}

// The animation file: one track per bone whose translation x is the frame
// and whose rotation about z is the frame in degrees (frames 0-60);
// "idle" spans frames 0-30, "walk" 30-60, each 1 s.
objTEMPLATE* MakeClip()
{
    // The clip carries its own copy of the bones. The tests build their instance from a second
    // MakeBones() tree, and the names, indices and ids agree because one function makes both.
    auto* tpl = new objTEMPLATE;
    tpl->AdoptRoot(MakeBones());
    tpl->anim = new objTEMPLATE_ANIM;
    // Track i is meant for bone i, so the tracks are pushed in the order in which MakeBones()
    // numbers the bones.
    for (int i = 0; i < 3; ++i) {
        objTRACK& track = tpl->anim->tracks.PushDefault();
        track.posSpline = m3dSplCreate(2, 2);
        // A position key is the frame followed by x, y and z. Between the keys at frames 0 and 60
        // x grows with the frame, so frame 10 gives x = 10, and y stays at i.
        const float p0[4] = {0.0f, 0.0f, float(i), 0.0f};
        const float p1[4] = {60.0f, 60.0f, float(i), 0.0f};
        track.posSpline->SetKeyRaw(0, p0);
        track.posSpline->SetKeyRaw(1, p1);
        track.rotSpline = m3dSplCreate(7, 2);
        const m3dQUAT r0 = anim_test::FrameRotation(0.0f);
        const m3dQUAT r1 = anim_test::FrameRotation(60.0f);
        // A rotation key is the frame followed by the quaternion with w first and negated, then x,
        // y and z. Both keys need the same sign on w, or the turn between them would change.
        const float q0[5] = {0.0f, -r0.w, r0.x, r0.y, r0.z};
        const float q1[5] = {60.0f, -r1.w, r1.x, r1.y, r1.z};
        track.rotSpline->SetKeyRaw(0, q0);
        track.rotSpline->SetKeyRaw(1, q1);
        track.flags = objTRACK_POS | objTRACK_ROT;
    }
    for (const char* name : {"idle", "walk"}) {
        objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
        seq.name = name;
        // The first letter picks the range: "idle" starts at 0 and ends at 30, "walk" starts at 30
        // and ends at 60.
        seq.startFrame = name[0] == 'i' ? 0.0f : 30.0f;
        seq.endFrame = seq.startFrame + 30.0f;
        const float length = 1.0f;
        // memcpy stores the four bytes of the float unchanged, whatever type the slot has. With a
        // length of 1 s the 30 frames play at 30 frames per second.
        std::memcpy(&seq.values[2], &length, 4);
    }
    return tpl;
}

// "hero_clip" has to match the name the clip is adopted under in SetUp(). "idle" comes first in
// the folder and gets index 0, which is the index the tests look for.
const char* const kProject = R"(Classes { hero {
    Sequences { _TYPE_ = "FOLDER"; idle { _TYPE_ = "SEQUENCE"; H { } } walk { _TYPE_ = "SEQUENCE"; H { } } }
    Holdings { H { Templates = ["hero_clip"] } }
} })";

class AnmMngEntity : public anim_test::PropAnimTest {
protected:
    // The base fixture goes first because Derive() and the scene rely on it. The loader is emptied
    // before the clip is adopted, so data left by an earlier test can't answer for "hero_clip".
    void SetUp() override
    {
        PropAnimTest::SetUp();
        animGetDataLoader().Clear();
        // The previous preprocessor is kept because the loader outlives this fixture, and
        // m_records does not.
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        ASSERT_TRUE(gmRegisterExtAnimManager());
        animGetDataLoader().Adopt("hero_clip", MakeClip());
        m_records.texts["hero"] = kProject;
        // The class text only names the project. The manager is made when an object of the class
        // starts, which is why the clip and the record must be in place by then.
        Derive("hero_entity", "entity",
               "properties {\n am { type = \"prop_anim_mng\"; animMng { type = \"PROPS_MNG\"; nameFile = \"Hero\" } "
               "}\n}\n");
    }
    // The manager goes down first, while the records and the clip still exist. The loader gets its
    // old preprocessor back before m_records is destroyed, and the animation data is cleared after
    // the base fixture has finished.
    void TearDown() override
    {
        gmShutdownExtAnimManager();
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        PropAnimTest::TearDown();
        animGetDataLoader().Clear();
    }

    RECORDS m_records;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
};

TEST_F(AnmMngEntity, APropsManagerPlaysItsProjectsSequencesOnTheBones)
{
    objTEMPLATE* tpl = m_scene->AllocTemplate();
    tpl->AdoptRoot(MakeBones());
    tpl->root->CreateGeometry();
    objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
    auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("hero_entity"));
    ASSERT_NE(entity, nullptr);
    // The entity needs its instance before StartObject(), since the manager the property makes is
    // attached to that instance and is fetched from it below.
    entity->SetInstance(instance);
    instance->Show();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));

    auto* manager = dynamic_cast<animPROPS_MNG*>(anmGetBodySet(instance));
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetHolding(), nullptr);
    EXPECT_STREQ(manager->GetHolding()->name.CStr(), "H");
    ASSERT_EQ(manager->GetAnimationCount(), 2);
    auto* prop = dynamic_cast<propANIM_MNG*>(propFindByMask(entity->GetContainer(), propANIM_MNG_DESC::s_classMask));
    ASSERT_NE(prop, nullptr);

    prop->StartAnim("idle", 0.0f, "cycle");
    // Index 0 is "idle", and -1 as the second number means the manager's own project rather than
    // another file.
    EXPECT_EQ(manager->GetPartKey(0), (objBODY_KEY{0, -1}));
    EXPECT_EQ(manager->GetPartLayer(0), dsSTRID("MainLayer"));
    for (int frame = 1; frame <= 10; ++frame) {
        uint32_t out = 0;
        // Update() only advances the time. The bones move when RunPartOperation() writes the pose,
        // so both calls are needed before the matrices are read.
        manager->Update(kDt, 1.0f, 0, out);
        manager->RunPartOperation(objPOSE_ALL);
        // idle: frames 0-30 in 1 s.
        const float expected = 30.0f * kDt * float(frame);
        // The root's track became the root motion (the dictionary's head
        // rule): the root bone stays at rest.
        EXPECT_NEAR(instance->GetObject(0)->GetLocal().m[3][0], 0.0f, kTol) << frame;
        for (int i = 1; i < 3; ++i) {
            const m3dMATR& local = instance->GetObject(i)->GetLocal();
            EXPECT_NEAR(local.m[3][0], expected, kTol) << frame << " " << kBones[i];
            EXPECT_NEAR(local.m[3][1], float(i), kTol) << frame << " " << kBones[i];
            m3dMATR rotation;
            // The same number serves as degrees, since the clip turns one degree per frame.
            // Comparing matrices avoids the sign question of quaternions, where q and -q are the
            // same rotation.
            anim_test::FrameRotation(expected).ToMatrix(rotation);
            EXPECT_NEAR(local.m[0][0], rotation.m[0][0], kTol) << frame << " " << kBones[i];
            EXPECT_NEAR(local.m[0][1], rotation.m[0][1], kTol) << frame << " " << kBones[i];
        }
    }
}

// A part that takes a hosting set and does nothing with it.
class IDLE_PART final : public animATTACHED_PART {
public:
    // With empty bodies the part starts and advances nothing, so a change in the manager's time
    // has to come from someone else.
    void Notify(objINSTANCE*) override {}
    void Update(objINSTANCE*) override {}
    void PlayRequests(objBODY_SET&, std::vector<int32_t>&) override {}
    void AfterEvaluation(objBODY_SET&, std::vector<int32_t>&) override {}
    void SetListenerDistanceSq(float) override {}
    void PauseOn(objBODY_SET&) override {}
    void Resume() override {}
    void OnDetach() override {}
};

// Without a body, the object's "anim" property advances a PROPS_MNG
// manager each frame (its start animation moves the bones); once a part
// takes the set (a body, which advances it itself) the property leaves it.
TEST_F(AnmMngEntity, TheAnimPropertyAdvancesAPropsManagerWithoutABody)
{
    // This class uses the "anim" property, which starts "idle" by itself. The test never calls
    // StartAnim(), so a playing part proves that the property read its start settings.
    Derive("hero_anim", "entity",
           "properties {\n am { type = \"anim\"; isStartAnim = true; isCycleAnim = true; nameStartAnim = \"idle\"\n"
           "  animMng { type = \"PROPS_MNG\"; nameFile = \"Hero\" } }\n}\n");
    objTEMPLATE* tpl = m_scene->AllocTemplate();
    tpl->AdoptRoot(MakeBones());
    tpl->root->CreateGeometry();
    objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
    auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("hero_anim"));
    ASSERT_NE(entity, nullptr);
    entity->SetInstance(instance);
    instance->Show();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
    auto* manager = dynamic_cast<animPROPS_MNG*>(anmGetBodySet(instance));
    ASSERT_NE(manager, nullptr);
    auto* prop = dynamic_cast<propANIM*>(propFindByMask(entity->GetContainer(), propANIM_DESC::s_classMask));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(manager->GetPartKey(0), (objBODY_KEY{0, -1})) << "the start animation";

    // The property's Update() takes no time step, so the step has to be set as the shared frame
    // time before the loop.
    gsFRAME_STATE::SetFrameTime(kDt);
    for (int frame = 1; frame <= 10; ++frame) {
        prop->Update();
        manager->RunPartOperation(objPOSE_ALL);
        const float expected = 30.0f * kDt * float(frame);
        for (int i = 1; i < 3; ++i)
            EXPECT_NEAR(instance->GetObject(i)->GetLocal().m[3][0], expected, kTol) << frame << " " << kBones[i];
    }
    // The part is a local that the manager only points to, so it is taken off again before the
    // test ends.
    IDLE_PART part;
    ASSERT_TRUE(manager->SetAttachedPart(&part));
    const float time = manager->GetPartTime(0);
    prop->Update();
    EXPECT_NEAR(manager->GetPartTime(0), time, 1e-6f) << "the part advances it, not the property";
    manager->SetAttachedPart(nullptr);
    prop->Update();
    // At frame 10 of 30 one more step can't wrap, so a larger time shows that the property
    // advances the manager again.
    EXPECT_GT(manager->GetPartTime(0), time);
}

}   // namespace mng_entity_test
