// The game's physics system through the engine's interface: the gravity of
// an object, body notifications to the subscribed actors, the collision
// mode of an instance, a destructible's pieces reported to the gravity
// property and the lava splash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ac_bucket_map.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/attack/prop_rb_hkx.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_rb_params.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_system.h"
#include "engine/props/prop_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// Records the body notifications it receives.
struct BODY_NOTICE_LISTENER final : iaOBJECT {
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT*) override
    {
        ids.push_back(id);
        bodies.push_back(reinterpret_cast<const droPHYS_NOTIFICATION*>(data)->body);
        return iaREPLY_CONTINUE;
    }
    std::vector<int32_t> ids;
    std::vector<void*> bodies;
};

TEST(droPhysSystem, BodyNotificationsReachTheLiveSubscribersInOrder)
{
    droPHYS_SYSTEM game;
    physSYSTEM* system = &game;
    acBUCKET_MAP& map = droGetPhysNotificationMap();
    BODY_NOTICE_LISTENER first, dead, suspended, other;
    dead.SetFlags(iaFLAG_TERMINATING);
    suspended.SetFlags(iaFLAG_TERM_QUEUED);
    map.Add(1029, &first);
    map.Add(1029, &dead);
    map.Add(1029, &suspended);
    map.Add(1033, &other);

    physBODY body(nullptr);
    system->OnObjectEvent(&body, 1029);
    system->OnObjectEvent(&body, 1031);   // nobody listens
    EXPECT_EQ(first.ids, std::vector<int32_t>{1029});
    EXPECT_EQ(first.bodies, std::vector<void*>{&body});
    EXPECT_TRUE(dead.ids.empty());
    EXPECT_TRUE(suspended.ids.empty());
    EXPECT_TRUE(other.ids.empty());

    for (BODY_NOTICE_LISTENER* listener : {&first, &dead, &suspended, &other})
        map.RemoveFromAll(listener);
    EXPECT_EQ(map.GetIdCount(), 0);
}

// An object without gravity of its own feels the world's.
TEST(droPhysSystem, AnObjectWithoutGravityFeelsTheWorlds)
{
    droPHYS_SYSTEM game;
    physSYSTEM* system = &game;
    system->InitKit();
    system->CreateWorld(nullptr);
    const m3dV gravity = system->GetGravity(nullptr);
    EXPECT_EQ(gravity.x, 0.0f);
    EXPECT_NEAR(gravity.y, -9.8f, 1e-6f);
    EXPECT_EQ(gravity.z, 0.0f);
    system->DestroyWorld();
    system->ShutdownKit();
}

class droPhysSplash : public entity_test::EntityTest {
protected:
    void TearDown() override
    {
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }
};

TEST_F(droPhysSplash, ASplashCreatesTheLavaSplashAtThePosition)
{
    droPHYS_SYSTEM game;
    physSYSTEM* system = &game;
    objTEMPLATE* object = m_scene->AllocTemplate();
    object->SetName("lava_splash_tpl");
    ASSERT_NE(lvlTEMPLATE_LIBRARY::Get().Add("lava_splash_tpl", "", psSECTION(), object), nullptr);
    Derive(droLAVA_SPLASH_CLASS, "entity", "nameTpl = \"lava_splash_tpl\"");

    const int32_t before = m_scene->GetInstanceCount();
    system->SpawnSplash(m3dV{1.0f, 2.0f, 3.0f});
    ASSERT_EQ(m_scene->GetInstanceCount(), before + 1);
    objINSTANCE* splash = nullptr;
    for (int32_t slot = 0; !splash && slot < 4096; ++slot) {
        objINSTANCE* instance = m_scene->GetInstance(slot);
        if (instance && instance->GetEntity() && instance->GetTemplateName().IsEqualCStr("lava_splash_tpl"))
            splash = instance;
    }
    ASSERT_NE(splash, nullptr);
    EXPECT_STREQ(splash->GetEntity()->GetCreatedClassName().CStr(), droLAVA_SPLASH_CLASS);
    m3dV at;
    splash->GetPos(at);
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.y, 2.0f);
    EXPECT_FLOAT_EQ(at.z, 3.0f);

    // Without a scene nothing is made.
    objSetScene(nullptr);
    system->SpawnSplash(m3dV{0.0f, 0.0f, 0.0f});
    objSetScene(m_scene);
    EXPECT_EQ(m_scene->GetInstanceCount(), before + 1);
}

