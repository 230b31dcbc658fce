// The gibs: a record's chance of 100 always spawns and of 0 never does;
// exploding twice spawns each gib class once, and again after "ResetBody";
// the gib is named after the owner and made where its object is; the throw
// is held to 15 and its spin to 2 pi in the same direction; the gibbing
// list reads as an array or a section, tear-off entries copy their parent.
#include "engine/world/ws_gibs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class WsGibs : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(wsRegisterGibs());
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_piece_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_piece_tpl", "", psSECTION(), model);
        Derive("t_piece", "entity", "nameTpl = \"t_piece_tpl\"\n");
        Derive("t_piece_b", "entity", "nameTpl = \"t_piece_tpl\"\n");
    }
    void TearDown() override
    {
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }
    // A started body of a class with the gibs keys, its model a root with
    // the objects "arm" and "leg".
    entENTITY* Body(const std::string& gibsKeys, const char* name = "body")
    {
        const std::string cls = "t_body_" + std::to_string(m_classes++);
        Derive(cls.c_str(), "entity", "properties {\n pieces {\n type = \"gibs\"\n" + gibsKeys + " }\n}\n");
        entENTITY* body = Make(cls.c_str(), name);
        if (!body)
            return nullptr;
        m3dOBJECT* root = m3dOBJECT::Create();
        for (const char* part : {"arm", "leg"}) {
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(part);
            node->AllocLocalMatrix().SetTranslation(part[0] == 'a' ? 1.0f : -1.0f, 2.0f, 0.0f);
            root->AddChild(node);
        }
        body->GetInstance()->AdoptTree(root);
        if (!iaMANAGER::Get().StartObject(body, 0)) {
            delete body;
            return nullptr;
        }
        return body;
    }
    static wsGIBS* Gibs(entENTITY* body)
    {
        return body ? dynamic_cast<wsGIBS*>(propFindGibs(body->GetContainer())) : nullptr;
    }
    // The live entities of the class in the scene.
    int Count(const char* cls) const
    {
        int count = 0;
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (const objINSTANCE* instance = m_scene->GetInstance(slot))
                if (const entENTITY* entity = instance->GetEntity())
                    if (entity->GetDesc() && entity->GetDesc()->GetEntry() &&
                        entity->GetDesc()->GetEntry()->name == cls &&
                        !(entity->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)))
                        ++count;
        return count;
    }

    int m_classes = 0;
};

TEST_F(WsGibs, AChanceOfOneHundredAlwaysSpawnsAndOfZeroNever)
{
    entENTITY* body = Body("gibbing = [{ className = \"t_piece\"; object = \"arm\"; prob = 100 },"
                           " { className = \"t_piece_b\"; object = \"leg\"; prob = 0 }]\n");
    wsGIBS* gibs = Gibs(body);
    ASSERT_NE(gibs, nullptr);
    const wsGIBS_DESC* desc = gibs->GibsDesc();
    ASSERT_EQ(desc->gibbing.Count(), 2);
    for (int i = 0; i < 50; ++i) {
        entENTITY* sure = gibs->SpawnGib(desc->gibbing[0], dmgSIMPLE_DAMAGE());
        ASSERT_NE(sure, nullptr) << i;
        EXPECT_EQ(gibs->SpawnGib(desc->gibbing[1], dmgSIMPLE_DAMAGE()), nullptr) << i;
    }
    EXPECT_EQ(Count("t_piece"), 50);
    EXPECT_EQ(Count("t_piece_b"), 0);
}

TEST_F(WsGibs, ExplodingTwiceSpawnsEachClassOnceAndAgainAfterAReset)
{
    entENTITY* body = Body("gibbing {\n a { className = \"t_piece\"; object = \"arm\" }\n"
                           " b { className = \"t_piece_b\"; object = \"leg\" }\n"
                           " c { className = \"t_piece\"; object = \"leg\" }\n"
                           " off { className = \"t_piece_b\"; object = \"nothing\" }\n}\n");
    wsGIBS* gibs = Gibs(body);
    ASSERT_NE(gibs, nullptr);
    ASSERT_EQ(gibs->GibsDesc()->gibbing.Count(), 4);
    // The first by the script function, which always answers true.
    dsDATA answer;
    ASSERT_TRUE(gibs->GetSslObj().CallFuncByName(dsSTRID("ExplodeBodySimple"), nullptr, 0, &answer).IsOk());
    EXPECT_TRUE(answer.AsBool());
    gibs->Explode(dmgSIMPLE_DAMAGE());
    // Two records of one class give one gib; an unknown object none.
    EXPECT_EQ(Count("t_piece"), 1);
    EXPECT_EQ(Count("t_piece_b"), 1);
    EXPECT_EQ(gibs->GetSpawned().Count(), 2);
    // As a revived player's body is reset: by its script function.
    dsDATA ignored;
    gibs->GetSslObj().CallFuncByName(dsSTRID("ResetBody"), nullptr, 0, &ignored);
    EXPECT_EQ(gibs->GetSpawned().Count(), 0);
    gibs->Explode(dmgSIMPLE_DAMAGE());
    EXPECT_EQ(Count("t_piece"), 2);
    EXPECT_EQ(Count("t_piece_b"), 2);
}

