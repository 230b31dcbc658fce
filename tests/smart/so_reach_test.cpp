// A smart object's entries are reached as their "placeChecker" sections
// say: the reach keys are read with the entry's placement, the start point
// is the placement (or the node the section names), and CanReach runs the
// reach test from it.
#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/fsm/smt_reach.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_obj.h"

namespace {

class SmtObjReach : public ::testing::Test {
protected:
    void SetUp() override
    {
        objSetScene(&m_scene);
        m_tpl = m_scene.AllocTemplate();
        auto* root = new m3dOBJECT();
        root->SetName("bench");
        auto* post = new m3dOBJECT();
        post->SetName("post");
        post->AllocLocalMatrix().SetTranslation(5.0f, 0.0f, 0.0f);
        root->AddChild(post);
        m3dOBJECT::Renumber(root, 0);
        m_tpl->root = root;
        objINSTANCE* instance = m_scene.CreateInstance(m_tpl, nullptr);
        ASSERT_NE(instance, nullptr);
        instance->BuildObjectTable(false);
        m3dMATR at;
        at.SetTranslation(10.0f, 0.0f, 0.0f);
        instance->SetMatrix(at);
        m_bench.SetInstance(instance);
        m_user = m_scene.CreateInstance(nullptr, nullptr);
    }
    void TearDown() override
    {
        objSetScene(nullptr);
        m3dOBJECT::DeleteTree(m_tpl->root);
    }

    void PlaceUser(const m3dV& at)
    {
        m3dMATR matrix;
        matrix.SetTranslation(at.x, at.y, at.z);
        m_user->SetMatrix(matrix);
    }

    psLOADER m_loader;
    objSCENE m_scene;
    objTEMPLATE* m_tpl = nullptr;
    entENTITY m_bench;
    objINSTANCE* m_user = nullptr;
};

TEST_F(SmtObjReach, EntriesAreReachedFromTheirPlacementOrTheNodeTheyName)
{
    const smtDESC_REF desc = smtCreateDesc(
        m_loader.ParseText(dsSTRING("action_list { enter = [\n"
                                    "  { name = \"sit\"; placeChecker { pos = [-1, 0, 0]; distReach = 0.5 } },\n"
                                    "  { name = \"lean\"; placeChecker { nameStartPoint = \"#name#/post\" } },\n"
                                    "  { name = \"stand\" } ] }\n"),
                           "p", "", "mem"),
        smtDESC_REF());
    ASSERT_TRUE(desc);
    smtOBJ_SINGLE smt(desc);
    smt.Init(&m_bench, nullptr, dsSTRID("bench_smt"), -1);
    ASSERT_EQ(smt.EntryCount(), 3);
    EXPECT_NEAR(smt.Action(0).reach.distReach, 0.5f, 1e-6f);
    struct CASE {
        const char* entry;
        m3dV user;
        bool reached;
    };
    const CASE cases[] = {
        {"sit", {9.0f, 0.0f, 0.3f}, true},     // within 0.5 of the placement, 1 toward -x
        {"sit", {10.0f, 0.0f, 0.0f}, false},   // the entity itself is a unit away
        {"lean", {15.0f, 0.0f, 0.0f}, true},   // at the node, by default reach
        {"lean", {15.1f, 0.0f, 0.0f}, false},
        {"stand", {10.0f, 0.0f, 0.0f}, true},   // no section: the placement at the entity
        {"stand", {40.0f, 0.0f, 0.0f}, false},
        {"none", {10.0f, 0.0f, 0.0f}, false},   // no such entry
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.entry << " " << c.user.x << " " << c.user.z);
        PlaceUser(c.user);
        EXPECT_EQ(smt.CanReach(smtENTRY_ID{dsSTRID(), dsSTRID(c.entry)}, m_user, nullptr, smtREACH_MODE_PLACE),
                  c.reached);
    }
}

}   // namespace
