// The physics property "phys": found by its class mask (also a derived
// class), the owner's update priority, the last-contact normal storage and
// the body set's link from Init to Term and destruction.
#include "engine/physactor/phys_prop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_rb_link.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/physkit/phys_asset_fixture.h"

namespace {

// At namespace scope, so the mask outlives the test that registers a class with it.
dsCLASS_MASK gDerivedMask;

// One template with a crate asset serves every owner. Owner and Property record what they make,
// and TearDown deletes it; a test that deletes such an object itself must take it off the list
// first.
class PhysProp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);   // the main thread
        ASSERT_TRUE(propRegisterPhys());
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        m_template = m_scene->AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("crate");
        // Three piece nodes go with the three pieces asked of CrateBytes, and the lamp is a
        // separate body that is not one of the pieces.
        for (const char* name : {"piece_0", "piece_1", "piece_2", "lamp"}) {
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(name);
            root->AddChild(node);
        }
        m_template->AdoptRoot(root);
        m_template->blobList = new objTPL_BLOB_LIST;
        const std::vector<uint8_t> bytes = phystest::CrateBytes(3);
        // The byte vector ends with SetUp while the template is used later, so the list has to
        // hold its own copy.
        m_template->blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));
    }
    void TearDown() override
    {
        // Properties go before owners because each is attached to one and may still refer to it
        // while being destroyed.
        for (propBASE* property : m_properties)
            delete property;
        for (entENTITY* owner : m_owners) {
            // Takes the body set off the instance while the instance still exists.
            physAttachBodySet(owner->GetInstance(), nullptr);
            delete owner;
        }
        // Requests still waiting may name objects deleted just above, so they are dropped here and
        // not run.
        m_system.GetOperations().ClearAll();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    entENTITY* Owner()
    {
        auto* owner = new entENTITY();
        objINSTANCE* instance = m_scene->CreateInstance(m_template, nullptr);
        instance->SetTemplateName("crate.tpl");
        owner->SetInstance(instance);
        m_owners.push_back(owner);
        return owner;
    }
    // A "phys" property of the owner with a description of its own whose
    // rigid-body flags are given; the fixture deletes it.
    propPHYS* Property(entENTITY* owner, uint64_t flags = physRB_PARAMS().flags)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
        // The prototype copied below is only complete once the description tree has been parsed.
        propGetBrand()->ParseDescTree(entry);
        auto* property = dynamic_cast<propPHYS*>(propCreateObject(entry));
        EXPECT_NE(property, nullptr);
        // A copy, so the flags given to one property do not change the prototype that later
        // properties start from.
        auto* desc = new propPHYS_DESC(*dynamic_cast<propPHYS_DESC*>(entry->prototype.Get()));
        desc->GetRbDesc().params.flags = flags;
        property->SetDesc(desc);
        property->Attach(owner, propCREATE_CONTEXT{});
        m_properties.push_back(property);
        return property;
    }
    // Init and Term only ask for work on body sets; this runs what was asked. A test that wants to
    // see a set made or released must call it in between.
    void Pass() { m_system.GetOperations().PostStepPass(); }

    physSYSTEM_HK m_system;
    objTEMPLATE* m_template = nullptr;
    std::vector<entENTITY*> m_owners;
    std::vector<propBASE*> m_properties;
};

TEST_F(PhysProp, TheClassMaskFindsThePropertyAndDerivedClasses)
{
    // Derived from "phys" with a mask of its own, so the search has to recognise a derived class
    // and not just compare for equality.
    RegisterKindClass<propPHYS_DESC, propPHYS>("t_phys_derived", "phys", propGetBrand(), gDerivedMask,
                                               &propGetKindMask(propKIND_PHYS));
    for (const char* cls : {"phys", "t_phys_derived"}) {
        SCOPED_TRACE(cls);
        // A new owner for each class, so the search cannot find the property from the previous
        // round.
        entENTITY* owner = Owner();
        propBASE* property = propCreateObject(propGetBrand()->FindDesc(cls));
        ASSERT_NE(property, nullptr);
        property->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc(cls)->prototype.Get()));
        // These properties are not on the fixture's list, so TearDown does not delete them one by
        // one.
        owner->GetContainer()->AppendPlain(property);
        EXPECT_EQ(propFindPhys(owner->GetContainer()), property);
        // A synchronised property too.
        EXPECT_EQ(propFindByMask(owner->GetContainer(), propGetKindMask(propKIND_SYNCABLE)), property);
        EXPECT_NE(dynamic_cast<propPHYS*>(property), nullptr);
    }
}

