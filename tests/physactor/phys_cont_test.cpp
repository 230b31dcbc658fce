// The physical container: rest and impact reports, the thrown body's
// impacts (deduplication, the dispatcher by name, the hit event) and its
// flight (warnings ahead, multiple damage along the way), the
// multiple-damage ring and its damage type, the velocity limits, the
// description's category, collision group and overrides, and contacts that
// allocate nothing.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fx/ee_base.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// What the test dispatchers are handed, and the end effects they queue
// ("follow:" with the effect's scale in hundredths).
std::vector<std::string>* gContDispatched = nullptr;
int* gContCount = nullptr;

// An end effect that records the scale it is made at.
class CONT_RECORDING_EFFECT : public eeBASE {
public:
    entENTITY* Create(const cdtRESULT&, entENTITY*, const void*, const m3dV*, float scale, bool* appeared) override
    {
        if (gContDispatched)
            gContDispatched->push_back("follow:" + std::to_string(int(scale * 100.0f + 0.5f)));
        *appeared = true;
        return nullptr;
    }
};

// A dispatcher that records what it was handed and queues an end effect.
class CONT_RECORDING_DISPATCHER : public dspDESC {
public:
    void ReadParams(const psSECTION& section) override
    {
        dspDESC::ReadParams(section);
        dsREF_PTR<eeBASE> effect(new CONT_RECORDING_EFFECT());
        effect->typeId = dsSTRID("default");
        endEffects.Insert(effect);
    }
    void ApplyDamage(dspPARAMS& params) override
    {
        if (gContDispatched)
            gContDispatched->push_back(
                "dispatch:" + std::string(params.GetInstance() ? params.GetInstance()->GetName().CStr() : "point"));
    }
};

// The same, its end effect scaled by the body size.
class CONT_SCALED_DISPATCHER final : public CONT_RECORDING_DISPATCHER {
public:
    void ReadParams(const psSECTION& section) override
    {
        CONT_RECORDING_DISPATCHER::ReadParams(section);
        isScaleEE = true;
    }
};

// A dispatcher that counts what it was handed.
class CONT_COUNTING_DISPATCHER final : public dspDESC {
public:
    void ApplyDamage(dspPARAMS&) override
    {
        if (gContCount)
            ++*gContCount;
    }
};

const char* const kContHandlers =
    "var log : string\n"
    "override BEFORE_CDT_HAPPENED(*)\n  log := log + \"warn:\" + hitObjType + \":\" + hitInstName + \";\"\nend\n"
    "override HIT_HAPPENED_RAGDOLL(*)\n  log := log + objName + \":\" + hitObjType + \":\" + "
    "hitInstName + \";\"\nend\n";

std::vector<std::string>* gContLogLines = nullptr;
void KeepContLogLine(const char* text)
{
    if (gContLogLines && text)
        gContLogLines->push_back(text);
}

// A ragdoll of a given weight whose bones keep the velocities they are
// given.
class CONT_RAGDOLL final : public physRAGDOLL_BASE {
public:
    CONT_RAGDOLL(objINSTANCE* owner, float mass) : physRAGDOLL_BASE(owner) { m_totalMass = mass; }
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    int32_t GetBoneCount() const override { return 3; }
    void GetBoneVelocities(int32_t bone, m3dV& linear, m3dV& angular) override
    {
        linear = this->linear[bone];
        angular = this->angular[bone];
    }
    void GetBoneLinearVelocity(int32_t bone, m3dV& out) override { out = linear[bone]; }
    void SetBoneLinearVelocity(int32_t bone, const m3dV& v) override { linear[bone] = v; }
    void SetBoneAngularVelocity(int32_t bone, const m3dV& v) override { angular[bone] = v; }

    m3dV linear[3] = {m3dV{20.0f, 0.0f, 0.0f}, m3dV{0.0f, 4.0f, 0.0f}, m3dV{0.0f, 0.0f, 2.0f}};
    m3dV angular[3] = {m3dV{0.0f, 30.0f, 0.0f}, m3dV{0.0f, 30.0f, 0.0f}, m3dV{0.0f, 30.0f, 0.0f}};
};

