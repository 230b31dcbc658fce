// The physics property's contact events: CDT_HAPPENED by the impact speed
// or the thrown mark, HIT_HAPPENED by the hit speed, the other body's
// weight class and the thrown-only rule, the last contact normal, the
// weight classes, and the shared world handing collision events to the
// owner's properties.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/world/ws_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A physical container class of its own (the engine registers none).
class CONT_DESC : public physCONT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_PHYS_CONT); }
};

// The handlers record each event with its arguments into "log".
const char* const kContactHandlers =
    "var log : string\n"
    "override CDT_HAPPENED(*)\n  log := log + \"cdt:\" + nmb + \":\" + isThrown + \";\"\nend\n"
    "override HIT_HAPPENED(*)\n  log := log + \"hit:\" + objName + \":\" + isThrown + \":\" + hitObjType + \":\" + "
    "hitInstName + \";\"\nend\n";

class PropPhysEvents : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterPhys());
        m_self = Make("entity", "crate");
        m_other = Make("entity", "barrel");
        ASSERT_NE(m_self, nullptr);
        ASSERT_NE(m_other, nullptr);
        m_ownBody = BodyOf(m_self, "crate_body");
        m_otherBody = BodyOf(m_other, "barrel_body");
    }
    void TearDown() override
    {
        if (!m_ownedByContainer)
            delete m_property;
        for (entENTITY* entity : {m_self, m_other}) {
            physAttachBodySet(entity->GetInstance(), nullptr);
            delete entity;
        }
        for (m3dOBJECT* node : m_nodes)
            m3dOBJECT::DeleteTree(node);
        m_objects.clear();
        EntityTest::TearDown();
    }
    // A body set of one body whose first node is named, for the entity.
    physBODY* BodyOf(entENTITY* entity, const char* name)
    {
        objINSTANCE* instance = entity->GetInstance();
        auto* set = new physBODY_SET(instance, physRB_PARAMS{});
        physAttachBodySet(instance, set);
        auto* body = new physBODY(instance);
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        m_nodes.push_back(node);
        body->GetLink().SetNode(0, node);
        set->Add(body);
        return body;
    }
    // The property of m_self with the class values, bound to the handlers,
    // initialised (its body set is the one made above).
    propPHYS* Property(const physRB_HKX_DESC& rb)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
        propGetBrand()->ParseDescTree(entry);
        m_property = dynamic_cast<propPHYS*>(propCreateObject(entry));
        auto* desc = new propPHYS_DESC(*dynamic_cast<propPHYS_DESC*>(entry->prototype.Get()));
        desc->GetRbDesc() = rb;
        m_property->SetDesc(desc);
        m_property->Attach(m_self, propCREATE_CONTEXT{});
        desc->BuildClass(false, false);
        const sslCLASS_REF cls = sys->CreateClass(desc->GetClass());
        EXPECT_TRUE(cls.ParseScript(kContactHandlers, "test").IsOk());
        const sslOBJ_REF object = sys->CreateObject(cls, "phys", m_property);
        m_property->SetSslObj(object);
        m_objects.push_back(object);
        EXPECT_TRUE(m_property->Init());
        return m_property;
    }
    // A contact of the own body with the other body (null: static world).
    physCOLLISION_EVENT Contact(float normalSpeed, float hitSpeed, physBODY* other) const
    {
        physCOLLISION_EVENT contact;
        contact.link = &m_ownBody->GetLink();
        contact.other = other ? &other->GetLink() : nullptr;
        contact.normalSpeed = -normalSpeed;
        contact.velocity = m3dV{hitSpeed, 0.0f, 0.0f};
        contact.otherVelocity = m3dV{0.0f, 0.0f, 0.0f};
        contact.point = m3dV{0.0f, -1.0f, 0.0f};
        contact.normal = m3dV{0.0f, 0.0f, 1.0f};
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
    physBODY_SET* OwnSet() const { return physGetBodySet(m_self->GetInstance()); }
    // A physical container of the category "heavyObj" on the other entity.
    void AddHeavyContainer()
    {
        RegisterKindClass<CONT_DESC, propPHYS_CONT>("t_heavy_cont", "prop_base", propGetBrand(),
                                                    propGetKindMask(propKIND_PHYS_CONT), &propDESC::s_classMask);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("t_heavy_cont");
        propBASE* cont = propCreateObject(entry);
        auto* contDesc = dynamic_cast<physCONT_DESC*>(entry->prototype.Get());
        auto* heavy = new propPHYS_CATEGORY();
        heavy->typeName = dsSTRID("heavyObj");
        contDesc->SetCategory(heavy);
        cont->SetDesc(contDesc);
        m_other->GetContainer()->AppendPlain(cont);
    }

    entENTITY* m_self = nullptr;
    entENTITY* m_other = nullptr;
    physBODY* m_ownBody = nullptr;
    physBODY* m_otherBody = nullptr;
    propPHYS* m_property = nullptr;
    bool m_ownedByContainer = false;
    std::vector<m3dOBJECT*> m_nodes;
    std::vector<sslOBJ_REF> m_objects;
};