// An instance's gravity is its entity's default body's, once that body has
// one; else the world's.
TEST_F(droPhysSplash, AnInstanceFeelsItsDefaultBodysGravity)
{
    gravity_test::RegisterGravityProperty();
    droPHYS_SYSTEM game;
    physSYSTEM* system = &game;
    system->InitKit();
    system->CreateWorld(nullptr);
    entENTITY* light = StartEntity("entity", "light");
    entENTITY* unset = StartEntity("entity", "unset");
    entENTITY* plain = StartEntity("entity", "plain");
    propGRAVITY* gravity = gravity_test::AddGravity(light, {2.0f, 30.0f});
    ASSERT_NE(gravity, nullptr);
    ASSERT_NE(gravity_test::AddGravity(unset, {}), nullptr);

    const m3dV pulled = system->GetGravity(light->GetInstance());
    EXPECT_NEAR(pulled.y, -2.0f, 1e-6f);
    for (const void* object : {static_cast<const void*>(unset->GetInstance()),
                               static_cast<const void*>(plain->GetInstance()), static_cast<const void*>(nullptr)}) {
        const m3dV world = system->GetGravity(object);
        EXPECT_NEAR(world.y, -9.8f, 1e-6f);
        EXPECT_EQ(world.x, 0.0f);
    }
    // Bodies being rebuilt: no body, the world's gravity.
    gravity->SetFlags(propGRAVITY_REBUILD_BODIES);
    EXPECT_NEAR(system->GetGravity(light->GetInstance()).y, -9.8f, 1e-6f);
    system->DestroyWorld();
    system->ShutdownKit();
}

}   // namespace

// The collision mode is asked with a rigid body's link.
class droPhysCollisionMode : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterPhys());
        gravity_test::RegisterGravityProperty();
    }

    // An entity with the groups; with a layer (-1: none, -2: no physical
    // container) its gravity property's category has that layer; with
    // `affected` a physics property whose description has
    // "isAffectedByPlayer" (none for false).
    entENTITY* Place(uint32_t groups, int layer, bool affected)
    {
        entENTITY* entity = StartEntity("entity", ("mode_" + std::to_string(m_count++)).c_str());
        if (!entity)
            return nullptr;
        entity->GetInstance()->SetGroups(groups);
        if (layer != -2) {
            propGRAVITY* gravity = gravity_test::AddGravity(entity, {});
            auto* desc = gravity ? dynamic_cast<physCONT_DESC*>(gravity->GetDesc()) : nullptr;
            if (!desc)
                return nullptr;
            auto* category = new propPHYS_CATEGORY();
            if (layer >= 0)
                category->flags = static_cast<uint8_t>(propPHYS_CAT_LAYER_GIVEN | layer << propPHYS_CAT_LAYER_SHIFT);
            desc->SetCategory(category);
        }
        if (affected) {
            BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
            propGetBrand()->ParseDescTree(entry);
            propBASE* physics = propCreateObject(entry);
            auto* desc = dynamic_cast<propPHYS_DESC*>(entry->prototype.Get());
            if (!physics || !desc)
                return nullptr;
            desc->GetRbDesc().params.Set(physRB_AFFECTED_BY_PLAYER, true);
            physics->SetDesc(desc);
            physics->Attach(entity, propCREATE_CONTEXT{});
            entity->GetContainer()->AppendPlain(physics);
        }
        return entity;
    }

    int m_count = 0;
};

// Only an instance of the physics props' group (a physical container of
// that group with a physics property affected by the player) changes; the
// others keep their groups, whichever way they are asked.
TEST_F(droPhysCollisionMode, OnlyPhysicsPropsAffectedByThePlayerChangeTheirGroups)
{
    droPHYS_SYSTEM game;
    physSYSTEM* system = &game;
    struct CASE {
        uint32_t groups;
        int layer;
        bool affected;
    };
    const CASE kept[] = {
        {0x1000, 2, true},                 // the groups no mode changes
        {cdtGROUP_DEFAULT, 2, true},       // a container of another group
        {cdtGROUP_DEFAULT, 16, true},      // layer 16 gives the container no group
        {cdtGROUP_DEFAULT, -1, true},      // a category without a layer
        {cdtGROUP_DEFAULT, -2, true},      // no physical container
        {cdtGROUP_PHYS_PROPS, 2, false},   // neither the group nor a physics property
    };
    for (const CASE& c : kept) {
        entENTITY* entity = Place(c.groups, c.layer, c.affected);
        ASSERT_NE(entity, nullptr);
        // The properties are where the override looks for them.
        if (c.layer != -2) {
            EXPECT_NE(propFindPhysCont(entity->GetContainer()), nullptr);
        }
        if (c.affected) {
            EXPECT_NE(propFindPhys(entity->GetContainer()), nullptr);
        }
        physBODY_LINK link(entity->GetInstance());
        for (bool enable : {true, false}) {
            system->SetInstanceCollisionMode(&link, enable);
            EXPECT_EQ(entity->GetInstance()->GetGroups(), c.groups) << c.layer << " " << enable;
        }
    }
    // Without a link or an owner: nothing.
    physBODY_LINK ownerless(nullptr);
    system->SetInstanceCollisionMode(&ownerless, true);
    system->SetInstanceCollisionMode(nullptr, false);
}