class PhysCont : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(propRegisterPhys());
        ASSERT_NE(propGetBrand()->FindDesc("phys_cont"), nullptr);
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        // The tests read and set the bodies directly, as the main thread
        // does while it holds the physics.
        m_system.Hold();
        m_shape.reset(m_system.CreateSphereShape(0.5f));
        m_self = Make("entity", "crate");
        m_other = Make("entity", "barrel");
        ASSERT_NE(m_self, nullptr);
        ASSERT_NE(m_other, nullptr);
        m_ownBody = BodyOf(m_self, "crate_body", 2.0f);
        m_otherBody = BodyOf(m_other, "barrel_body", 2.0f);
        m_categoryRef = dsREF_PTR<propPHYS_CATEGORY>(new propPHYS_CATEGORY());
        m_category = m_categoryRef.Get();
        m_ground = new physBODY(nullptr);
        m_category->nameDisp = dsSTRING("t_disp");
        m_category->velocity = 0.0f;
        gsFRAME_STATE::SetFrameTime(0.1f);
        BRAND* dispatchers = dspCreateDispatcherRegistry();
        RegisterClass<CONT_RECORDING_DISPATCHER>("t_disp", "dsp_base", dispatchers);
        RegisterClass<CONT_SCALED_DISPATCHER>("t_radius", "dsp_base", dispatchers);
        RegisterClass<CONT_COUNTING_DISPATCHER>("t_count", "dsp_base", dispatchers);
        gContDispatched = &m_dispatched;
        m_effects = std::make_unique<dspEFFECT_QUEUE>();
        dmgREGISTRY::Get().Clear();
    }
    void TearDown() override
    {
        gContLogLines = nullptr;
        osSetLogOutputHook(nullptr);
        m_effects.reset();
        gContDispatched = nullptr;
        gContCount = nullptr;
        dspDestroyDispatcherRegistry();
        dmgREGISTRY::Get().Clear();
        delete m_property;
        m_categoryRef = dsREF_PTR<propPHYS_CATEGORY>();
        delete m_ground;
        for (entENTITY* entity : {m_self, m_other}) {
            physAttachBodySet(entity->GetInstance(), nullptr);
            delete entity;
        }
        for (m3dOBJECT* node : m_nodes)
            m3dOBJECT::DeleteTree(node);
        m_objects.clear();
        m_system.GetOperations().ClearAll();
        m_system.SetBusy(0);
        gsFRAME_STATE::SetFrameTime(0.0f);
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    // A body set of one sphere of that mass for the entity.
    physRIGID_OBJECT* BodyOf(entENTITY* entity, const char* name, float mass)
    {
        objINSTANCE* instance = entity->GetInstance();
        auto* set = new physBODY_SET(instance, physRB_PARAMS{});
        physAttachBodySet(instance, set);
        physBODY_DESC desc;
        desc.mass = mass;
        physRIGID_OBJECT* body = m_system.CreateRigidBody(&desc, m_shape.get(), instance);
        m_system.AddToWorld(body);
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        m_nodes.push_back(node);
        body->GetLink().SetNode(0, node);
        set->Add(body);
        return body;
    }
    // The kit makes no dynamic body lighter than 15: the lighter ones are
    // set on the kit body.
    static void SetMass(physRIGID_OBJECT* body, float mass)
    {
        body->GetProxy()->GetKitBody()->setMassProps(mass, btVector3(0.1f, 0.1f, 0.1f));
    }
    // The container of m_self with the category, bound to the handlers.
    propPHYS_CONT* Property(propPHYS_CATEGORY* category, bool init = true, bool handlers = true)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys_cont");
        propGetBrand()->ParseDescTree(entry);
        m_property = dynamic_cast<propPHYS_CONT*>(propCreateObject(entry));
        auto* desc = new physCONT_DESC(*dynamic_cast<physCONT_DESC*>(entry->prototype.Get()));
        desc->SetCategory(category);
        m_property->SetDesc(desc);
        m_property->Attach(m_self, propCREATE_CONTEXT{});
        desc->BuildClass(false, false);
        const sslCLASS_REF cls = sys->CreateClass(desc->GetClass());
        if (handlers) {
            EXPECT_TRUE(cls.ParseScript(kContHandlers, "test").IsOk());
        }
        const sslOBJ_REF object = sys->CreateObject(cls, "phys_cont", m_property);
        m_property->SetSslObj(object);
        m_objects.push_back(object);
        if (init) {
            EXPECT_TRUE(m_property->Init());
        }
        return m_property;
    }
    // A contact of the own body at the point, with the other body (m_ground:
    // static geometry; null: no other side), with the own body's speed
    // along x (m/s).
    physCOLLISION_EVENT Contact(const m3dV& point, physBODY* other, float speed = 5.0f, float normalSpeed = 0.0f)
    {
        physCOLLISION_EVENT contact;
        contact.link = &m_ownBody->GetLink();
        contact.other = other ? &other->GetLink() : nullptr;
        contact.point = point;
        contact.velocity = m3dV{speed, 0.0f, 0.0f};
        contact.normalSpeed = -normalSpeed;
        return contact;
    }
    std::string TakeLog()
    {
        dsDATA value;
        if (!m_property->GetSslObj().GetVarByName(dsSTRID("log"), value).IsOk())
            return "<none>";
        const std::string text = value.AsString().CStr();
        m_property->GetSslObj().SetVarByName(dsSTRID("log"), dsDATA::FromString(dsSTRING("")));
        return text;
    }
    // Plays the queued end effects, then the lines.
    std::string TakeDispatched()
    {
        PlayEffects();
        std::string text;
        for (const std::string& line : m_dispatched)
            text += line + ";";
        m_dispatched.clear();
        return text;
    }
    // Whether the owner's state bit is set; clears the owner's bits.
    bool TakeState(const char* name)
    {
        const bool set = m_self->TestStateBit(name);
        m_self->GetStateBits().ClearAll();
        return set;
    }

    // A section of the text; the loader keeps what it read.
    void PlayEffects()
    {
        while (m_effects && m_effects->Count() > 0)
            m_effects->Update();
    }
    psSECTION ParseCont(const char* text) { return m_loader.ParseText(dsSTRING(text), "x", "", "mem"); }

    psLOADER m_loader;
    physSYSTEM_HK m_system;
    std::unique_ptr<physSHAPE> m_shape;
    entENTITY* m_self = nullptr;
    entENTITY* m_other = nullptr;
    physRIGID_OBJECT* m_ownBody = nullptr;
    physRIGID_OBJECT* m_otherBody = nullptr;
    dsREF_PTR<propPHYS_CATEGORY> m_categoryRef;
    propPHYS_CATEGORY* m_category = nullptr;
    physBODY* m_ground = nullptr;   // a body of no instance: static geometry
    propPHYS_CONT* m_property = nullptr;
    std::vector<std::string> m_dispatched;
    std::unique_ptr<dspEFFECT_QUEUE> m_effects;
    std::vector<m3dOBJECT*> m_nodes;
    std::vector<sslOBJ_REF> m_objects;
};

TEST_F(PhysCont, RestIsReportedOnceAndReArmedAboveTheRestVelocity)
{
    Property(m_category);
    struct STEP {
        float speed;
        bool rest;
    };
    // Still bodies (below 1e-3 m/s) are not coming to rest; 1.0 is the
    // rest velocity of the class.
    const STEP steps[] = {{2.0f, false}, {0.0f, false}, {0.5f, true}, {0.4f, false},
                          {0.9f, false}, {1.5f, false}, {0.5f, true}, {0.2f, false}};
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.speed);
        m_ownBody->SetLinearVelocity(m3dV{step.speed, 0.0f, 0.0f});
        m_property->Update();
        EXPECT_EQ(TakeState("EE_REST"), step.rest);
    }
    EXPECT_NE(m_property->GetContFlags() & physCONT_UPDATED, 0);
}