TEST_F(PropPhysEvents, TheSpeedsDecideWhichEventsFire)
{
    physRB_HKX_DESC rb;
    rb.impactSoundSpeed = 3.0f;
    rb.hitMinVelocity = 10.0f;
    Property(rb);
    // Speeds in metres per second; the keys in km/h.
    const float atMinimum = rb.hitMinVelocity / 3.6f;
    struct CASE {
        float normal;
        float hit;
        bool withOther;
        const char* log;
    };
    const CASE cases[] = {
        {0.5f, 0.5f, true, ""},               // 1.8 km/h: neither
        {1.0f, 0.5f, true, "cdt:0:false;"},   // 3.6 km/h is heard
        {0.5f, atMinimum, true, ""},          // exactly the least hit speed
        {0.5f, atMinimum * 1.01f, true, "hit:crate_body:false:default:barrel;"},
        {2.0f, 20.0f, false, "cdt:0:false;"},   // the static world: no hit
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.log);
        if (c.hit == atMinimum) {
            ASSERT_FALSE(atMinimum * 3.6f > rb.hitMinVelocity);   // the boundary itself
        }
        m_property->OnContact(Contact(c.normal, c.hit, c.withOther ? m_otherBody : nullptr));
        EXPECT_EQ(TakeLog(), c.log);
    }
}

TEST_F(PropPhysEvents, AThrownEntitysFirstContactIsHeardOnce)
{
    Property(physRB_HKX_DESC{});
    OwnSet()->SetThrown(true);
    m_property->OnContact(Contact(0.1f, 0.0f, m_otherBody));
    EXPECT_EQ(TakeLog(), "cdt:0:true;");
    EXPECT_FALSE(OwnSet()->IsThrown());
    m_property->OnContact(Contact(0.1f, 0.0f, m_otherBody));
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(PropPhysEvents, HitsNeedTheWeightClassAndTheThrownWindow)
{
    EXPECT_EQ(physWeightClassOf(&m_otherBody->GetLink()), 0);   // no container yet
    AddHeavyContainer();
    EXPECT_EQ(physWeightClassOf(&m_otherBody->GetLink()), 4);
    EXPECT_EQ(physWeightClassOf(nullptr), physWEIGHT_NONE);

    physRB_HKX_DESC rb;
    rb.hitMinObjType = 4;
    rb.params.Set(physRB_HIT_WITH_THROWN_ONLY, true);
    Property(rb);
    // Thrown only: nothing while both actor windows are closed.
    m_property->OnContact(Contact(0.0f, 5.0f, m_otherBody));
    EXPECT_EQ(TakeLog(), "");
    OwnSet()->OpenActorWindow(m_ownBody);
    m_property->OnContact(Contact(0.0f, 5.0f, m_otherBody));
    EXPECT_EQ(TakeLog(), "hit:crate_body:true:heavy:barrel;");

    // Class tests: "default" passes any least class, "none" never does.
    struct CASE {
        int32_t cls;
        int32_t least;
        bool passes;
    };
    for (const CASE c : {CASE{0, 4, true}, CASE{5, 0, false}, CASE{2, 3, false}, CASE{3, 3, true}}) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(physWeightAtLeast(c.cls, c.least), c.passes);
    }
    EXPECT_STREQ(physWeightEventName(1), "superlight");
    EXPECT_STREQ(physWeightEventName(6), "");
}