TEST_F(PhysProp, InitGivesARegisteredOwnerPriorityFifty)
{
    // Started (so bucketed) with the entity class's priority; the manager
    // deletes it.
    entENTITY* owner = StartEntity("entity", "crate_1");
    ASSERT_NE(owner, nullptr);
    // Checks the starting value, so that the 50 below is known to come from Init.
    ASSERT_EQ(owner->GetUpdatePriority(), 70);
    propPHYS* property = Property(owner);
    EXPECT_TRUE(property->Init());
    // The owner already sits in a bucket, so its priority and sort key are read only after the
    // manager has processed its pending changes.
    iaMANAGER::Get().Flush();
    EXPECT_EQ(owner->GetUpdatePriority(), physPROP_UPDATE_PRIORITY);
    EXPECT_EQ(owner->GetSortKey(), iaSortKey(physPROP_UPDATE_PRIORITY, 0));
    property->Term();
}

TEST_F(PhysProp, TheLastContactNormalIsKeptOnlyWithItsFlag)
{
    // Three different non-zero values, so that any write shows, even one of zeros.
    const m3dV marker{7.0f, 8.0f, 9.0f};
    // Without isUseLastCdtInfo: nothing stored, the argument unchanged.
    propPHYS* plain = Property(Owner());
    ASSERT_TRUE(plain->Init());
    EXPECT_FALSE(plain->KeepsLastCdtNormal());
    plain->SetLastCdtNormal(m3dV{0.0f, 1.0f, 0.0f});
    m3dV out = marker;
    EXPECT_FALSE(plain->GetLastCdtNormal(out));
    EXPECT_EQ(out.x, marker.x);
    EXPECT_EQ(out.y, marker.y);
    EXPECT_EQ(out.z, marker.z);

    // With it: zero until a contact writes it.
    physRB_PARAMS params;
    params.Set(physRB_USE_LAST_CDT_INFO, true);
    propPHYS* keeping = Property(Owner(), params.flags);
    ASSERT_TRUE(keeping->Init());
    // True means that the storage exists, not that a contact happened: before the first contact
    // the answer is true with a zero normal. A caller that needs a real normal has to test for
    // zero.
    EXPECT_TRUE(keeping->GetLastCdtNormal(out));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    // No Pass is needed before reading it back, since the normal is kept by the property and not
    // by the body set.
    keeping->SetLastCdtNormal(m3dV{0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(keeping->GetLastCdtNormal(out));
    EXPECT_EQ(out.z, 1.0f);
    plain->Term();
    keeping->Term();
}

// A body set that keeps the owner's notices.
class NOTICED_SET : public physBODY_SET {
public:
    // The vector belongs to the test; the set only writes through the pointer when a notice
    // arrives.
    NOTICED_SET(objINSTANCE* instance, std::vector<int>* seen) : physBODY_SET(instance, physRB_PARAMS()), m_seen(seen)
    {
    }
    void OnOwnerValue(const dsDATA& value) override { m_seen->push_back(value.AsInt()); }

private:
    std::vector<int>* m_seen;
};

// The owner's one-value notice reaches the instance's body set while the
// property has its link, and nothing before Init, without a set or after
// Term.
TEST_F(PhysProp, TheOwnersNoticeGoesOnToTheBodySet)
{
    entENTITY* owner = Owner();
    propPHYS* property = Property(owner);
    std::vector<int> seen;
    dsDATA value;
    value.AssignInt(1);
    property->OnValue(value);   // before Init
    ASSERT_TRUE(property->Init());
    value.AssignInt(2);
    // This value must be dropped, not saved up and delivered when a set appears.
    property->OnValue(value);   // the set not made yet
    Pass();
    // Attached after Pass, so the recording set takes the place of the one that Init asked for.
    physAttachBodySet(owner->GetInstance(), new NOTICED_SET(owner->GetInstance(), &seen));
    value.AssignInt(3);
    property->OnValue(value);
    property->Term();
    value.AssignInt(4);
    property->OnValue(value);
    // Of the four values only the third was sent with both a link and the recording set in place.
    EXPECT_EQ(seen, std::vector<int>{3});
}

TEST_F(PhysProp, InitMakesTheBodySetAndTermReleasesItOnce)
{
    entENTITY* owner = Owner();
    // Both bits are set beforehand, so one comparison shows the first cleared and the second
    // untouched.
    owner->SetEntityFlags(physRB_AT_REST | entFLAG_HIDDEN);
    propPHYS* property = Property(owner);
    EXPECT_EQ(property->GetBodySet(), nullptr);   // before Init
    ASSERT_TRUE(property->Init());
    // The at-rest mark is cleared, the hidden flag (another bit) kept.
    EXPECT_EQ(owner->GetEntityFlags() & (physRB_AT_REST | entFLAG_HIDDEN), entFLAG_HIDDEN);
    Pass();
    physBODY_SET* set = property->GetBodySet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(property->GetMainBody(), set->At(0));

    property->Term();
    // The property forgets its link at once, while the instance's set goes only in the next Pass.
    // That is why the set is then looked up through the instance and not through the property.
    EXPECT_EQ(property->GetLink(), nullptr);
    EXPECT_EQ(property->GetBodySet(), nullptr);   // after Term
    property->Term();                             // a second Term asks for nothing more
    Pass();
    EXPECT_EQ(physGetBodySet(owner->GetInstance()), nullptr);

    // A set given to the instance afterwards is not released by the
    // property's destruction.
    auto* later = new physBODY_SET(owner->GetInstance(), physRB_PARAMS());
    physAttachBodySet(owner->GetInstance(), later);
    // The test deletes this property itself, so it must leave the list or TearDown would delete it
    // again. It is the only one made here, hence begin().
    m_properties.erase(m_properties.begin());
    delete property;
    // Would carry out a release that the destructor had asked for, so the check below is not made
    // too early.
    Pass();
    EXPECT_EQ(physGetBodySet(owner->GetInstance()), later);
}

TEST_F(PhysProp, BreakBodyBreaksABreakableOrReleasesAnotherBodyAndTellsTheScript)
{
    entENTITY* owner = Owner();
    propPHYS* property = Property(owner);
    auto* desc = dynamic_cast<propPHYS_DESC*>(property->GetDesc());
    // The script class must be built before GetClass is used to create a class from it.
    ASSERT_TRUE(desc->BuildClass(false, false));
    const sslCLASS_REF cls = sys->CreateClass(desc->GetClass());
    // The override adds to a string, so the log keeps the number of events and their arguments
    // together.
    ASSERT_TRUE(cls.ParseScript("var log : string\n"
                                "override BREAK_HAPPENED(*)\n  log := log + \"break:\" + nmb + \";\"\nend\n",
                                "test")
                    .IsOk());
    const sslOBJ_REF object = sys->CreateObject(cls, "phys", property);
    // The object was created with the property, and this is the link back, which the property
    // needs to call the script's override.
    property->SetSslObj(object);
    ASSERT_TRUE(property->Init());
    Pass();
    auto* crate = dynamic_cast<physDESTRUCTIBLE*>(property->GetBodySet());
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->CountPieces(), 1);
    physBODY* lamp = crate->FindBodyByName("lamp");
    ASSERT_NE(lamp, nullptr);

    // Held to the end of the test, across the script calls and the step.
    physMEQ_LOCK lock;
    const auto call = [&](const char* name) {
        dsDATA argument = dsDATA::FromString(dsSTRING(name));
        dsDATA result;
        EXPECT_TRUE(object.CallFuncByName(dsSTRID("BreakBody"), &argument, 1, &result).IsOk());
    };
    call("no_such_node");   // no body: no event
    call("lamp");           // not breakable: released
    EXPECT_TRUE(lamp->GetFlags() & physBODY_RELEASED);
    call("crate");   // breaks at the next step
    // The call only marks the crate for breaking: the count is still 1 here and becomes 3 in the
    // step below.
    EXPECT_EQ(crate->CountPieces(), 1);
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_EQ(crate->CountPieces(), 3);
    dsDATA log;
    ASSERT_TRUE(object.GetVarByName(dsSTRID("log"), log).IsOk());
    // Two entries for three calls: one for the lamp, one for the crate and none for the unknown
    // name.
    EXPECT_EQ(std::string(log.AsString().CStr()), "break:0;break:0;");
    property->Term();
}

TEST_F(PhysProp, TheConstraintMethodsReachTheBreakablesNamedConstraint)
{
    // The crate's lamp hangs from a limited hinge named "pin".
    physASSET asset = phystest::CrateAsset(3);
    physASSET_CONSTRAINT& pin = asset.systems[0].constraints[0];
    pin.name = "pin";
    pin.kind = physASSET_LIMITED_HINGE;
    pin.axisA[2] = 1;
    std::vector<uint8_t> bytes;
    physWriteAsset(asset, bytes);
    // The old list is deleted before its pointer is replaced, and all this happens before Owner
    // makes an instance from the template.
    delete m_template->blobList;
    m_template->blobList = new objTPL_BLOB_LIST;
    m_template->blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));

    entENTITY* owner = Owner();
    propPHYS* property = Property(owner);
    auto* desc = dynamic_cast<propPHYS_DESC*>(property->GetDesc());
    ASSERT_TRUE(desc->BuildClass(false, false));
    const sslOBJ_REF object = sys->CreateObject(sys->CreateClass(desc->GetClass()), "phys", property);
    property->SetSslObj(object);
    ASSERT_TRUE(property->Init());
    Pass();
    auto* crate = dynamic_cast<physDESTRUCTIBLE*>(property->GetBodySet());
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->CountConstraints(), 1);
    // Confirms that the constraint starts enabled, without which the first disabling would show
    // nothing.
    ASSERT_TRUE(crate->IsConstraintEnabled(0));

    const auto call = [&](const char* method, std::vector<dsDATA> arguments) {
        dsDATA result;
        EXPECT_TRUE(object.CallFuncByName(dsSTRID(method), arguments.data(), int(arguments.size()), &result).IsOk())
            << method;
        // Every call is followed by a Pass, so a change that was only queued has taken effect
        // before the next check. This also gives the calls with wrong names their chance to do
        // harm.
        Pass();
    };
    const dsDATA name = dsDATA::FromString(dsSTRING("pin"));
    call("DisableConstraintByName", {dsDATA::FromString(dsSTRING("Pin"))});   // names match exactly
    EXPECT_TRUE(crate->IsConstraintEnabled(0));
    call("DisableConstraintByName", {name});
    EXPECT_FALSE(crate->IsConstraintEnabled(0));
    call("EnableConstraintByName", {name});
    EXPECT_TRUE(crate->IsConstraintEnabled(0));
    // "lamp" is the name of a body, so this also shows that the lookup goes by constraint name and
    // does not fall back to the bodies.
    call("SetHingeFriction", {dsDATA::FromString(dsSTRING("lamp")), dsDATA::FromFloat(4.0f)});   // no such constraint
    EXPECT_EQ(crate->GetHingeFriction(0), 0.0f);
    call("SetHingeFriction", {name, dsDATA::FromFloat(4.0f)});
    EXPECT_EQ(crate->GetHingeFriction(0), 4.0f);
    property->Term();
}

TEST_F(PhysProp, PostUpdateRunsTheLinksFrame)
{
    entENTITY* owner = Owner();
    propPHYS* property = Property(owner);
    property->PostUpdate();   // before Init: nothing
    // The counter is not tied to this property, so it is checked at zero first to make the later 1
    // meaningful.
    EXPECT_EQ(physRbUpdatesLive(), 0);
    ASSERT_TRUE(property->Init());
    Pass();
    ASSERT_NE(property->GetBodySet(), nullptr);
    // The flag is added to those the set already has, so the rest of its state is kept.
    property->GetBodySet()->SetRuntimeFlags(property->GetBodySet()->GetRuntimeFlags() | physSET_BODY_CHECK);
    property->PostUpdate();
    EXPECT_EQ(physRbUpdatesLive(), 1);   // the set's frame is queued
    Pass();
    // Back at zero: the queued frame ran once and did not queue itself again.
    EXPECT_EQ(physRbUpdatesLive(), 0);
    property->Term();
}

}   // namespace