TEST_F(PhysCont, ASecondImpactNearTheFirstCountsOnlyAfterTheTimer)
{
    Property(m_category);
    const m3dV first{0.0f, 0.0f, 0.0f};
    const m3dV near{1.0f, 0.0f, 0.0f};
    m_property->StartThrown(m_ownBody);
    m_property->OnContact(Contact(first, m_otherBody));
    EXPECT_EQ(TakeDispatched(), "dispatch:barrel;follow:100;");
    EXPECT_EQ(TakeLog(), "crate_body:default:barrel;");
    // A single-damage throw ends at its first contact.
    EXPECT_EQ(m_property->GetContFlags() & physCONT_THROWN, 0);

    m_property->StartThrown(m_ownBody);
    m_property->OnContact(Contact(near, m_otherBody));
    EXPECT_EQ(TakeDispatched(), "");   // within 1.5 and the second
    EXPECT_EQ(TakeLog(), "");

    // At 0.6 s the timer still runs: ignored again, and the timer is not
    // set anew by an ignored contact.
    for (int i = 0; i < 6; ++i)
        m_property->Update();   // 0.1 s a frame
    EXPECT_TRUE(m_property->GetContactTimer() > 0.0f);
    m_property->StartThrown(m_ownBody);
    m_property->OnContact(Contact(near, m_otherBody));
    EXPECT_EQ(TakeDispatched(), "");
    EXPECT_EQ(TakeLog(), "");

    for (int i = 0; i < 5; ++i)
        m_property->Update();   // past 1.0 s
    EXPECT_FALSE(m_property->GetContactTimer() > 0.0f);
    m_property->StartThrown(m_ownBody);
    m_property->OnContact(Contact(near, m_ground));
    // Static geometry: a point-only hit, reported as "stat".
    EXPECT_EQ(TakeDispatched(), "dispatch:point;follow:100;");
    EXPECT_EQ(TakeLog(), "crate_body:default:stat;");
}

TEST_F(PhysCont, TheCategoryDecidesWhetherAnImpactIsDispatched)
{
    struct CASE {
        const char* nameDisp;
        float velocity;   // km/h
        bool excludeOther;
        const char* dispatched;
        const char* log;
    };
    const CASE cases[] = {
        {"t_disp", 0.0f, false, "dispatch:barrel;follow:100;", "crate_body:default:barrel;"},
        {"", 0.0f, false, "", ""},                                      // no dispatcher named: the handler is off
        {"t_missing", 0.0f, false, "", "crate_body:default:barrel;"},   // unknown: no damage
        {"t_disp", 100.0f, false, "", ""},                              // 18 km/h is below the least speed
        {"t_disp", 0.0f, true, "", "crate_body:default:barrel;"},       // the thrower is spared
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.nameDisp);
        auto* category = new propPHYS_CATEGORY();
        category->nameDisp = dsSTRING(c.nameDisp);
        category->velocity = c.velocity;
        delete m_property;
        Property(category);
        if (c.excludeOther)
            m_property->SetExcluded(m_other);
        m_property->StartThrown(m_ownBody);
        m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, m_otherBody));
        EXPECT_EQ(TakeDispatched(), c.dispatched);
        EXPECT_EQ(TakeLog(), c.log);
    }
    // A dispatcher that scales its end effect by the body size gets at most 1.0.
    auto* category = new propPHYS_CATEGORY();
    category->nameDisp = dsSTRING("T_RADIUS");   // by name, whatever the letter case
    category->velocity = 0.0f;
    delete m_property;
    Property(category);
    m_property->StartThrown(m_ownBody);
    m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, m_otherBody));
    const std::string dispatched = TakeDispatched();
    EXPECT_EQ(dispatched.rfind("dispatch:barrel;follow:", 0), 0u) << dispatched;
    const int factor = std::stoi(dispatched.substr(std::string("dispatch:barrel;follow:").size()));
    EXPECT_GT(factor, 0);
    EXPECT_LE(factor, 100);
}

TEST_F(PhysCont, MultipleDamageNeedsItsDamageTypeAndKeepsATenPointRing)
{
    m_category->flags |= propPHYS_CAT_MULTIPLE_DAMAGE;
    m_category->nameDmgTypeThrown = dsSTRING("thrown");
    std::vector<std::string> lines;
    gContLogLines = &lines;
    osSetLogOutputHook(KeepContLogLine);
    Property(m_category, false);
    EXPECT_FALSE(m_property->Init());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "isUseMultipleDmg is turn on but nameDmgTypeThrown is empty in crate");

    dmgREGISTRY::Get().AddType("thrown");
    EXPECT_TRUE(m_property->Init());
    EXPECT_EQ(m_property->GetContactRing().Count(), physCONT_RING_SIZE);
    m_property->StartThrown(m_ownBody);
    EXPECT_NE(m_ownBody->GetFlags() & physCONT_BODY_MULTIPLE_DAMAGE, 0u);
    // Every speed passes; a contact within 5.0 of a ring point is the same.
    struct HIT {
        float x;
        bool counts;
    };
    const HIT hits[] = {{0.0f, true}, {4.0f, false}, {6.0f, true}, {11.5f, true}, {10.0f, false}};
    for (const HIT& hit : hits) {
        SCOPED_TRACE(hit.x);
        m_property->OnContact(Contact(m3dV{hit.x, 0.0f, 0.0f}, m_otherBody, 0.01f));
        EXPECT_EQ(TakeDispatched().empty(), !hit.counts);
    }
    // The throw lasts through contacts; slower than 1.0 from the fifth
    // frame on it ends and the body's flag is cleared.
    EXPECT_NE(m_property->GetContFlags() & physCONT_THROWN, 0);
    m_ownBody->SetLinearVelocity(m3dV{0.5f, 0.0f, 0.0f});
    for (int frame = 1; frame <= 5; ++frame) {
        EXPECT_NE(m_property->GetContFlags() & physCONT_THROWN, 0) << frame;
        m_property->Update();
    }
    EXPECT_EQ(m_property->GetContFlags() & physCONT_THROWN, 0);
    EXPECT_EQ(m_ownBody->GetFlags() & physCONT_BODY_MULTIPLE_DAMAGE, 0u);
}