TEST_F(PropPhysEvents, TurningHitEventsOffKeepsTheNormalAndStopsHits)
{
    physRB_HKX_DESC rb;
    rb.params.Set(physRB_USE_LAST_CDT_INFO, true);
    Property(rb);
    // The body sits at the origin, the contact below it: the normal points
    // from the point to the body.
    m_property->OnContact(Contact(2.0f, 5.0f, m_otherBody));
    EXPECT_EQ(TakeLog(), "cdt:0:false;hit:crate_body:false:default:barrel;");
    m3dV normal{};
    ASSERT_TRUE(m_property->GetLastCdtNormal(normal));
    EXPECT_NEAR(normal.y, 1.0f, 1e-3f);

    m_property->TurnOffHitHapEvent();
    physCOLLISION_EVENT contact = Contact(2.0f, 5.0f, m_otherBody);
    contact.point = m3dV{-1.0f, 0.0f, 0.0f};
    m_property->OnContact(contact);
    EXPECT_EQ(TakeLog(), "cdt:0:false;");
    ASSERT_TRUE(m_property->GetLastCdtNormal(normal));
    EXPECT_NEAR(normal.y, 1.0f, 1e-3f);   // unchanged
    EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
}

TEST_F(PropPhysEvents, TheHitOfTheEndEffectThatMadeItIsTheLastContact)
{
    // A level triangle facing +x.
    m3dOBJECT wall;
    wall.CreateGeometry();
    wall.ResizePositions(3);
    wall.ResizeFaces(1);
    const m3dV corners[3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int32_t k = 0; k < 3; ++k) {
        wall.SetVertex(k, corners[k]);
        wall.SetFaceVertexIndex(0, k, k);
    }
    m_scene->staticObjects.Push(&wall);
    cdtRESULT hit;
    hit.Set(nullptr, 0, 1.0f, m3dV{0.0f, 0.2f, 0.2f}, 0, cdtHIT | cdtKIND_FACE);
    m3dV faceNormal;
    ASSERT_TRUE(hit.GetNormal(faceNormal));
    cdtRESULT none;
    none.Clear();

    physRB_HKX_DESC rb;
    rb.params.Set(physRB_USE_LAST_CDT_INFO, true);
    Property(rb);
    m3dV normal{};
    m_property->TakeEndEffectHit(none);
    ASSERT_TRUE(m_property->GetLastCdtNormal(normal));
    EXPECT_EQ(normal.LengthSq(), 0.0f) << "no hit: nothing kept";
    m_property->TakeEndEffectHit(hit);
    ASSERT_TRUE(m_property->GetLastCdtNormal(normal));
    EXPECT_NEAR(std::fabs(normal.x), 1.0f, 1e-5f);
    EXPECT_NEAR(normal.x, faceNormal.x, 1e-6f);
    m_scene->staticObjects.Clear();
}

TEST_F(PropPhysEvents, TheSharedWorldHandsEventsToTheOwnersProperties)
{
    Property(physRB_HKX_DESC{});
    m_self->GetContainer()->AppendPlain(m_property);   // the container deletes it
    m_ownedByContainer = true;
    wsPHYS_SYSTEM system;
    physCOLLISION_EVENT contact = Contact(2.0f, 0.0f, m_otherBody);
    system.DispatchCollisionEvent(&contact);
    EXPECT_EQ(TakeLog(), "cdt:0:false;");
    // A body of no entity's instance reaches nobody.
    contact.link = nullptr;
    system.DispatchCollisionEvent(&contact);
    system.DispatchCollisionEvent(nullptr);
    EXPECT_EQ(TakeLog(), "");
}

// The shared world's weight-class query and test: "none" without a body,
// "default" (the caller's answer in the test) without a container, else
// the container's rank.
TEST_F(PropPhysEvents, TheSharedWorldAnswersWeightClassesFromThePhysicalContainer)
{
    wsPHYS_SYSTEM system;
    const physBODY_LINK* other = &m_otherBody->GetLink();
    EXPECT_EQ(system.GetWeightClass(nullptr), physWEIGHT_NONE);
    EXPECT_EQ(system.IsWeightClassAtLeast(nullptr, 0, 1), 0);
    EXPECT_EQ(system.GetWeightClass(other), 0);
    EXPECT_EQ(system.IsWeightClassAtLeast(other, 4, 1), 1);
    EXPECT_EQ(system.IsWeightClassAtLeast(other, 4, 0), 0);

    AddHeavyContainer();
    EXPECT_EQ(system.GetWeightClass(other), 4);
    struct CASE {
        int minimum;
        int answer;
    };
    for (const CASE c : {CASE{0, 1}, CASE{4, 1}, CASE{5, 0}}) {
        SCOPED_TRACE(c.minimum);
        EXPECT_EQ(system.IsWeightClassAtLeast(other, c.minimum, 0), c.answer);
    }
}

}   // namespace
