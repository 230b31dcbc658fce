// The physics code's event entry points: the physics property is found in
// the entity's property tree, its script event runs with the parameter, and
// the break listener reaches the physics system in every case.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/prop_find.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_body_set_host.h"
#include "engine/physactor/phys_events.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A physics system that records the listeners it is told of.
class RECORDING_PHYSICS : public physSYSTEM {
public:
    void NotifyBreak(physBREAK_LISTENER* listener) override { listeners.push_back(listener); }
    std::vector<physBREAK_LISTENER*> listeners;
};

// A container of class "phys" (a physics body made of parts).
class PHYS_CONT_DESC : public propCONTAINER_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_PHYS); }
};

// The handlers record "EVENT:nmb" into the script variable "log".
const char* const kHandlers = "var log : string\n"
                              "override BREAK_HAPPENED(*)\n  log := log + \"break:\" + nmb + \";\"\nend\n"
                              "override OnFlexibleBreak\n  log := log + \"flex;\"\nend\n"
                              "override OnAreaCleared(*)\n  log := log + \"area:\" + nmb + \";\"\nend\n";

class PhysEvents : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterPhys());
        RegisterKindClass<PHYS_CONT_DESC, propCONTAINER>("t_phys_cont", "prop_container", propGetBrand(),
                                                         propGetKindMask(propKIND_PHYS),
                                                         &propCONTAINER_DESC::s_classMask);
        m_entity = Make("entity", "crate");
        ASSERT_NE(m_entity, nullptr);
    }
    void TearDown() override
    {
        delete m_entity;
        m_objects.clear();
        EntityTest::TearDown();
    }

    // A property of the class with its prototype as description, owned by
    // the entity, with a script object whose class adds the handlers to the
    // description's class (and the events, where a description of another
    // kind did not bind them).
    propBASE* MakeProperty(const char* cls)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(cls);
        propGetBrand()->ParseDescTree(entry);
        propBASE* property = propCreateObject(entry);
        propDESC* desc = dynamic_cast<propDESC*>(entry->prototype.Get());
        property->SetDesc(desc);
        property->Attach(m_entity, propCREATE_CONTEXT{});
        desc->BuildClass(false, false);
        const sslCLASS_REF cls2 = sys->CreateClass(desc->GetClass());
        for (int i = 0; i < physEVENT_COUNT; ++i)
            cls2.AddEventIfMissing(physEventSignature(physEVENT(i)), 0, "test", nullptr);
        EXPECT_TRUE(cls2.ParseScript(kHandlers, "test").IsOk());
        const sslOBJ_REF object = sys->CreateObject(cls2, cls, property);
        property->SetSslObj(object);
        m_objects.push_back(object);
        return property;
    }

    // The text the property's handlers recorded.
    static std::string Log(const propBASE* property)
    {
        dsDATA value;
        if (!property || !property->GetSslObj().GetVarByName(dsSTRID("log"), value).IsOk())
            return "<none>";
        return value.AsString().CStr();
    }

    entENTITY* m_entity = nullptr;
    std::vector<sslOBJ_REF> m_objects;
};

TEST_F(PhysEvents, ThePropertyInsideAChildContainerGetsEveryEvent)
{
    RECORDING_PHYSICS physics;
    propBASE* child = propCreateObject(propGetBrand()->FindDesc("prop_container"));
    ASSERT_NE(child, nullptr);
    propBASE* phys = MakeProperty("phys");
    static_cast<propCONTAINER*>(child)->AppendPlain(phys);
    m_entity->GetContainer()->AppendPlain(child);
    ASSERT_EQ(physFindProperty(m_entity), phys);

    EXPECT_FALSE(m_entity->TestStateBit("BREAK_HAPPENED"));
    physBREAK_LISTENER* listener = reinterpret_cast<physBREAK_LISTENER*>(&physics);
    physRaiseBreakHappened(m_entity, 3, listener);
    physRaiseFlexibleBreak(m_entity);
    physRaiseAreaCleared(m_entity, 7);
    EXPECT_EQ(Log(phys), "break:3;flex;area:7;");
    EXPECT_TRUE(m_entity->TestStateBit("BREAK_HAPPENED"));
    EXPECT_EQ(physics.listeners, std::vector<physBREAK_LISTENER*>{listener});

    // The description bound the events under their signatures.
    const auto* desc = dynamic_cast<const propPHYS_DESC*>(phys->GetDesc());
    ASSERT_NE(desc, nullptr);
    const sslCLASS_REF cls = desc->GetClass();
    const int params[physEVENT_COUNT] = {1, 0, 1, 2, 5, 1};
    for (int i = 0; i < physEVENT_COUNT; ++i) {
        const int index = desc->GetEventIndex(physEVENT(i));
        EXPECT_GE(index, 0) << physEventSignature(physEVENT(i));
        EXPECT_EQ(cls.GetParamCount(index), params[i]) << physEventSignature(physEVENT(i));
    }
}