TEST_F(PhysCont, ACategoryChangedToMultipleDamageAfterInitGetsItsRing)
{
    Property(m_category);
    EXPECT_EQ(m_property->GetContactRing().Count(), 0);
    auto* multiple = new propPHYS_CATEGORY();
    multiple->flags = propPHYS_CAT_MULTIPLE_DAMAGE;
    multiple->nameDisp = dsSTRING("t_disp");
    m_property->SetCategory(multiple);
    EXPECT_EQ(m_property->GetContactRing().Count(), physCONT_RING_SIZE);
    m_property->StartThrown(m_ownBody);
    for (int i = 0; i < 25; ++i)
        m_property->OnContact(Contact(m3dV{10.0f * float(i), 0.0f, 0.0f}, m_otherBody));
    EXPECT_EQ(m_property->GetContactRing().Count(), physCONT_RING_SIZE);
    PlayEffects();
    EXPECT_EQ(m_dispatched.size(), 50u);   // every far contact, dispatched and followed up
}

TEST_F(PhysCont, ImpactsAreHeardOncePerMetreOfTravel)
{
    m_category->soundVelocity = 3.6f;   // 1 m/s
    Property(m_category);
    struct STEP {
        float x;       // where the body is
        float speed;   // m/s along the normal
        bool heard;
    };
    const STEP steps[] = {{0.0f, 2.0f, true}, {0.0f, 2.0f, false}, {0.5f, 2.0f, false}, {1.2f, 0.5f, false},
                          {1.2f, 2.0f, true}, {0.5f, 2.0f, false}, {0.1f, 2.0f, true}};
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.x);
        m3dMATR placed;
        placed.SetIdentity();
        placed.m[3][0] = step.x;
        m_ownBody->SetTransform(placed);
        m_property->OnContact(Contact(m3dV{step.x, 0.0f, 0.0f}, m_otherBody, 0.0f, step.speed));
        EXPECT_EQ(TakeState("CDT_HAPPENED"), step.heard);
    }
}

TEST_F(PhysCont, AContactLimitsALightBodysVelocities)
{
    Property(m_category);
    struct CASE {
        float mass;
        bool withOther;
        float linear;   // the speed left after the contact
    };
    const CASE cases[] = {
        {0.5f, false, 10.0f},    // static geometry: 10
        {0.5f, true, 7.5f},      // another instance: 7.5
        {200.0f, true, 30.0f},   // heavier than 10: no limit
    };
    // No other side at all (category index 5): no limit either.
    m_ownBody->SetLinearVelocity(m3dV{30.0f, 0.0f, 0.0f});
    m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, nullptr));
    m3dV unlimited;
    m_ownBody->GetLinearVelocity(unlimited);
    EXPECT_NEAR(unlimited.Length(), 30.0f, 1e-3f);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.mass);
        physAttachBodySet(m_self->GetInstance(), nullptr);
        m_ownBody = BodyOf(m_self, "crate_body", c.mass);
        m_ownBody->SetLinearVelocity(m3dV{30.0f, 0.0f, 0.0f});
        m_ownBody->SetAngularVelocity(m3dV{0.0f, 0.0f, 30.0f});
        SetMass(m_ownBody, c.mass);
        ASSERT_NEAR(m_ownBody->GetInverseMass(), 1.0f / c.mass, 1e-6f);
        m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, c.withOther ? m_otherBody : m_ground));
        m3dV v;
        m_ownBody->GetLinearVelocity(v);
        EXPECT_NEAR(v.Length(), c.linear, 1e-3f);
    }
    m3dV spin;
    m_ownBody->GetAngularVelocity(spin);
    EXPECT_NEAR(spin.Length(), 30.0f, 1e-3f);
    // The category's own limits replace the defaults.
    m_category->cdtLinVelMax = 3.0f;
    m_category->cdtAngVelMax = 2.0f;
    physAttachBodySet(m_self->GetInstance(), nullptr);
    m_ownBody = BodyOf(m_self, "crate_body", 0.5f);
    SetMass(m_ownBody, 0.5f);
    m_ownBody->SetLinearVelocity(m3dV{30.0f, 0.0f, 0.0f});
    m_ownBody->SetAngularVelocity(m3dV{0.0f, 0.0f, 30.0f});
    m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, m_ground));
    m3dV v;
    m_ownBody->GetLinearVelocity(v);
    m_ownBody->GetAngularVelocity(spin);
    EXPECT_NEAR(v.Length(), 3.0f, 1e-3f);
    EXPECT_NEAR(spin.Length(), 2.0f, 1e-3f);
}