namespace {

// A gravity description of the physics props' group, decided by its own
// code (no category layer gives that group).
class PROPS_GROUP_DESC final : public propGRAVITY_DESC {
public:
    explicit PROPS_GROUP_DESC(const propGRAVITY_DESC& base) : propGRAVITY_DESC(base)
    {
        SetCollisionGroup(cdtGROUP_PHYS_PROPS);
    }
};

}   // namespace

// A physical container whose description is of the physics props' group,
// with a physics property affected by the player: enabling makes its
// instance a regular physics body, disabling a physics prop again, and the
// instance is filed anew in the scene's grids each time.
TEST_F(droPhysCollisionMode, APhysicsPropOfThePropsGroupSwitchesBetweenTheTwoGroups)
{
    droPHYS_SYSTEM game;
    physSYSTEM* system = &game;
    const m3dBOX bounds = {{-50.0f, -50.0f, -50.0f}, {50.0f, 50.0f, 50.0f}};
    m_scene->SetBounds(&bounds);
    ASSERT_TRUE(m_scene->BuildInstanceGrid());
    struct CASE {
        uint32_t groups;
        bool affected;
        uint32_t enabled;    // the groups after enabling
        uint32_t disabled;   // ... after disabling
    };
    const CASE cases[] = {
        {cdtGROUP_PHYS_PROPS, true, cdtGROUP_PHYS_REGULAR, cdtGROUP_PHYS_PROPS},
        {cdtGROUP_DEFAULT, true, cdtGROUP_PHYS_REGULAR, cdtGROUP_PHYS_PROPS},
        {0x1000, true, 0x1000, 0x1000},                                           // never changed
        {cdtGROUP_PHYS_PROPS, false, cdtGROUP_PHYS_PROPS, cdtGROUP_PHYS_PROPS},   // no physics property
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.groups);
        entENTITY* entity = Place(c.groups, -1, c.affected);
        ASSERT_NE(entity, nullptr);
        propGRAVITY* gravity = droFindGravityProperty(entity);
        ASSERT_NE(gravity, nullptr);
        auto* original = dynamic_cast<propGRAVITY_DESC*>(gravity->GetDesc());
        ASSERT_NE(original, nullptr);
        dsREF_PTR<PROPS_GROUP_DESC> desc(new PROPS_GROUP_DESC(*original));
        gravity->SetDesc(desc.Get());
        ASSERT_EQ(desc->GetCollisionGroup(), cdtGROUP_PHYS_PROPS);
        objINSTANCE* instance = entity->GetInstance();
        physBODY_LINK link(instance);
        const bool changes = c.enabled != c.groups;
        instance->SetGridSizeClass(objGRID_CLASS_UNKNOWN);
        system->SetInstanceCollisionMode(&link, true);
        EXPECT_EQ(instance->GetGroups(), c.enabled);
        EXPECT_EQ(instance->GetGridSizeClass() != objGRID_CLASS_UNKNOWN, changes);
        instance->SetGridSizeClass(objGRID_CLASS_UNKNOWN);
        system->SetInstanceCollisionMode(&link, false);
        EXPECT_EQ(instance->GetGroups(), c.disabled);
        EXPECT_EQ(instance->GetGridSizeClass() != objGRID_CLASS_UNKNOWN, changes);
        system->SetInstanceCollisionMode(&link, true);
        EXPECT_EQ(instance->GetGroups(), c.enabled);
        gravity->SetDesc(original);
    }
    m_scene->DestroyInstanceGrid();
}

namespace {

// A breakable object whose gravity property's script handles "OnDamage"
// (it compiles into the object's class with the property's events) and
// keeps the last record.
const char kBreakable[] = "properties {\n gravity {\n  type = \"gravity\"\n  ssl_programm = <<<\n"
                          "var damaged : int\n"
                          "var last : dmgSIMPLE_DAMAGE\n"
                          "override OnDamage(*)\n"
                          "  damaged := damaged + 1\n"
                          "  last := dmg\n"
                          "end\n"
                          ">>>\n }\n}\n";

}   // namespace