// A class that declares "phys" without a script of the property's own: the
// property's events and methods are on the class, and the class's own
// script handles the events.
TEST_F(PhysEvents, TheClassScriptHandlesTheEventsOfAPhysicsPropertyWithoutAScript)
{
    Derive("t_scripted_crate", "entity",
           std::string("properties {\n phys {}\n}\n#ssl_begin\n") + kHandlers + "#ssl_end\n");
    entENTITY* crate = StartEntity("t_scripted_crate", "scripted_crate");
    ASSERT_NE(crate, nullptr);
    propBASE* phys = physFindProperty(crate);
    ASSERT_NE(phys, nullptr);
    EXPECT_EQ(phys->GetSslObj(), crate->GetSslObj());
    const sslCLASS_REF cls = crate->GetSslObj().GetClass();
    for (const char* member : {"CDT_HAPPENED", "HIT_HAPPENED", "BreakBody", "ApplyVelocity"})
        EXPECT_GE(cls.FindMember(dsSTRID(member)), 0) << member;
    physRaiseBreakHappened(crate, 2, nullptr);
    physRaiseAreaCleared(crate, 5);
    EXPECT_EQ(Log(phys), "break:2;area:5;");
    EXPECT_TRUE(crate->TestStateBit("BREAK_HAPPENED"));
}

TEST_F(PhysEvents, AContainerOfClassPhysWithNoOtherGetsTheEventItself)
{
    propBASE* cont = MakeProperty("t_phys_cont");
    propBASE* other = propCreateObject(propGetBrand()->FindDesc("prop_ent"));
    static_cast<propCONTAINER*>(cont)->AppendPlain(other);
    m_entity->GetContainer()->AppendNamed(cont);
    ASSERT_EQ(physFindProperty(m_entity), cont);

    physRaiseAreaCleared(m_entity, 2);
    physRaiseBreakHappened(m_entity, 5, nullptr);
    EXPECT_EQ(Log(cont), "area:2;break:5;");
    EXPECT_TRUE(m_entity->TestStateBit("BREAK_HAPPENED"));
}

TEST_F(PhysEvents, AnEntityWithoutAPhysicsPropertyStillTellsThePhysicsSystem)
{
    RECORDING_PHYSICS physics;
    m_entity->GetContainer()->AppendPlain(propCreateObject(propGetBrand()->FindDesc("prop_ent")));
    EXPECT_EQ(physFindProperty(m_entity), nullptr);
    physBREAK_LISTENER* listener = reinterpret_cast<physBREAK_LISTENER*>(&physics);
    physRaiseBreakHappened(m_entity, 1, listener);
    physRaiseFlexibleBreak(m_entity);
    physRaiseAreaCleared(m_entity, 1);
    EXPECT_FALSE(m_entity->TestStateBit("BREAK_HAPPENED"));
    EXPECT_EQ(physics.listeners.size(), 1u);

    // Null entities and no physics system change nothing.
    physRaiseBreakHappened(nullptr, 1, listener);
    EXPECT_EQ(physics.listeners.size(), 2u);
    EXPECT_EQ(physFindProperty(nullptr), nullptr);
}

TEST(PhysSystemHold, TheHoldIsTheBusyFlagAndOnlyTheOuterLockTakesIt)
{
    {
        physMEQ_LOCK none;   // no system: nothing to hold
    }
    physSYSTEM system;
    EXPECT_FALSE(system.IsHeld());
    {
        physMEQ_LOCK outer;
        EXPECT_TRUE(system.IsHeld());
        {
            physMEQ_LOCK inner;
            EXPECT_TRUE(system.IsHeld());
        }
        EXPECT_TRUE(system.IsHeld());
    }
    EXPECT_FALSE(system.IsHeld());
    system.Release();   // more releases than holds stay at none
    system.Hold();
    EXPECT_TRUE(system.IsHeld());
    system.Release();
    EXPECT_FALSE(system.IsHeld());
    EXPECT_FALSE(system.IsMultiThreaded());
    EXPECT_FALSE(system.IsStepping());
}

TEST(CameraList, APositionIsTheCamerasPlacementRowOrNothingOutsideTheList)
{
    gsClearCameras();
    m3dV out{7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(gsGetCameraPosition(0, out));
    const int first = gsAddCamera();
    const int second = gsAddCamera();
    gsGetCamera(second)->SetPosition(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(gsGetCameraPosition(second, out));
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_TRUE(gsGetCameraPosition(first, out));
    EXPECT_EQ(out.y, gsGetCamera(first)->GetPosition().y);
    out = m3dV{7.0f, 7.0f, 7.0f};
    for (int index : {-1, 2, 100})
        EXPECT_FALSE(gsGetCameraPosition(index, out)) << index;
    EXPECT_EQ(out.x, 7.0f);
    gsClearCameras();
}

}   // namespace

TEST_F(PhysEvents, ABreakOfTheEntitysBodySetRaisesBreakHappenedWithNumberZeroThenTheNotification)
{
    RECORDING_PHYSICS physics;
    propBASE* phys = MakeProperty("phys");
    m_entity->GetContainer()->AppendPlain(phys);
    physBODY_SET_HOST* before = physGetBodySetHost();
    physInstallBodySetHost();
    {
        objINSTANCE instance;
        instance.SetEntity(m_entity);
        physBODY_SET set(&instance, physRB_PARAMS());
        physGetBodySetHost()->OwnerBroke(set);
        // A set whose instance has no entity raises nothing.
        objINSTANCE bare;
        physBODY_SET other(&bare, physRB_PARAMS());
        physGetBodySetHost()->OwnerBroke(other);
        instance.SetEntity(nullptr);
    }
    physSetBodySetHost(before);
    EXPECT_EQ(Log(phys), "break:0;");
    EXPECT_TRUE(m_entity->TestStateBit("BREAK_HAPPENED"));
    EXPECT_EQ(physics.listeners, std::vector<physBREAK_LISTENER*>{nullptr});
}