TEST_F(PhysCont, ABoneContactHoldsTheRagdollsBonesToTheCategorysLimits)
{
    Property(m_category);
    m_category->maxLinVelStopByTouchRagdoll = 3.0f;
    m_category->maxLinVelThrownRagdoll = 6.0f;
    objINSTANCE* instance = m_self->GetInstance();
    physBODY_LINK bone(instance);
    bone.kind = 1;
    // Light enough for the body limits of a contact.
    SetMass(m_ownBody, 0.5f);
    struct CASE {
        float mass;
        bool stopped;
        bool reportedToOther;   // the contact is reported to the other body
        float speeds[3];        // the bones' speeds after the contact
    };
    const CASE cases[] = {
        {100.0f, false, false, {20.0f, 4.0f, 2.0f}},   // heavy and moving: no limit
        {100.0f, true, false, {3.0f, 3.0f, 2.0f}},     // stopped by a touch
        {8.0f, false, false, {6.0f, 4.0f, 2.0f}},      // light: the thrown limit
        {8.0f, true, false, {3.0f, 3.0f, 2.0f}},       // both: the lower one
        {10.0f, false, true, {6.0f, 4.0f, 2.0f}},      // the other side's record, 10 still light
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.mass << (c.stopped ? " stopped" : "") << (c.reportedToOther ? " B" : ""));
        CONT_RAGDOLL ragdoll(instance, c.mass);
        physSetRagdoll(instance, &ragdoll);
        ragdoll.SetStoppedByTouch(c.stopped);
        physCOLLISION_EVENT contact;
        contact.link = c.reportedToOther ? &m_otherBody->GetLink() : &bone;
        contact.other = c.reportedToOther ? &bone : &m_otherBody->GetLink();
        m_ownBody->SetLinearVelocity(m3dV{30.0f, 0.0f, 0.0f});
        m_property->OnContact(contact);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(ragdoll.linear[i].Length(), c.speeds[i], 1e-4f) << "bone " << i;
            EXPECT_NEAR(ragdoll.angular[i].Length(), 30.0f, 1e-4f) << "spins are left";
        }
        // The bones' own limits replace the body limits of side A.
        m3dV body;
        m_ownBody->GetLinearVelocity(body);
        EXPECT_NEAR(body.Length(), 30.0f, 1e-3f);
        physSetRagdoll(instance, nullptr);
    }
    // A bone of another entity's ragdoll changes nothing here.
    physBODY_LINK foreign(m_other->GetInstance());
    foreign.kind = 1;
    CONT_RAGDOLL theirs(m_other->GetInstance(), 1.0f);
    physSetRagdoll(m_other->GetInstance(), &theirs);
    physCOLLISION_EVENT contact;
    contact.link = &foreign;
    contact.other = &m_ownBody->GetLink();
    m_property->OnContact(contact);
    EXPECT_NEAR(theirs.linear[0].Length(), 20.0f, 1e-4f);
    physSetRagdoll(m_other->GetInstance(), nullptr);
}

TEST_F(PhysCont, ANegativeLimitFromDataStopsAndNeverReverses)
{
    Property(m_category);
    objINSTANCE* instance = m_self->GetInstance();
    physBODY_LINK bone(instance);
    bone.kind = 1;
    // Light and stopped by a touch: both ragdoll limits apply.
    m_category->maxLinVelStopByTouchRagdoll = -3.0f;
    m_category->maxLinVelThrownRagdoll = -6.0f;
    CONT_RAGDOLL ragdoll(instance, 8.0f);
    physSetRagdoll(instance, &ragdoll);
    ragdoll.SetStoppedByTouch(true);
    physCOLLISION_EVENT contact;
    contact.link = &bone;
    contact.other = &m_otherBody->GetLink();
    m_property->OnContact(contact);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(ragdoll.linear[i].Length(), 0.0f, 1e-6f) << "bone " << i;
    physSetRagdoll(instance, nullptr);
    // Negative contact limits are the defaults (10 against static geometry).
    m_category->cdtLinVelMax = -3.0f;
    m_category->cdtAngVelMax = -2.0f;
    SetMass(m_ownBody, 0.5f);
    m_ownBody->SetLinearVelocity(m3dV{30.0f, 0.0f, 0.0f});
    m_ownBody->SetAngularVelocity(m3dV{0.0f, 0.0f, 30.0f});
    m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, m_ground));
    m3dV v;
    m_ownBody->GetLinearVelocity(v);
    EXPECT_NEAR(v.x, 10.0f, 1e-3f);
    m_ownBody->GetAngularVelocity(v);
    EXPECT_NEAR(v.z, 6.0f, 1e-3f);
}

TEST_F(PhysCont, ThePropsGroupWaitsForAStateMachineThatAllowsIt)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    fsmRegisterFsmTypes();
    if (!fsmLibrary().FindFactory(dsSTRID("common")))
        fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
    Derive("t_fsm_crate", "entity",
           "properties {\n m { type = \"fsm\"\n descFsm { nameStateFactory = \"common\"\n"
           " states { UNDEF { type = \"base\" } } } }\n}\n");
    entENTITY* machine = StartEntity("t_fsm_crate", "fsm_crate");
    ASSERT_NE(machine, nullptr);
    const propBASE* fsm = propFindFsm(machine->GetContainer());
    ASSERT_NE(fsm, nullptr);
    auto* fsmDesc = const_cast<propFSM_DESC*>(dynamic_cast<const propFSM_DESC*>(fsm->GetDesc()));
    ASSERT_NE(fsmDesc, nullptr);
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys_cont");
    propGetBrand()->ParseDescTree(entry);
    struct CASE {
        uint32_t group;
        bool withMachine;
        uint32_t typeFlags;
        uint32_t groups;   // the instance's groups after PostInit
    };
    const uint32_t before = 0x4;
    const CASE cases[] = {
        {0x10000u, true, 0u, before},                                  // the machine's class lacks the bit
        {0x10000u, true, propFSM_TYPE_ALLOWS_PROPS_GROUP, 0x10000u},   // it has it
        {0x10000u, false, 0u, 0x10000u},                               // no machine at all
        {0x8u, true, 0u, 0x8u},                                        // other groups are always given
        {0u, true, 0u, before},                                        // no group: nothing
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.group << " " << c.withMachine << " " << c.typeFlags);
        entENTITY* owner = c.withMachine ? machine : m_self;
        fsmDesc->SetTypeFlags(c.typeFlags);
        owner->GetInstance()->SetGroups(before);
        auto* property = dynamic_cast<propPHYS_CONT*>(propCreateObject(entry));
        ASSERT_NE(property, nullptr);
        auto* desc = new physCONT_DESC(*dynamic_cast<physCONT_DESC*>(entry->prototype.Get()));
        desc->SetCollisionGroup(c.group);
        property->SetDesc(desc);
        property->Attach(owner, propCREATE_CONTEXT{});
        property->PostInit();
        EXPECT_EQ(owner->GetInstance()->GetGroups(), c.groups);
        delete property;
    }
    fsmDesc->SetTypeFlags(0);
}