TEST_F(WsGibs, AGibIsNamedAfterItsOwnerAndMadeWhereItsObjectIs)
{
    entENTITY* body = Body("gibbing = [{ className = \"t_piece\"; object = \"arm\" }]\n", "hero");
    wsGIBS* gibs = Gibs(body);
    ASSERT_NE(gibs, nullptr);
    body->GetInstance()->SetPosition(m3dV{5.0f, 0.0f, 3.0f});
    entENTITY* gib = gibs->SpawnGib(gibs->GibsDesc()->gibbing[0], dmgSIMPLE_DAMAGE());
    ASSERT_NE(gib, nullptr);
    const std::string name = gib->GetInstance()->GetName().CStr();
    EXPECT_EQ(name.rfind("gib_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), "_hero") << name;
    m3dV at;
    gib->GetInstance()->GetPos(at);
    EXPECT_NEAR(at.x, 6.0f, 1e-4f) << at.y << " " << at.z;
    EXPECT_NEAR(at.y, 2.0f, 1e-4f);
    EXPECT_NEAR(at.z, 3.0f, 1e-4f);
}

TEST_F(WsGibs, TheThrowIsHeldToItsTopSpeedAndSpinInTheSameDirection)
{
    const struct {
        m3dV linear;
        m3dV angular;
        m3dV linearAfter;
        m3dV angularAfter;
    } cases[] = {
        {{0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 15.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{12.0f, 0.0f, 16.0f}, {0.0f, 10.0f, 0.0f}, {9.0f, 0.0f, 12.0f}, {0.0f, wsGIBS::MAX_SPIN, 0.0f}},
        {{3.0f, 4.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, {3.0f, 4.0f, 0.0f}, {6.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        m3dV linear = c.linear;
        m3dV angular = c.angular;
        wsGIBS::ClampThrow(linear, angular);
        EXPECT_FLOAT_EQ(linear.x, c.linearAfter.x);
        EXPECT_FLOAT_EQ(linear.y, c.linearAfter.y);
        EXPECT_FLOAT_EQ(linear.z, c.linearAfter.z);
        EXPECT_FLOAT_EQ(angular.x, c.angularAfter.x);
        EXPECT_FLOAT_EQ(angular.y, c.angularAfter.y);
        EXPECT_FLOAT_EQ(angular.z, c.angularAfter.z);
    }
    // Drawn throws of a fast record stay within both limits and go up.
    wsGIB_RECORD fast;
    fast.velocityMin = 30.0f;
    fast.velocityMax = 40.0f;
    fast.angularSpeedMin = 1000.0f;
    fast.angularSpeedMax = 2000.0f;
    for (int i = 0; i < 20; ++i) {
        m3dV linear;
        m3dV angular;
        wsGIBS::ThrowVelocities(fast, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f}, linear, angular);
        EXPECT_NEAR(linear.Length(), wsGIBS::MAX_SPEED, 1e-3f);
        EXPECT_NEAR(angular.Length(), wsGIBS::MAX_SPIN, 1e-3f);
        EXPECT_GE(linear.y, 0.0f);
    }
}

TEST_F(WsGibs, ATearOffEntryStartsFromItsParentAndKeepsItsOwnKeys)
{
    entENTITY* body = Body("tearing_off {\n arm_c { gib { className = \"t_piece\"; object = \"arm\"; prob = 40 }\n"
                           "  ee = \"t_blood\"; plug = \"t_stump\"; plugScale = 2 }\n"
                           " leg_c { parent = \"arm_c\"; plug = \"t_leg_stump\" }\n}\n");
    wsGIBS* gibs = Gibs(body);
    ASSERT_NE(gibs, nullptr);
    const wsTEAR_OFF_ENTRY* leg = gibs->GibsDesc()->FindTearOff(dsSTRID("leg_c"));
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->record.gib.className, dsSTRID("t_piece"));
    EXPECT_EQ(leg->record.gib.prob, 40);
    EXPECT_EQ(leg->record.ee, dsSTRING("t_blood"));
    EXPECT_EQ(leg->record.plug, dsSTRING("t_leg_stump"));
    EXPECT_EQ(leg->record.plugScale, 2.0f);
    EXPECT_EQ(gibs->GibsDesc()->FindTearOff(dsSTRID("nothing")), nullptr);
}

}   // namespace
