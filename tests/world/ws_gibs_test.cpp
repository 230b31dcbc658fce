// The gibs: a record's chance of 100 always spawns and of 0 never does;
// exploding twice spawns each gib class once, and again after "ResetBody";
// the gib is named after the owner and made where its object is; the throw
// is held to 15 and its spin to 2 pi in the same direction; the gibbing
// list reads as an array or a section, tear-off entries copy their parent.
// The tear-off: a capsule reaches its entry along its links, a differing
// "tearedObj" rejects it, "eeSfx" replaces the end effect, the torn object
// and its collision part come back with "ResetBody"; on two machines the
// host's tear-off is repeated on the client, and the client's own answers
// false and changes nothing.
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
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_cdt_items.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Every test gets a fresh scene with the gib classes already derived. A test builds an owner with
// Body, takes its gibs property with Gibs and judges the outcome with Count, so a failed body
// shows up as a null pointer in the test's own ASSERT_NE.
class WsGibs : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the template below is allocated from m_scene. The
        // registrations come before the Derive calls here and in Body, whose classes use the
        // "entity" base and a property of type "gibs".
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(wsRegisterGibs());
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_piece_tpl");
        // The name has to match the nameTpl of the classes derived below, which all share this one
        // model. They differ only by class name, which is what Count tells them apart by.
        lvlTEMPLATE_LIBRARY::Get().Add("t_piece_tpl", "", psSECTION(), model);
        Derive("t_piece", "entity", "nameTpl = \"t_piece_tpl\"\n");
        Derive("t_piece_b", "entity", "nameTpl = \"t_piece_tpl\"\n");
        // The tear-off tests name these as the plug (t_stump), the end effect of the entry
        // (t_blood) and the effect passed in to replace it (t_spray).
        for (const char* made : {"t_stump", "t_blood", "t_spray"})
            Derive(made, "entity", "nameTpl = \"t_piece_tpl\"\n");
    }
    void TearDown() override
    {
        // The manager's objects are dropped and a frame is run before the template library is
        // cleared, the reverse of the order in which SetUp and the tests built them.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }
    // A started body of a class with the gibs keys, its model a root with
    // the objects "arm" and "leg" (node indices 1 and 2), its instance's
    // parameters `params`.
    entENTITY* Body(const std::string& gibsKeys, const char* name = "body", const std::string& params = "",
                    const std::string& extraProperties = "")
    {
        // The gibs keys belong to the class, not to the instance, so each call derives a class of
        // its own: t_body_0, t_body_1 and so on. Bodies with different keys can then live in one
        // scene.
        const std::string cls = "t_body_" + std::to_string(m_classes++);
        Derive(cls.c_str(), "entity",
               "properties {\n pieces {\n type = \"gibs\"\n" + gibsKeys + " }\n" + extraProperties + "}\n");
        entENTITY* body = Make(cls.c_str(), name);
        if (!body)
            return nullptr;
        m3dOBJECT* root = m3dOBJECT::Create();
        for (const char* part : {"arm", "leg"}) {
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(part);
            // The arm sits at (1, 2, 0) and the leg at (-1, 2, 0) relative to the root. The
            // expected positions in the tests are worked out from these offsets.
            node->AllocLocalMatrix().SetTranslation(part[0] == 'a' ? 1.0f : -1.0f, 2.0f, 0.0f);
            root->AddChild(node);
        }
        // The tree is complete and numbered before the instance adopts it and builds its object
        // table. The root takes 0, and the children follow in the order they were added.
        m3dOBJECT::Renumber(root, 0);
        body->GetInstance()->AdoptTree(root);
        body->GetInstance()->BuildObjectTable(false);
        // The parameters, such as the cdt_items section of the tear-off tests, are set before the
        // object starts. A parse error is reported with the text but does not end the set-up.
        if (!params.empty()) {
            psPARSER parser;
            psSECTION section;
            EXPECT_TRUE(parser.Parse(params.data(), params.data() + params.size(), section)) << params;
            body->GetInstance()->SetParams(section);
        }
        // A body that does not start is deleted here, so the caller gets either a started body or
        // null and never has to free one.
        if (!iaMANAGER::Get().StartObject(body, 0)) {
            delete body;
            return nullptr;
        }
        return body;
    }
    static wsGIBS* Gibs(entENTITY* body)
    {
        // A null body gives null, and so does a container whose gibs property is not a wsGIBS.
        // Callers can pass the result of Body straight in and check once.
        return body ? dynamic_cast<wsGIBS*>(propFindGibs(body->GetContainer())) : nullptr;
    }
    // The live entities of the class in the scene.
    int Count(const char* cls) const
    {
        // The count covers the whole scene, not one body. A test that makes several bodies must
        // therefore compare against a count taken beforehand.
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

    // Number of the next body class; it only grows, so a class name is not derived twice within a
    // test.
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
    // SpawnGib is called directly and makes the same class 50 times over. The rule of one gib per
    // class is therefore not applied here but shows only through Explode and TearOff. Fifty rounds
    // make a chance that is merely close to 100 or 0 likely to be noticed.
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
    // Records a and c share t_piece on different objects, and b and off share t_piece_b, where off
    // names an object the model lacks. None gives a prob, so the exact counts below also rely on a
    // record without one always spawning.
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
    // Both classes are in the spawned list by now, so this second explosion adds nothing and the
    // counts below stay at 1.
    gibs->Explode(dmgSIMPLE_DAMAGE());
    // Two records of one class give one gib; an unknown object none.
    EXPECT_EQ(Count("t_piece"), 1);
    EXPECT_EQ(Count("t_piece_b"), 1);
    EXPECT_EQ(gibs->GetSpawned().Count(), 2);
    // As a revived player's body is reset: by its script function.
    dsDATA ignored;
    gibs->GetSslObj().CallFuncByName(dsSTRID("ResetBody"), nullptr, 0, &ignored);
    // The reset empties the list of spawned classes but leaves the gibs already thrown in the
    // scene. That is why the next explosion raises each count from 1 to 2 instead of leaving it at
    // 1.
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
    // The body is moved after it was built, so the gib must use the arm's world position: (5, 0,
    // 3) plus the arm's offset (1, 2, 0) gives the (6, 2, 3) expected below.
    body->GetInstance()->SetPosition(m3dV{5.0f, 0.0f, 3.0f});
    entENTITY* gib = gibs->SpawnGib(gibs->GibsDesc()->gibbing[0], dmgSIMPLE_DAMAGE());
    ASSERT_NE(gib, nullptr);
    const std::string name = gib->GetInstance()->GetName().CStr();
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    // The next line compares the last five characters, the length of "_hero"; whatever stands
    // between the two is left open.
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
    // ClampThrow changes both vectors in place, hence the copies. In the second case (12, 0, 16)
    // has length 20 and is scaled by 15 / 20 to (9, 0, 12), while a spin of 10 is cut to the
    // limit. In the third, a speed of 5 and a spin of 6 are both under their limits (2 pi is about
    // 6.28) and must come back unchanged.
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
    // Even the lowest speed that can be drawn, 30, is twice the limit, so each throw must come out
    // at exactly the limit and not merely below it. This lets the loop test for near equality
    // although the draws are random.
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
    // leg_c gives only its parent and a plug, so the gib, its prob of 40, the end effect and the
    // plug scale of 2 must all come from arm_c. Nothing is torn here; only the description is
    // read, so t_leg_stump needs no class.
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

// The tear-off table and items of the tests: "hand_cap" has no entry and
// links to "arm_c" over the arm, whose collision part 3 may go; "leg_c"
// lies over the leg.
std::string TearKeys(const char* armTearedObj = "")
{
    // The argument becomes the tearedObj of the arm's entry. Left empty it restricts nothing;
    // otherwise it has to equal the object of the capsule that was hit, which is "arm" for both
    // hand_cap and arm_c.
    return std::string("tearing_off {\n arm_c { gib { className = \"t_piece\"; object = \"arm\"; tearedObj = \"") +
           armTearedObj +
           "\" }\n  ee = \"t_blood\"; plug = \"t_stump\"; plugScale = 2; offsetX = 0.5 }\n"
           " leg_c { gib { className = \"t_piece_b\"; object = \"leg\" } }\n}\n";
}
// hand_cap reaches arm_c in one step, whereas leg_c links to itself, so a walk along the links has
// to notice that it is not moving on. Only arm_c is removable, as part 3.
const char* const kTearItems = "cdt_items {\n hand_cap { object = \"arm\"; link = \"arm_c\" }\n"
                               " arm_c { object = \"arm\"; removable = true; part = 3 }\n"
                               " leg_c { object = \"leg\"; link = \"leg_c\" }\n}\n";

TEST_F(WsGibs, ACapsuleTearsOffTheEntryItsLinksReachAndOnlyOnce)
{
    entENTITY* body = Body(TearKeys(), "torn", kTearItems);
    wsGIBS* gibs = Gibs(body);
    ASSERT_NE(gibs, nullptr);
    cdtINSTANCE_ITEMS* items = body->GetInstance()->GetCollisionItems();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Count(), 3);
    // Unknown capsules and an empty name tear nothing.
    for (const char* capsule : {"", "no_such_capsule_name_anywhere", "t_piece"}) {
        dsDATA arguments[2] = {dsDATA::FromString(dsSTRING(capsule)), dsDATA::FromString(dsSTRING(""))};
        // The answer starts as true, so the check below passes only if the script function really
        // wrote false into it.
        dsDATA answer = dsDATA::FromBool(true);
        ASSERT_TRUE(body->GetSslObj().CallFuncByName(dsSTRID("TearOff"), arguments, 2, &answer).IsOk());
        EXPECT_FALSE(answer.AsBool()) << capsule;
    }
    // The refused calls must not have hidden anything, or the counts after the real tear-off would
    // be off.
    EXPECT_EQ(gibs->GetHiddenCount(), 0);
    // The hand's capsule has no entry: its link's, the arm's, is torn.
    dsDATA arguments[2] = {dsDATA::FromString(dsSTRING("hand_cap")), dsDATA::FromString(dsSTRING(""))};
    dsDATA answer;
    ASSERT_TRUE(body->GetSslObj().CallFuncByName(dsSTRID("TearOff"), arguments, 2, &answer).IsOk());
    EXPECT_TRUE(answer.AsBool());
    EXPECT_EQ(Count("t_piece"), 1);
    EXPECT_EQ(Count("t_stump"), 1);
    EXPECT_EQ(Count("t_blood"), 1);
    EXPECT_EQ(gibs->GetPlugCount(), 1);
    EXPECT_EQ(gibs->GetEndEffectCount(), 1);
    EXPECT_TRUE(items->IsPartOff(3));
    const m3dOBJECT* arm = body->GetInstance()->FindObject("arm");
    ASSERT_NE(arm, nullptr);
    // The torn arm stays in the model, shrunk to TORN_SCALE. Its translation of 1 along x is kept,
    // so the place of the arm is still known after the tear.
    EXPECT_NEAR(arm->GetLocal().m[0][0], wsGIBS::TORN_SCALE, 1e-6f);
    EXPECT_NEAR(arm->GetLocal().m[3][0], 1.0f, 1e-6f);
    // The plug is scaled and follows the arm.
    EXPECT_TRUE(gibs->GetSpawned().Count() == 1 && gibs->GetSpawned()[0] == dsSTRID("t_piece"));
    // Its class is spawned now: the arm's own capsule tears nothing more.
    EXPECT_FALSE(gibs->TearOff("arm_c", "", dmgSIMPLE_DAMAGE(), false));
    // The refused call on arm_c changes nothing: no second gib, and still one hidden object.
    EXPECT_EQ(Count("t_piece"), 1);
    EXPECT_EQ(gibs->GetHiddenCount(), 1);
    // An item linked to itself ends its walk: the leg's entry is its own.
    EXPECT_TRUE(gibs->TearOff("leg_c", "", dmgSIMPLE_DAMAGE(), false));
    EXPECT_EQ(Count("t_piece_b"), 1);
    // The leg's item is not removable.
    EXPECT_FALSE(items->IsPartOff(1));
}

TEST_F(WsGibs, ADifferingTornObjectRejectsTheCapsuleAndAnEffectArgumentReplacesTheEntrys)
{
    const struct {
        const char* tearedObj;
        const char* effect;
        bool torn;
        const char* effectClass;
    } cases[] = {
        {"", "", true, "t_blood"},
        {"arm", "t_spray", true, "t_spray"},
        {"leg", "", false, nullptr},
    };
    int bodies = 0;
    for (const auto& c : cases) {
        const std::string name = "body_" + std::to_string(bodies++);
        entENTITY* body = Body(TearKeys(c.tearedObj), name.c_str(), kTearItems);
        wsGIBS* gibs = Gibs(body);
        ASSERT_NE(gibs, nullptr);
        // Effects of the bodies from earlier rounds are still in the scene, so only the difference
        // counts. In the second round t_blood already stands at 1 and must not rise, because
        // t_spray takes its place.
        const int blood = Count("t_blood");
        const int spray = Count("t_spray");
        // The third case asks for "leg" while the capsule lies over "arm", so nothing may happen:
        // no hidden object, no spawned class, no effect and the collision part still on.
        EXPECT_EQ(gibs->TearOff("hand_cap", c.effect, dmgSIMPLE_DAMAGE(), false), c.torn) << c.tearedObj;
        EXPECT_EQ(gibs->GetHiddenCount(), c.torn ? 1 : 0);
        EXPECT_EQ(gibs->GetSpawned().Count(), c.torn ? 1 : 0);
        EXPECT_EQ(Count("t_blood") - blood, c.effectClass && std::string(c.effectClass) == "t_blood" ? 1 : 0);
        EXPECT_EQ(Count("t_spray") - spray, c.effectClass && std::string(c.effectClass) == "t_spray" ? 1 : 0);
        EXPECT_EQ(body->GetInstance()->GetCollisionItems()->IsPartOff(3), c.torn);
    }
}

TEST_F(WsGibs, AResetBringsATornObjectBackWithItsStateBitsAndItsCollisionPart)
{
    const struct {
        // The starting bits cover shown alone, changed alone, neither, and shown together with a
        // bit outside the pair. A reset that set fixed values instead of the saved ones would fail
        // at least one of them.
        uint32_t before;
    } cases[] = {{wsGIBS::TORN_STATE_SHOWN}, {wsGIBS::TORN_STATE_CHANGED}, {0}, {0x4 | wsGIBS::TORN_STATE_SHOWN}};
    int bodies = 0;
    for (const auto& c : cases) {
        const std::string name = "reset_" + std::to_string(bodies++);
        entENTITY* body = Body(TearKeys(), name.c_str(), kTearItems);
        wsGIBS* gibs = Gibs(body);
        ASSERT_NE(gibs, nullptr);
        m3dOBJECT* arm = body->GetInstance()->FindObject("arm");
        ASSERT_NE(arm, nullptr);
        // The matrix is copied before the tear, since the arm's own one is scaled by it; the same
        // goes for hideBefore below.
        const m3dMATR local = arm->GetLocal();
        arm->flags64[0] = c.before;
        const uint32_t hideBefore = arm->hideFlags;
        ASSERT_TRUE(gibs->TearOff("hand_cap", "", dmgSIMPLE_DAMAGE(), false));
        // Whatever the bits were before, a torn object ends with shown cleared and changed set.
        // The earlier state can therefore not be worked out from the torn one and has to be
        // remembered for the reset.
        EXPECT_EQ(arm->flags64[0] & (wsGIBS::TORN_STATE_SHOWN | wsGIBS::TORN_STATE_CHANGED),
                  wsGIBS::TORN_STATE_CHANGED);
        EXPECT_EQ(arm->hideFlags & wsGIBS::TORN_HIDE_FLAGS, wsGIBS::TORN_HIDE_FLAGS);
        dsDATA ignored;
        ASSERT_TRUE(body->GetSslObj().CallFuncByName(dsSTRID("ResetBody"), nullptr, 0, &ignored).IsOk());
        EXPECT_EQ(arm->flags64[0], c.before);
        EXPECT_EQ(arm->hideFlags, hideBefore);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(arm->GetLocal().m[row][col], local.m[row][col], 1e-5f) << row << " " << col;
        // The reset must undo every part of the tear, not only the look of the arm: the collision
        // part is back on, and the plug and end effect no longer count. The tear-off that follows
        // succeeds only if the spawned class was forgotten too.
        EXPECT_FALSE(body->GetInstance()->GetCollisionItems()->AnyPartOff());
        EXPECT_EQ(gibs->GetHiddenCount(), 0);
        EXPECT_EQ(gibs->GetPlugCount(), 0);
        EXPECT_EQ(gibs->GetEndEffectCount(), 0);
        // Torn again after the reset.
        EXPECT_TRUE(gibs->TearOff("hand_cap", "", dmgSIMPLE_DAMAGE(), false));
    }
}

TEST_F(WsGibs, AnOwnerThatBlocksTheTearOffKeepsItsPartsButItsDamageTearsThem)
{
    entENTITY* body = Body(TearKeys(), "blocked", kTearItems);
    wsGIBS* gibs = Gibs(body);
    ASSERT_NE(gibs, nullptr);
    // With this flag set on the owner, a tear-off whose last argument is false is refused, and one
    // with true goes through. The refused call must not enter t_piece in the spawned list, or the
    // second call would be turned down as a repeat.
    body->SetEntityFlags(0x8);
    EXPECT_FALSE(gibs->TearOff("hand_cap", "", dmgSIMPLE_DAMAGE(), false));
    EXPECT_EQ(gibs->GetHiddenCount(), 0);
    EXPECT_TRUE(gibs->TearOff("hand_cap", "", dmgSIMPLE_DAMAGE(), true));
}

// Both machines register their body under this one id, which is how a message about the host's
// body finds the client's.
constexpr int32_t kGibsBodyNetId = 0x00000045;

// Two machines run in one process and are joined by a loopback session. Their bodies share the
// fixture's single scene, so Count adds up the entities of both, while each machine has its own
// gibs property to ask.
class WsGibsMp : public WsGibs {
protected:
    void SetUp() override
    {
        WsGibs::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        // The host joins as client 0, the same id that the loop below gives to both entity maps as
        // the host's.
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        for (mpMACHINE* machine : {&m_hostMachine, &m_clientMachine}) {
            // The map that Get returns depends on the machine in scope, so each one is set up
            // under its own scope.
            mpMACHINE_SCOPE scope(*machine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
    }
    void TearDown() override
    {
        // Both machines leave the session, the client first, before the base class removes the
        // bodies.
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        WsGibs::TearDown();
    }
    // The body of one machine, under the shared network id.
    entENTITY* Networked(mpMACHINE& machine, mpSYNC_RECORD& record, const char* name)
    {
        // The scope spans the making of the body as well as its registration, so both happen as
        // the given machine.
        mpMACHINE_SCOPE scope(machine);
        entENTITY* body = Body(TearKeys(), name, kTearItems, " ident { type = \"prop_syncable_entity\" }\n");
        if (!body)
            return nullptr;
        // The map is given a pointer to the record, so the record must outlive its use there; the
        // fixture keeps both records as members for that reason.
        record.netId = kGibsBodyNetId;
        record.entity = body;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(&record));
        return body;
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    mpSYNC_RECORD m_hostRecord;
    mpSYNC_RECORD m_clientRecord;
};

TEST_F(WsGibsMp, TheHostsTearOffIsRepeatedOnTheClientWhoseOwnAnswersFalse)
{
    entENTITY* hostBody = Networked(m_hostMachine, m_hostRecord, "body_host");
    entENTITY* clientBody = Networked(m_clientMachine, m_clientRecord, "body_client");
    ASSERT_NE(hostBody, nullptr);
    ASSERT_NE(clientBody, nullptr);
    wsGIBS* hostGibs = Gibs(hostBody);
    wsGIBS* clientGibs = Gibs(clientBody);
    ASSERT_NE(hostGibs, nullptr);
    ASSERT_NE(clientGibs, nullptr);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_FALSE(clientGibs->IsHostedHere());
        dsDATA arguments[2] = {dsDATA::FromString(dsSTRING("hand_cap")), dsDATA::FromString(dsSTRING(""))};
        // Preset to true so that the client's refusal must be written by the call. The lines after
        // it check that the refusal left no trace on the client's body.
        dsDATA answer = dsDATA::FromBool(true);
        ASSERT_TRUE(clientBody->GetSslObj().CallFuncByName(dsSTRID("TearOff"), arguments, 2, &answer).IsOk());
        EXPECT_FALSE(answer.AsBool());
        EXPECT_EQ(clientGibs->GetHiddenCount(), 0);
        EXPECT_EQ(clientGibs->GetSpawned().Count(), 0);
    }
    // Nothing was waiting to be delivered: the client's refused tear-off sent no request to the
    // host.
    EXPECT_EQ(m_session.Pump(), 0);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_TRUE(hostGibs->IsHostedHere());
        EXPECT_TRUE(hostGibs->TearOff("hand_cap", "t_spray", dmgSIMPLE_DAMAGE(), false));
        EXPECT_EQ(hostGibs->GetHiddenCount(), 1);
    }
    // The host has torn its arm, but the client's body is untouched until the session is pumped,
    // so the change can only arrive as a message.
    EXPECT_EQ(clientGibs->GetHiddenCount(), 0);
    EXPECT_GE(m_session.Pump(), 1);
    EXPECT_EQ(m_session.GetDropCount(), 0);
    // The client tore the same part, with the host's effect.
    EXPECT_EQ(clientGibs->GetHiddenCount(), 1);
    EXPECT_EQ(clientGibs->GetEndEffectCount(), 1);
    // One spray belongs to the host and one to the client, both in the shared scene. It also shows
    // that the effect name travelled with the message, since the entry itself names t_blood.
    EXPECT_EQ(Count("t_spray"), 2);
    EXPECT_TRUE(clientBody->GetInstance()->GetCollisionItems()->IsPartOff(3));
    // Nothing goes back to the host.
    EXPECT_EQ(m_session.Pump(), 0);
    EXPECT_EQ(hostGibs->GetHiddenCount(), 1);
}

}   // namespace