TEST_F(PhysCont, AReceiverIsWarnedOfHeavyEnoughThrownBodiesOnceUntilReArmed)
{
    // The receiver is m_self's container; the throwers sit on m_other.
    Property(m_category);
    m_property->SetMinimumCategoryForCdtEvent("heavy");
    m_property->SetMaxVelAfterNotifyCdtEvent(4.0f);
    struct CASE {
        const char* type;
        bool rearm;   // the receiver re-arms first
        const char* log;
    };
    const CASE cases[] = {
        {"averageObj", false, ""},
        {"heavyObj", false, "warn:heavy:barrel;"},
        {"heavyObj", false, ""},   // sent already
        {"aiBoss", true, "warn:heavy:barrel;"},
        {"averageObj", true, ""},
    };
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys_cont");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.type);
        auto* category = new propPHYS_CATEGORY();
        category->typeName = dsSTRID(c.type);
        auto* desc = new physCONT_DESC(*dynamic_cast<physCONT_DESC*>(entry->prototype.Get()));
        desc->SetCategory(category);
        propPHYS_CONT thrower;
        thrower.SetDesc(desc);
        thrower.Attach(m_other, propCREATE_CONTEXT{});
        thrower.StartThrown(m_otherBody);
        m_otherBody->SetLinearVelocity(m3dV{0.0f, 30.0f, 0.0f});
        if (c.rearm)
            m_property->StartApplyBeforeCdtEvent(true);
        const bool warned = thrower.WarnReceiver(*m_property);
        EXPECT_EQ(TakeLog(), c.log);
        m3dV v;
        m_otherBody->GetLinearVelocity(v);
        EXPECT_NEAR(v.Length(), warned ? 4.0f : 30.0f, 1e-3f);
    }
    // Disarmed: nothing.
    m_property->StartApplyBeforeCdtEvent(false);
    propPHYS_CONT plain;
    EXPECT_FALSE(plain.WarnReceiver(*m_property));
}

TEST_F(PhysCont, TheScriptMethodsReachTheContainer)
{
    m_category->typeName = dsSTRID("lightObj");
    Property(m_category);
    ASSERT_EQ(physContScriptCount(), 7);
    const sslOBJ_REF object = m_property->GetSslObj();
    auto call = [&](const char* name, std::vector<dsDATA> arguments) {
        dsDATA result;
        EXPECT_TRUE(object.CallFuncByName(dsSTRID(name), arguments.data(), int(arguments.size()), &result).IsOk())
            << name;
        return result;
    };
    call("SetMinimumCategoryForCdtEvent", {dsDATA::FromString(dsSTRING("light"))});
    EXPECT_EQ(m_property->GetMinimumCategoryForCdtEvent(), 2);
    call("AddCdtListener", {dsDATA::FromString(dsSTRING("OnBump"))});
    EXPECT_EQ(m_property->CountListeners(), 1);
    call("StartApplyBeforeCdtEvent", {dsDATA::FromBool(false)});
    EXPECT_EQ(m_property->GetContFlags() & physCONT_WARNINGS_ARMED, 0);
    EXPECT_EQ(std::string(call("GetBasePhysCategory", {}).AsString().CStr()), "lightObj");
}

TEST_F(PhysCont, ScriptSettersKeepTheirValues)
{
    Property(m_category);
    m_property->SetMinimumCategoryForCdtEvent("heavy");
    EXPECT_EQ(m_property->GetMinimumCategoryForCdtEvent(), 4);
    m_property->SetMinimumCategoryForCdtEvent("Heavy");   // exact texts only
    m_property->SetMinimumCategoryForCdtEvent("none");
    EXPECT_EQ(m_property->GetMinimumCategoryForCdtEvent(), 4);
    m_property->SetMinimumCategoryForCdtEvent("default");
    EXPECT_EQ(m_property->GetMinimumCategoryForCdtEvent(), 0);

    EXPECT_NE(m_property->GetContFlags() & physCONT_WARNINGS_ARMED, 0);
    m_property->StartApplyBeforeCdtEvent(false);
    EXPECT_EQ(m_property->GetContFlags() & physCONT_WARNINGS_ARMED, 0);
    m_property->StartApplyBeforeCdtEvent(true);
    EXPECT_NE(m_property->GetContFlags() & physCONT_WARNINGS_ARMED, 0);

    m_property->AddCdtListener(dsSTRID("OnBump"));
    m_property->AddCdtListener(dsSTRID("OnBump"));
    EXPECT_EQ(m_property->CountListeners(), 1);
    m_property->RemoveCdtListener(dsSTRID("OnOther"));
    m_property->RemoveCdtListener(dsSTRID("OnBump"));
    EXPECT_EQ(m_property->CountListeners(), 0);

    // The touched set lives one update.
    m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, m_otherBody));
    m_property->OnContact(Contact(m3dV{0.0f, 0.0f, 0.0f}, m_otherBody));
    EXPECT_EQ(m_property->CountTouched(), 1);
    m_property->Update();
    EXPECT_EQ(m_property->CountTouched(), 0);
}

TEST_F(PhysCont, AThousandContactsAfterInitAllocateNothing)
{
    int dispatched = 0;
    gContCount = &dispatched;
    for (const bool multiple : {false, true}) {
        SCOPED_TRACE(multiple);
        auto* category = new propPHYS_CATEGORY();
        category->nameDisp = dsSTRING("t_count");
        category->velocity = 0.0f;
        category->soundVelocity = 1000.0f;
        if (multiple) {
            category->flags = propPHYS_CAT_MULTIPLE_DAMAGE;
            category->nameDmgTypeThrown = dsSTRING("thrown");
            dmgREGISTRY::Get().AddType("thrown");
        }
        delete m_property;
        Property(category, true, false);
        m_property->StartThrown(m_ownBody);
        // The hit event's texts are made by the first hit of the run.
        m_property->OnContact(Contact(m3dV{-100.0f, 0.0f, 0.0f}, m_ground));
        m_property->StartThrown(m_ownBody);
        dispatched = 0;
        const int64_t before = dsHeapGetAllocationCount();
        // Ten far points a step apart for the ring, the rest near them.
        for (int i = 0; i < 1000; ++i)
            m_property->OnContact(
                Contact(m3dV{10.0f * float(i % 10), 0.0f, 0.0f}, i % 2 ? m_otherBody : m_ground, 5.0f, 2.0f));
        EXPECT_EQ(dsHeapGetAllocationCount(), before);
        EXPECT_EQ(dispatched, multiple ? 10 : 1);
    }
    gContCount = nullptr;
}

