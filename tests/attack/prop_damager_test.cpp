// The damaging volume "prop_damager": its pulse timing, its shapes (the
// sphere, the cylinder exactly by name, the search box of the cylinder),
// whom it spares (its own entity, AI units when only players count) and
// its switches with their natives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/dmg_model.h"
#include "engine/attack/prop_damager.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_type.h"
#include "engine/obj/m3d_object.h"
#include "engine/online/gs_player_list.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A receiver that counts the hits it takes.
class COUNT_HEALTH_DESC : public propDESC {
public:
    // Has to be the same mask SetUp passes when it registers "t_health", since propFindFireable
    // looks a property up by its kind.
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_FIREABLE); }
};

// Being both a property and a receiver lets one object sit in an entity's property tree and take
// hits. It keeps a copy of each damage, so a test can read the hit's parameters afterwards and not
// just the count.
class COUNT_HEALTH : public propBASE, public dmgRECEIVER {
public:
    // Always 0, so no number of hits changes what the receiver reports, and later pulses meet it
    // in the same state as the first.
    uint32_t GetHealthState() const override { return 0; }
    void TakeDamage(const dmgDAMAGE& damage) override { taken.push_back(damage); }

    std::vector<dmgDAMAGE> taken;
};

class PropDamager : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        // The damage registry and the player list are process-wide, so they are cleared here and
        // again in TearDown. Otherwise one test's players or damage types would still be there in
        // the next.
        dmgREGISTRY::Get().Clear();
        gsGetPlayerList().Clear();
        ASSERT_TRUE(atkRegisterDamagerProperty());
        RegisterKindClass<COUNT_HEALTH_DESC, COUNT_HEALTH>("t_health", "prop_base", propGetBrand(),
                                                           propGetKindMask(propKIND_FIREABLE), &propDESC::s_classMask);
        Derive("t_body", "entity", "properties {\n h {\n  type = \"t_health\"\n }\n}\n");
        // Every expected count below rests on this step: a 0.2 s timer runs out in each frame, a
        // 0.5 s timer first in the second.
        gsFRAME_STATE::SetFrameTime(0.3f);
    }
    void TearDown() override
    {
        gsFRAME_STATE::SetFrameTime(0.0f);
        gsGetPlayerList().Clear();
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }

    // A started entity of the class on an instance at `at` whose model is a
    // root with the children "orig_1" at the instance and "base_1" 10 m
    // along x.
    entENTITY* Place(const char* cls, const m3dV& at, const m3dBOX& box)
    {
        objTEMPLATE* tpl = phystest::SolidTemplate(*m_scene);
        tpl->bounds = box;
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetName(cls);
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        instance->SetPosition(at);
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("vol_root");
        m3dOBJECT* orig = m3dOBJECT::Create();
        orig->SetName("orig_1");
        m3dOBJECT* base = m3dOBJECT::Create();
        base->SetName("base_1");
        root->AddChild(orig);
        root->AddChild(base);
        instance->AdoptTree(root);
        instance->BindObjectTree();
        // Both nodes are placed after the tree is bound, with the same `at` the instance got and
        // not an offset from it. For a volume at the origin that puts "orig_1" at x = 0 and
        // "base_1" at x = 10.
        orig->Orient(at, nullptr, nullptr, nullptr, false);
        base->Orient(at + m3dV{10.0f, 0.0f, 0.0f}, nullptr, nullptr, nullptr, false);
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        EXPECT_NE(entity, nullptr) << cls;
        // The instance goes in before the start, so whatever the start initialises already finds
        // the entity's instance and its named nodes.
        entity->SetInstance(instance);
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        m_scene->RefreshInstanceGrid();
        return entity;
    }
    // A receiver: a unit cube around `at`.
    COUNT_HEALTH* Body(const m3dV& at, entENTITY** out = nullptr)
    {
        entENTITY* entity = Place("t_body", at, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
        if (out)
            *out = entity;
        return dynamic_cast<COUNT_HEALTH*>(propFindFireable(entity->GetContainer()));
    }
    // A started volume of the keys (a point dispatcher of amount 10 unless
    // the keys give a damage list), its property.
    propDAMAGER* Volume(const std::string& keys, const char* properties = "")
    {
        // The keys say "orig" and "base" while Place names the nodes "orig_1" and "base_1", so the
        // volumes below only work if the lookup accepts the numbered suffix.
        std::string text = "objOrig = \"orig\"\nobjBase = \"base\"\n";
        // A plain substring search: any key or value containing "damage" drops the default list,
        // while "dmgModelName" does not.
        if (keys.find("damage") == std::string::npos)
            text += "damage = [{ dispatcher = \"dmg_point\"; amount = 10 }]\n";
        // The test's keys come after the defaults, so a test can name objOrig or objBase again and
        // rely on the later value winning.
        text += keys;
        // Each volume derives two new classes, so a test can make several with different keys
        // without their names colliding.
        ++m_volumes;
        const std::string damager = "t_damager" + std::to_string(m_volumes);
        const std::string volume = "t_volume" + std::to_string(m_volumes);
        EXPECT_NE(propGetBrand()->DeriveDesc(damager.c_str(), "prop_damager", Section(text)), nullptr);
        Derive(volume.c_str(), "entity", "properties {\n d {\n  type = \"" + damager + "\"\n }\n" + properties + "}\n");
        entENTITY* entity = Place(volume.c_str(), {0.0f, 0.0f, 0.0f}, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
        return atkFindDamager(entity->GetContainer());
    }
    // One frame: the volume's update, then the damage registry's.
    static void Frame(propDAMAGER* volume)
    {
        volume->Update();
        dmgREGISTRY::Get().Update();
    }

    int m_volumes = 0;
};

// The timer counts down from timerHit and a pulse comes once it has passed zero. With 0.5 s and
// frames of 0.3 s, frame one leaves 0.2 and frame two goes below zero, giving the first hit. With
// 0.1 s three intervals fit in a frame, yet only one pulse is dealt. Zero and nearly zero
// intervals give no pulse at all instead of one every frame.
TEST_F(PropDamager, PulsesFollowTheTimerAtMostOnceAFrame)
{
    struct CASE {
        const char* keys;
        // Running totals, not hits per frame: {0, 1, 1, 2} means pulses in the second and fourth
        // frames.
        std::vector<size_t> hitsAfterEachFrame;
    };
    const CASE cases[] = {
        {"timerHit = 0.5\nradius = 2", {0, 1, 1, 2, 2, 3}},
        {"timerHit = 0\nradius = 2", {0, 0, 0, 0}},
        {"timerHit = 0.0000001\nradius = 2", {0, 0, 0}},
        {"timerHit = 0.1\nradius = 2", {1, 2, 3}},   // shorter than a frame: one pulse each
    };
    for (const CASE& c : cases) {
        COUNT_HEALTH* body = Body({1.0f, 0.0f, 0.0f});
        propDAMAGER* volume = Volume(c.keys);
        ASSERT_NE(volume, nullptr);
        for (size_t frame = 0; frame < c.hitsAfterEachFrame.size(); ++frame) {
            Frame(volume);
            EXPECT_EQ(body->taken.size(), c.hitsAfterEachFrame[frame]) << c.keys << ", frame " << frame + 1;
        }
        if (!body->taken.empty()) {
            const dmgDAMAGE& hit = body->taken[0];
            EXPECT_FLOAT_EQ(hit.amount, 10.0f);
            EXPECT_EQ(hit.params.sender.Get(), volume->GetOwner());
            EXPECT_EQ(hit.params.shooter.Get(), volume->GetOwner());
            EXPECT_TRUE(hit.params.isDirectHit);
        }
        // Each case starts with an empty world, so the body of an earlier case is not inside the
        // next volume. `body` and `volume` must not be used after this.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().Purge();
        m_scene->RefreshInstanceGrid();
    }
}

// The comparison is case-sensitive. Any other name, and even a null pointer, still yields a model,
// so a caller gets a shape for every name here and never a null result.
TEST_F(PropDamager, OnlyCylinderByItsExactNameMakesACylinder)
{
    struct CASE {
        const char* name;
        bool cylinder;
    };
    const CASE cases[] = {{"cylinder", true}, {"Cylinder", false}, {"sphere", false}, {"", false}, {nullptr, false}};
    for (const CASE& c : cases) {
        const std::unique_ptr<dmgMODEL> model = dmgCreateModel(c.name);
        EXPECT_EQ(dynamic_cast<dmgMODEL_CYLINDER*>(model.get()) != nullptr, c.cylinder) << (c.name ? c.name : "null");
        EXPECT_NE(model, nullptr);
    }
}

TEST_F(PropDamager, ItsOwnEntityIsNeverHit)
{
    COUNT_HEALTH* body = Body({1.0f, 0.0f, 0.0f});
    // The extra property gives the volume's own entity a receiver at the very centre of its
    // sphere, where only the owner check can spare it. The body at 1 m proves that both pulses
    // were dealt.
    propDAMAGER* volume = Volume("timerHit = 0.2\nradius = 3", " h {\n  type = \"t_health\"\n }\n");
    auto* own = dynamic_cast<COUNT_HEALTH*>(propFindFireable(volume->GetOwner()->GetContainer()));
    ASSERT_NE(own, nullptr);
    Frame(volume);
    Frame(volume);
    EXPECT_TRUE(own->taken.empty());
    EXPECT_EQ(body->taken.size(), 2u);
}

// Being on the player list and being inside the shape are both needed: the unit at -1 m is inside
// but not listed, and the far player at 30 m is listed but outside the radius of 3.
TEST_F(PropDamager, PlayersOnlySparesTheUnitsBesideThem)
{
    entENTITY* playerEntity = nullptr;
    COUNT_HEALTH* player = Body({1.0f, 0.0f, 0.0f}, &playerEntity);
    COUNT_HEALTH* unit = Body({-1.0f, 0.0f, 0.0f});
    // A local player outside the shape is not hurt either.
    entENTITY* farEntity = nullptr;
    COUNT_HEALTH* far = Body({30.0f, 0.0f, 0.0f}, &farEntity);
    gsGetPlayerList().AddEntity(playerEntity, sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(farEntity, sslOBJ_REF(), true);
    propDAMAGER* volume = Volume("timerHit = 0.2\nradius = 3\nisAffectPlayersOnly = 1");
    Frame(volume);
    EXPECT_EQ(player->taken.size(), 1u);
    EXPECT_TRUE(unit->taken.empty());
    EXPECT_TRUE(far->taken.empty());
}

// Had the timer kept running while disabled, the 0.2 left would have run out in the next frame.
// Had it been reset to 0.5, the last frame would leave 0.2 and no hit. One hit there shows that it
// was frozen.
TEST_F(PropDamager, TheSwitchesStopThePulsesWithoutResettingTheTimer)
{
    COUNT_HEALTH* body = Body({1.0f, 0.0f, 0.0f});
    propDAMAGER* volume = Volume("timerHit = 0.5\nradius = 2");
    Frame(volume);   // 0.2 left
    volume->EnableDamage(false);
    EXPECT_FALSE(volume->IsDamageEnabled());
    Frame(volume);
    Frame(volume);
    EXPECT_TRUE(body->taken.empty());
    EXPECT_FLOAT_EQ(volume->GetTimer(), 0.2f);
    volume->EnableDamage(true);
    volume->PauseDamage(true);
    // Pausing and disabling are separate switches: a paused volume still reports its damage as
    // enabled, and it pulses only when neither stops it.
    EXPECT_TRUE(volume->IsDamageEnabled());
    Frame(volume);
    EXPECT_TRUE(body->taken.empty());
    volume->PauseDamage(false);
    Frame(volume);
    EXPECT_EQ(body->taken.size(), 1u);

    // The natives are on the class the description builds.
    auto* desc = dynamic_cast<propDAMAGER_DESC*>(volume->GetDesc());
    ASSERT_NE(desc, nullptr);
    // The script class has to be built before GetClass can be asked for it. FindMember gives an
    // index, so 0 is a valid find.
    desc->BuildClass(false, true);
    const sslCLASS_REF cls = desc->GetClass();
    ASSERT_FALSE(cls.IsNull());
    for (const char* name : {"IsDamageEnabled", "EnableDamage", "PauseDamage"})
        EXPECT_GE(cls.FindMember(dsSTRID(name)), 0) << name;
}

TEST_F(PropDamager, TheCylinderSearchesOnlyItsBox)
{
    // 10 long along x from the volume's origin, radius 6: the search box
    // spans -5..15 in x.
    propDAMAGER* volume = Volume("timerHit = 0.2\nradius = 6\ndmgModelName = \"cylinder\"");
    const auto* cylinder = dynamic_cast<const dmgMODEL_CYLINDER*>(volume->GetModel());
    ASSERT_NE(cylinder, nullptr);
    m3dBOX bounds;
    ASSERT_TRUE(cylinder->GetBounds(bounds));
    EXPECT_NEAR(bounds.min.x, -5.0f, 1e-4f);
    EXPECT_NEAR(bounds.max.x, 15.0f, 1e-4f);
    entENTITY* beyondEntity = nullptr;
    COUNT_HEALTH* inside = Body({12.0f, 0.0f, 0.0f});
    // This unit cube spans 15.7 to 16.7 in x, wholly past the box's end at 15. Its near face is
    // only 5.7 from the segment's end, less than the radius of 6, so the box alone keeps it from
    // being hit. The cube at 12 ends at 12.5, well inside.
    COUNT_HEALTH* beyond = Body({16.2f, 0.0f, 0.0f}, &beyondEntity);
    // The segment test alone would reach it.
    EXPECT_TRUE(cylinder->Contains(beyondEntity));
    Frame(volume);
    EXPECT_EQ(inside->taken.size(), 1u);
    EXPECT_TRUE(beyond->taken.empty());
}

// The sphere lacks its origin node, while the cylinder has that one but lacks its base. Three
// frames of 0.3 s would give each a pulse per frame at 0.2 s, and the body at 1 m is within reach
// of both.
TEST_F(PropDamager, AVolumeWithoutItsObjectsNeverDamages)
{
    COUNT_HEALTH* body = Body({1.0f, 0.0f, 0.0f});
    propDAMAGER* sphere = Volume("timerHit = 0.2\nradius = 3\nobjOrig = \"missing\"");
    propDAMAGER* cylinder = Volume("timerHit = 0.2\nradius = 3\ndmgModelName = \"cylinder\"\nobjBase = \"\"");
    for (int i = 0; i < 3; ++i) {
        Frame(sphere);
        Frame(cylinder);
    }
    EXPECT_TRUE(body->taken.empty());
}

}   // namespace