class droPhysDestructiblePiece : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        m_bullet = dmgREGISTRY::Get().AddType("bullet");
        gravity_test::RegisterGravityProperty();
        Derive("t_breakable", "entity", kBreakable);
        m_entity = StartEntity("t_breakable", "breakable_1");
        ASSERT_NE(m_entity, nullptr);
        ASSERT_NE(droFindGravityProperty(m_entity), nullptr);
        m_shooter = StartEntity("entity", "shooter");
        ASSERT_NE(m_shooter, nullptr);
    }
    void TearDown() override
    {
        dmgREGISTRY::Get().Clear();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    int Damaged() const
    {
        dsDATA value;
        EXPECT_TRUE(m_entity->GetSslObj().GetVarByName(dsSTRID("damaged"), value).IsOk());
        return value.AsInt();
    }
    // The record the script kept last; null before any.
    const dmgSIMPLE_DAMAGE* Last()
    {
        m_last.Clear();
        EXPECT_TRUE(m_entity->GetSslObj().GetVarByName(dsSTRID("last"), m_last).IsOk());
        return dmgSimpleDamageOf(m_last);
    }
    dmgDAMAGE Hit(float amount) const
    {
        dmgDAMAGE damage(m_bullet, amount);
        damage.params.sender.Set(m_shooter);
        damage.params.shooter.Set(m_shooter);
        damage.params.isDirectHit = 1;
        return damage;
    }

    const dmgTYPE* m_bullet = nullptr;
    entENTITY* m_entity = nullptr;
    entENTITY* m_shooter = nullptr;
    dsDATA m_last;
};

// The hook hands the gravity property a compact record of the damage; the
// script's "OnDamage" gets a copy of its own.
TEST_F(droPhysDestructiblePiece, TheGravityPropertyHearsTheDamageAsACompactRecord)
{
    droPHYS_SYSTEM game;
    physSYSTEM* system = &game;
    dmgDAMAGE damage = Hit(40.0f);
    system->OnDestructiblePiece(m_entity->GetInstance(), &damage);
    EXPECT_EQ(Damaged(), 1);
    const dmgSIMPLE_DAMAGE* record = Last();
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->amount, 40.0f);
    EXPECT_EQ(record->type, m_bullet);
    EXPECT_EQ(record->sender.Get(), m_shooter);
    EXPECT_EQ(record->shooter.Get(), m_shooter);
    EXPECT_TRUE(record->isDirectHit);

    // Nothing without damage, instance, entity or gravity property.
    entENTITY* plain = StartEntity("entity", "plain");
    objINSTANCE loose;
    system->OnDestructiblePiece(m_entity->GetInstance(), nullptr);
    system->OnDestructiblePiece(nullptr, &damage);
    system->OnDestructiblePiece(&loose, &damage);
    system->OnDestructiblePiece(plain->GetInstance(), &damage);
    EXPECT_EQ(Damaged(), 1);
}

// A hit the destructible receives is shown to the physics system from the
// step, before the pieces take it: the gravity property hears it once,
// whether the hit waited for the step or came inside it.
TEST_F(droPhysDestructiblePiece, AHitOnTheDestructibleReachesTheGravityPropertyFromTheStep)
{
    droPHYS_SYSTEM game;
    objINSTANCE* instance = m_entity->GetInstance();
    auto* set = new physBODY_SET(instance, physRB_PARAMS{});
    m3dOBJECT node;
    node.SetName("lid");
    auto* piece = new physBODY(instance);
    piece->GetLink().SetNode(0, &node);
    set->Add(piece);
    physAttachBodySet(instance, set);
    ASSERT_TRUE(atkRegisterRbHkxProperty() || propGetBrand()->FindDesc("main_rb_hkx"));
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("main_rb_hkx");
    ASSERT_NE(entry, nullptr);
    propGetBrand()->ParseDescTree(entry);
    auto* destructible = dynamic_cast<propRB_HKX*>(propCreateObject(entry));
    ASSERT_NE(destructible, nullptr);
    auto* destructibleDesc = dynamic_cast<propFIREABLE_DESC*>(entry->prototype.Get());
    ASSERT_NE(destructibleDesc, nullptr);
    destructibleDesc->baseHealth = 100.0f;
    destructible->SetDesc(destructibleDesc);
    destructible->Attach(m_entity, propCREATE_CONTEXT{});
    ASSERT_TRUE(destructible->Init());
    m_entity->GetContainer()->AppendPlain(destructible);

    dmgDAMAGE damage = Hit(40.0f);
    damage.params.SetHitObject(&node);
    destructible->TakeDamage(damage);
    EXPECT_EQ(Damaged(), 0);   // queued for the step
    game.PostStep(0.016f);
    EXPECT_EQ(Damaged(), 1);
    const dmgSIMPLE_DAMAGE* record = Last();
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->amount, 40.0f);
    EXPECT_FLOAT_EQ(destructible->GetPieceHealth(piece), 60.0f);
    game.PostStep(0.016f);
    EXPECT_EQ(Damaged(), 1);
    // A hit arriving inside the step is shown at once.
    game.Hold();
    destructible->TakeDamage(damage);
    game.Release();
    EXPECT_EQ(Damaged(), 2);
    EXPECT_FLOAT_EQ(destructible->GetPieceHealth(piece), 20.0f);
    physAttachBodySet(instance, nullptr);
}