TEST_F(PhysCont, TheDescriptionReadsTheCategoryAndItsCollisionGroup)
{
    // Without a category the base type is empty.
    physCONT_DESC plain;
    EXPECT_STREQ(plain.GetBasePhysCategory(), "");
    EXPECT_EQ(plain.GetCollisionGroup(), 0u);
    EXPECT_FLOAT_EQ(plain.GetRestVelocity(), 1.0f);

    struct CASE {
        int layer;   // -1: none
        uint32_t group;
        bool layerKept;
    };
    const CASE cases[] = {{-1, 0u, false}, {0, 1u, true}, {3, 8u, true}, {16, 0u, false}, {17, 0x20000u, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.layer);
        auto* category = new propPHYS_CATEGORY();
        category->typeName = dsSTRID("heavyObj");
        if (c.layer >= 0)
            category->flags = static_cast<uint8_t>(propPHYS_CAT_LAYER_GIVEN | (c.layer << propPHYS_CAT_LAYER_SHIFT));
        physCONT_DESC desc;
        desc.SetCategory(category);
        EXPECT_EQ(desc.GetCollisionGroup(), c.group);
        EXPECT_EQ((category->flags & propPHYS_CAT_LAYER_GIVEN) != 0, c.layerKept);
        EXPECT_STREQ(desc.GetBasePhysCategory(), "heavyObj");
    }

    physCONT_DESC read;
    read.ReadParams(ParseCont("restVelocity = 0.25\ncdtFlags = [\"no_cam\", \"no_ai\"]"), "test");
    EXPECT_FLOAT_EQ(read.GetRestVelocity(), 0.25f);
    EXPECT_TRUE(read.GetCollisionFlags().Test(fsmNameIndex(dsSTRID("no_cam"))));
    EXPECT_TRUE(read.GetCollisionFlags().Test(fsmNameIndex(dsSTRID("no_ai"))));
}

TEST_F(PhysCont, OverridesAreReadOverTheNamedCategory)
{
    BRAND_FACTORY* brand = propCreatePhysCategoryBrand();
    ASSERT_NE(brand, nullptr);
    BrandRegisterClass(brand, "t_crate", "base", &BrandCreateDesc<propPHYS_CATEGORY>,
                       &BrandCopyDesc<propPHYS_CATEGORY>);
    propPHYS_CATEGORY* named = propFindPhysCategory("t_crate");
    ASSERT_NE(named, nullptr);
    named->soundVelocity = 7.0f;
    named->radius = 0.5f;

    physCONT_DESC plain;
    plain.ReadParams(ParseCont("physCategory = \"t_crate\""), "test");
    EXPECT_EQ(plain.GetCategory(), named);

    physCONT_DESC overridden;
    overridden.ReadParams(ParseCont("physCategory = \"t_crate\"\nphysCategoryOverride { radius = 2.0 }"), "test");
    ASSERT_NE(overridden.GetCategory(), nullptr);
    EXPECT_NE(overridden.GetCategory(), named);
    EXPECT_FLOAT_EQ(overridden.GetCategory()->radius, 2.0f);
    EXPECT_FLOAT_EQ(overridden.GetCategory()->soundVelocity, 7.0f);
    EXPECT_FLOAT_EQ(named->radius, 0.5f);   // the named record is untouched

    physCONT_DESC section;
    section.ReadParams(ParseCont("physCategory { type = \"t_crate\" }"), "test");
    EXPECT_EQ(section.GetCategory(), named);
    // A name the registry does not know keeps what the class had.
    section.ReadParams(ParseCont("physCategory = \"t_nothing\""), "test");
    EXPECT_EQ(section.GetCategory(), named);
    BRAND_LIST::Destroy();
}

}   // namespace

// A thrown body's flight: the characters ahead are warned when their own
// reach meets the body, those it crosses are hurt once per throw and slow
// it down, and a character that bounces it sends it back.
class PhysContThrown : public PhysCont {
protected:
    void SetUp() override
    {
        PhysCont::SetUp();
        ASSERT_TRUE(atkRegisterRbProperty());
        dmgREGISTRY::Get().AddType("thrown");
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        m_cube = phystest::CubeTemplate(*m_scene, {{0, 0, 0}});
        m_category->flags |= propPHYS_CAT_MULTIPLE_DAMAGE;
        m_category->nameDmgTypeThrown = dsSTRING("thrown");
        Property(m_category);
        m_property->Attach(m_self, propCREATE_CONTEXT{});
        // The crate flies along +x at 10 m/s: over the next two frames of
        // 0.1 s it covers x 0 .. 2.
        m_ownBody->SetLinearVelocity(m3dV{10.0f, 0.0f, 0.0f});
        m_property->StartThrown(m_ownBody);
        // Health is taken only while a level runs.
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        for (entENTITY* entity : m_characters) {
            physAttachBodySet(entity->GetInstance(), nullptr);
            delete entity;
        }
        m_characters.clear();
        PhysCont::TearDown();
    }
    struct CHARACTER {
        propPHYS_CONT* cont = nullptr;
        propFIREABLE* health = nullptr;
    };
    // A character with a body set on a unit cube whose near face is at x =
    // at, its centre
    // off the flight line by `side` along z, of a category that asks for
    // warnings or not and slows what hits it by `slow`.
    CHARACTER Character(const char* name, float at, float side, bool warned, float slow, float reach = 1.0f)
    {
        entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        objINSTANCE* instance = m_scene->CreateInstance(m_cube, nullptr);
        instance->SetName(name);
        instance->SetPosition(m3dV{at, -0.5f, side - 0.5f});
        instance->Show();
        instance->SetGroups(0x80);
        entity->SetInstance(instance);
        // Its physics object: a body set of its own.
        physAttachBodySet(instance, new physBODY_SET(instance, physRB_PARAMS{}));
        m_scene->RefreshInstanceGrid();
        m_characters.push_back(entity);

        BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys_cont");
        auto* cont = dynamic_cast<propPHYS_CONT*>(propCreateObject(entry));
        auto* desc = new physCONT_DESC(*dynamic_cast<physCONT_DESC*>(entry->prototype.Get()));
        auto* category = new propPHYS_CATEGORY();
        category->flags = warned ? propPHYS_CAT_BEFORE_CDT_EVENT : 0;
        category->velAfterFlyCdtCoef = slow;
        desc->SetCategory(category);
        cont->SetDesc(desc);
        cont->Attach(entity, propCREATE_CONTEXT{});
        cont->SetCoeffRadCollectNotifyCdtEvent(reach);
        entity->GetContainer()->AppendPlain(cont);

        BRAND_ENTRY* main = propGetBrand()->FindDesc("main");
        propGetBrand()->ParseDescTree(main);
        auto* health = dynamic_cast<propFIREABLE*>(propCreateObject(main));
        auto* healthDesc = dynamic_cast<propFIREABLE_DESC*>(main->prototype.Get());
        healthDesc->baseHealth = 100.0f;
        health->SetDesc(healthDesc);
        health->Attach(entity, propCREATE_CONTEXT{});
        EXPECT_TRUE(health->Init());
        entity->GetContainer()->AppendPlain(health);
        return {cont, health};
    }
    float Speed() const
    {
        m3dV v;
        m_ownBody->GetLinearVelocity(v);
        return v.Length();
    }

    objTEMPLATE* m_cube = nullptr;
    std::vector<entENTITY*> m_characters;
};

TEST_F(PhysContThrown, CharactersAheadAreWarnedAndThoseCrossedHurtOncePerThrow)
{
    // The crate's radius is 0.866 (its unit box): the look-ahead reaches
    // 0.866 off the line, the damage 0.433.
    const CHARACTER onLine = Character("on_line", 1.2f, 0.0f, true, 0.5f);
    const CHARACTER grazed = Character("grazed", 1.5f, 0.9f, false, 1.0f);
    const CHARACTER beside = Character("beside", 1.0f, 1.2f, true, 1.0f);
    const CHARACTER far = Character("far", 10.0f, 0.0f, true, 0.5f);
    m_property->Update();
    // Warned: only the one whose own reach (half the radius) meets the
    // crate; the one beside the line is near enough to be looked at, not
    // to be warned.
    EXPECT_NE(onLine.cont->GetContFlags() & physCONT_WARNING_SENT, 0);
    EXPECT_EQ(beside.cont->GetContFlags() & physCONT_WARNING_SENT, 0);
    EXPECT_EQ(far.cont->GetContFlags() & physCONT_WARNING_SENT, 0);
    // Hurt: the two the damage sweep crosses, 300 each.
    EXPECT_EQ(onLine.health->GetHealthAbs(), -200.0f);
    EXPECT_EQ(grazed.health->GetHealthAbs(), -200.0f);
    EXPECT_EQ(beside.health->GetHealthAbs(), 100.0f);
    EXPECT_EQ(far.health->GetHealthAbs(), 100.0f);
    EXPECT_EQ(m_property->CountTouched(), 2);
    // The first slows the crate by half, the second (1.0) not at all.
    EXPECT_NEAR(Speed(), 5.0f, 1e-3f);

    // The next frames of the same throw hurt nobody again and slow nothing.
    onLine.health->Revitalize();
    m_property->Update();
    EXPECT_EQ(onLine.health->GetHealthAbs(), 100.0f);
    EXPECT_NEAR(Speed(), 5.0f, 1e-3f);
    EXPECT_EQ(m_property->CountTouched(), 2);

    // A new throw hurts them again.
    m_ownBody->SetLinearVelocity(m3dV{10.0f, 0.0f, 0.0f});
    m_property->StartThrown(m_ownBody);
    m_property->Update();
    EXPECT_EQ(onLine.health->GetHealthAbs(), -200.0f);
}

TEST_F(PhysContThrown, ABouncingCharacterSendsTheBodyBack)
{
    Character("wall", 1.2f, 0.0f, false, -0.5f);
    m_property->Update();
    // Back towards -x within 45 degrees of the way to the character's
    // centre, at half the speed, spinning.
    m3dV v;
    m_ownBody->GetLinearVelocity(v);
    EXPECT_NEAR(v.Length(), 5.0f, 1e-3f);
    EXPECT_LT(v.x, -5.0f * std::cos(46.0f * m3dDEG_TO_RAD));
    m3dV spin;
    m_ownBody->GetAngularVelocity(spin);
    // About the axis across the way (x cross up: along z).
    EXPECT_NEAR(spin.x, 0.0f, 1e-3f);
    EXPECT_NEAR(spin.y, 0.0f, 1e-3f);
}

TEST_F(PhysContThrown, WithoutMultipleDamageOnlyTheWarningsRun)
{
    m_category->flags &= static_cast<uint8_t>(~propPHYS_CAT_MULTIPLE_DAMAGE);
    const CHARACTER onLine = Character("on_line", 1.2f, 0.0f, true, 0.5f);
    m_property->Update();
    EXPECT_NE(onLine.cont->GetContFlags() & physCONT_WARNING_SENT, 0);
    EXPECT_EQ(onLine.health->GetHealthAbs(), 100.0f);
    EXPECT_NEAR(Speed(), 10.0f, 1e-3f);
}
