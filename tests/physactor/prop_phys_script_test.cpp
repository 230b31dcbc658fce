// The physics property's script methods: every method bound by its
// signature text, the methods on an entity without a body set, and the
// methods' effects on a small world: weights, random velocities, impulses,
// damping, the collision exceptions, hit counters, camera checks and the
// follow list.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_handle.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Script text that Make compiles into the test's class. Each time CAPSULE_CLOSE runs, the handler
// appends to log, so one run for lid leaves "close:lid;" and a second run would show as a repeated
// entry.
const char* const kCloseHandler = "var log : string\n"
                                  "override CAPSULE_CLOSE(*)\n  log := log + \"close:\" + objName + \";\"\nend\n";

// Fixture around one entity whose instance has the nodes crate, lid and side. SetUp stops short of
// the property: each test calls Make with its own bodies, because the body set has to be attached
// before the property is initialised.
class PropPhysScript : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(propRegisterPhys());
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        m_template = m_scene->AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("crate");
        // These names are the keys of every test: Make finds a body's node by them, and the script
        // calls name bodies and locators by them.
        for (const char* name : {"lid", "side"}) {
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(name);
            root->AddChild(node);
        }
        m3dOBJECT::Renumber(root, 0);
        m_template->AdoptRoot(root);
        m_entity = new entENTITY();
        m_entity->SetInstance(m_scene->CreateInstance(m_template, nullptr));
        m_shape.reset(m_system.CreateSphereShape(0.5f));
    }
    void TearDown() override
    {
        // Null when a test has deleted the property itself; then there is nothing to terminate and
        // the delete below does nothing.
        if (m_property)
            m_property->Term();
        // Runs whatever is still queued while the property, the set and the entity exist. The
        // teardown after it goes from the property to the set to the entity, since the set is
        // reached through the entity's instance.
        m_system.GetOperations().PostStepPass();
        delete m_property;
        physAttachBodySet(m_entity->GetInstance(), nullptr);
        delete m_entity;
        m_objects.clear();
        m_system.GetOperations().ClearAll();
        gsClearCameras();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    // The property, bound to a script object of its own, initialised; with
    // a body set of the named spheres (mass 0: fixed) made first.
    void Make(const std::vector<std::pair<const char*, float>>& bodies)
    {
        objINSTANCE* instance = m_entity->GetInstance();
        // With an empty list the instance gets no set at all, not an empty one, so Set() returns
        // null.
        if (!bodies.empty()) {
            auto* set = new physBODY_SET(instance, physRB_PARAMS{});
            physAttachBodySet(instance, set);
            // The order of the list matters: the first entry becomes the main body, which the
            // script methods use when the body name is empty.
            for (const auto& [name, mass] : bodies) {
                physBODY_DESC desc;
                desc.mass = mass;
                if (mass == 0.0f)
                    desc.motionKind = 4;   // fixed: inverse mass 0
                physRIGID_OBJECT* body = m_system.CreateRigidBody(&desc, m_shape.get(), instance);
                m_system.AddToWorld(body);
                // Ties the body to a node of the instance. This is how "lid" in a script call
                // leads to the body made for "lid".
                body->GetLink().SetNode(0, instance->FindObject(name));
                set->Add(body);
                m_bodies.push_back(body);
            }
        }
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
        propGetBrand()->ParseDescTree(entry);
        m_property = dynamic_cast<propPHYS*>(propCreateObject(entry));
        auto* desc = dynamic_cast<propPHYS_DESC*>(entry->prototype.Get());
        m_property->SetDesc(desc);
        m_property->Attach(m_entity, propCREATE_CONTEXT{});
        // The script class has to be built from the description first: the test's class is created
        // from it, and the handler's "override" needs the CAPSULE_CLOSE declared there.
        ASSERT_TRUE(desc->BuildClass(false, false));
        const sslCLASS_REF cls = sys->CreateClass(desc->GetClass());
        ASSERT_TRUE(cls.ParseScript(kCloseHandler, "test").IsOk());
        // Property and script object are linked in both directions before Init: the object is
        // created over the property, and the property is then told its object.
        m_object = sys->CreateObject(cls, "phys", m_property);
        m_property->SetSslObj(m_object);
        m_objects.push_back(m_object);
        ASSERT_TRUE(m_property->Init());
        m_system.GetOperations().PostStepPass();   // the link's creation finds the set
    }
    dsDATA Call(const char* name, std::vector<dsDATA> arguments = {})
    {
        // A failing call is reported with the method's name but does not stop the test; the caller
        // then goes on with whatever result holds.
        dsDATA result;
        EXPECT_TRUE(m_object.CallFuncByName(dsSTRID(name), arguments.data(), int(arguments.size()), &result).IsOk())
            << name;
        return result;
    }
    static dsDATA S(const char* text) { return dsDATA::FromString(dsSTRING(text)); }
    static dsDATA F(float value) { return dsDATA::FromFloat(value); }
    // Looked up anew on each call, so a test sees the set attached at that moment, or null.
    physBODY_SET* Set() const { return physGetBodySet(m_entity->GetInstance()); }
    // Read directly: the tests hold the physics lock.
    static m3dV Linear(physRIGID_OBJECT* b)
    {
        m3dV v;
        b->GetLinearVelocity(v);
        return v;
    }

    // Declared before m_shape, so it is destroyed after it: members go in reverse order, and the
    // shape was created by this system.
    physSYSTEM_HK m_system;
    objTEMPLATE* m_template = nullptr;
    entENTITY* m_entity = nullptr;
    propPHYS* m_property = nullptr;
    sslOBJ_REF m_object;
    std::unique_ptr<physSHAPE> m_shape;
    // Plain pointers in the order given to Make; index 0 is the main body. The fixture does not
    // delete them through this list.
    std::vector<physRIGID_OBJECT*> m_bodies;
    // Keeps a reference to each script object a test creates until TearDown clears the list.
    std::vector<sslOBJ_REF> m_objects;
};

// The parameters a signature names: the commas between its parentheses
// plus one, none without any.
int ParamsOf(const std::string& signature)
{
    const size_t open = signature.find('(');
    if (open == std::string::npos)
        return 0;
    const size_t close = signature.find(')', open);
    // Starts at one for the first parameter: "(a : int, b : float)" has one comma and gives 2.
    // Empty parentheses would also give 1, so a method without parameters has to be written
    // without them.
    int params = 1;
    for (size_t i = open; i < close; ++i)
        params += signature[i] == ',';
    return params;
}

// A value of each parameter's type (zero, false, empty, the zero vector).
std::vector<dsDATA> ArgumentsOf(const std::string& signature)
{
    std::vector<dsDATA> out;
    const size_t open = signature.find('(');
    const size_t close = signature.find(')');
    // One round per parameter. For "(a : string, b : float)" the first round finds the colon, cuts
    // out "string" and moves past the comma; the second cuts out "float", finds no further comma
    // and leaves. Text after the closing parenthesis is therefore not read as a parameter.
    for (size_t at = open; open != std::string::npos && at < close;) {
        const size_t colon = signature.find(':', at);
        size_t type = signature.find_first_not_of(' ', colon + 1);
        const size_t end = signature.find_first_of(" ,)", type);
        const std::string name = signature.substr(type, end - type);
        if (name == "int") {
            out.push_back(dsMakeIntData(0));
        } else if (name == "float") {
            out.push_back(dsDATA::FromFloat(0.0f));
        } else if (name == "bool") {
            out.push_back(dsDATA::FromBool(false));
        } else if (name == "object") {
            dsDATA value;
            dsDataFromObjectRef(value, sslOBJ_REF());
            out.push_back(value);
        } else if (name == "m3dV") {
            // A vector is passed as a typed reference: the object is created and filled first,
            // then wrapped together with the type description of m3dV.
            ds_data::REF_TYPE<m3dV> ref = ds_data::REF_TYPE<m3dV>::Create();
            *ref.Get() = m3dV{0.0f, 0.0f, 0.0f};
            dsDATA value;
            value.AssignTyped(&dsGetM3dVRefType(), &ref);
            out.push_back(value);
        } else {
            // Any type name not listed above ends up here, so a signature with a new parameter
            // type needs a branch of its own or it is called with a string.
            out.push_back(dsDATA::FromString(dsSTRING("")));
        }
        at = signature.find(',', end);
        if (at == std::string::npos)
            break;
        ++at;
    }
    return out;
}

// Walks the table of signatures, so a method added there is covered without a change here, as long
// as ArgumentsOf knows its parameter types.
TEST_F(PropPhysScript, EveryMethodIsBoundUnderItsSignatureAndDoesNothingWithoutABodySet)
{
    Make({});
    ASSERT_EQ(Set(), nullptr);
    const sslCLASS_REF cls = m_object.GetClass();
    for (int32_t i = 0; i < physScriptMethodCount(); ++i) {
        const std::string signature = physScriptMethodSignature(i);
        SCOPED_TRACE(signature);
        // The name is cut out of the signature and looked up in the class. A negative index means
        // it is not bound, and the test stops there, as the index is used for the call below.
        const int member = cls.FindMember(dsSTRID(physScriptMemberName(signature.c_str()).CStr()));
        ASSERT_GE(member, 0);
        EXPECT_EQ(cls.GetMemberKind(member), MK_CB_FUNC);
        EXPECT_EQ(cls.GetParamCount(member), ParamsOf(signature));
        // Called on an entity without bodies.
        std::vector<dsDATA> arguments = ArgumentsOf(signature);
        // The two helpers read the signature separately; they must agree before the arguments are
        // handed over with their count.
        ASSERT_EQ(int(arguments.size()), ParamsOf(signature));
        dsDATA result;
        EXPECT_TRUE(m_object.CallFuncByIdx(member, arguments.data(), int(arguments.size()), &result).IsOk());
    }
    // Calls may only have queued their work. Running the pass shows that the queued part copes
    // without a set too, and creates none.
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(Set(), nullptr);
    EXPECT_FALSE(Call("AdvanceHitCounter", {S("lid"), dsMakeIntData(1)}).AsBool());
}

TEST_F(PropPhysScript, WeightsSpeedsAndDamping)
{
    Make({{"lid", 20.0f}, {"side", 0.0f}});
    physRIGID_OBJECT* lid = m_bodies[0];
    physMEQ_LOCK lock;
    const int32_t before = lid->GetLink().weightClass;
    // Only the exact words "light" and "superlight" change the class. "Light" with a capital is as
    // unknown as "heavy" and leaves the old value.
    for (const char* weight : {"heavy", "average", "Light"}) {
        Call("BodySetWeigh", {S("lid"), S(weight)});
        EXPECT_EQ(lid->GetLink().weightClass, before) << weight;
    }
    Call("BodySetWeigh", {S("lid"), S("light")});
    EXPECT_EQ(lid->GetLink().weightClass, 2);
    Call("BodySetWeigh", {S("lid"), S("superlight")});
    EXPECT_EQ(lid->GetLink().weightClass, 1);

    // "Y" is no axis letter: the velocity stays within 90 degrees of world
    // up, although the instance is turned upside down.
    m3dMATR upsideDown;
    // Half a turn about X takes the instance's own up, (0, 1, 0), to (0, -1, 0). A method using
    // the instance's up would give negative y values and fail the check below.
    upsideDown.SetRotationXDeg(180.0f);
    m_entity->GetInstance()->SetMatrix(upsideDown);
    // The direction is random, so one call proves little: a direction drawn from the whole sphere
    // would pass a single check half the time, but all 20 only about once in a million.
    for (int i = 0; i < 20; ++i) {
        Call("ApplyVelocityRnd", {S("lid"), F(4.0f), F(0.0f), S("Y")});
        EXPECT_GE(Linear(lid).y, -1e-4f);
        // Still 4 after repeated calls, so a call replaces the velocity; adding to it would make
        // the length wander.
        EXPECT_NEAR(Linear(lid).Length(), 4.0f, 1e-3f);
    }

    // An impulse on the main body: a speed of abs along up; none on a
    // body of mass value 0.
    lid->SetLinearVelocity(m3dV{0.0f, 0.0f, 0.0f});
    // The empty name picks the main body, and the unknown node leaves the direction at world up,
    // even with the instance upside down. The 3 is a speed, not an impulse: for mass 20 the
    // impulse has to be 60.
    Call("ApplyImpulseGlobalDir", {S(""), S("no_such/node"), F(3.0f)});
    EXPECT_NEAR(Linear(lid).y, 3.0f, 1e-3f);

    // The argument goes to the linear damping only; the angular damping reads 0.05 afterwards, and
    // SetBodyAngDamping changes it for a named body.
    Call("SetDamping", {F(0.01f)});
    EXPECT_NEAR(lid->GetLinearDamping(), 0.01f, 1e-6f);
    EXPECT_NEAR(lid->GetAngularDamping(), 0.05f, 1e-6f);
    Call("SetBodyAngDamping", {S("lid"), F(0.02f)});
    EXPECT_NEAR(lid->GetAngularDamping(), 0.02f, 1e-6f);
}

// The shield capsule is the first body of the entity the argument stands
// for; a null object does nothing.
TEST_F(PropPhysScript, TheShieldCapsuleIsTheShieldEntitysFirstBody)
{
    Make({{"lid", 20.0f}, {"side", 20.0f}});
    physMEQ_LOCK lock;
    physRIGID_OBJECT* lid = m_bodies[0];
    physRIGID_OBJECT* side = m_bodies[1];
    // The kind before any call, compared later for both bodies: for lid after the null object, for
    // side after the real one.
    const int32_t kind = lid->GetLink().kind;
    dsDATA none;
    dsDataFromObjectRef(none, sslOBJ_REF());
    Call("SetShieldCapsule", {none});
    EXPECT_EQ(lid->GetLink().kind, kind);
    EXPECT_FALSE(physTestBits(lid->GetLink().flags, physLINK_HIT_BY_ACTOR));

    // The object stands for the same entity that carries the property, so its first body is lid,
    // in the set made above. The cast fixes which base pointer the script object holds.
    const sslOBJ_REF shieldObject = sys->CreateObject(m_object.GetClass(), "shield", static_cast<iaIACTOR*>(m_entity));
    m_objects.push_back(shieldObject);
    dsDATA shield;
    dsDataFromObjectRef(shield, shieldObject);
    Call("SetShieldCapsule", {shield});
    EXPECT_EQ(lid->GetLink().kind, 2);
    EXPECT_TRUE(physTestBits(lid->GetLink().flags, physLINK_HIT_BY_ACTOR));
    EXPECT_EQ(side->GetLink().kind, kind);
    EXPECT_FALSE(physTestBits(side->GetLink().flags, physLINK_HIT_BY_ACTOR));
}

TEST_F(PropPhysScript, AnImpulseOnAFixedMainBodyDoesNothing)
{
    // The fixed body comes first here and is the main body. The movable lid shows that the impulse
    // is not passed on to the next body that could take it.
    Make({{"side", 0.0f}, {"lid", 20.0f}});
    physMEQ_LOCK lock;
    Call("ApplyImpulseGlobalDir", {S(""), S(""), F(3.0f)});
    EXPECT_NEAR(Linear(m_bodies[0]).Length(), 0.0f, 1e-6f);
    EXPECT_NEAR(Linear(m_bodies[1]).Length(), 0.0f, 1e-6f);
}

TEST_F(PropPhysScript, TheCollisionExceptions)
{
    Make({{"lid", 20.0f}});
    physMEQ_LOCK lock;
    physBODY_SET* set = Set();
    // Collisions on: "disable" excludes the actor, "enable" takes it back.
    Call("DisableCollWithActor", {S("guard")});
    // There is one list of names, and physSET_WHITELIST decides its meaning: excluded actors
    // without the flag, allowed ones with it. Enable and disable therefore swap between adding and
    // removing.
    EXPECT_TRUE(set->IsNameListed(dsSTRING("guard")));
    Call("EnableCollWithActor", {S("guard")});
    EXPECT_EQ(set->CountListedNames(), 0);
    // Collisions off: the list holds the allowed actors.
    Call("DisableCollisions");
    EXPECT_TRUE(set->GetRuntimeFlags() & physSET_WHITELIST);
    Call("EnableCollWithActor", {S("guard")});
    EXPECT_TRUE(set->IsNameListed(dsSTRING("guard")));
    Call("DisableCollWithActor", {S("guard")});
    EXPECT_EQ(set->CountListedNames(), 0);
    // No collisions at all: enabling one actor leaves collisions off with
    // exactly that actor allowed.
    Call("EnableCollisions");
    // EnableCollisions comes first to leave the allow list mode; the flag is then set directly, so
    // that the next call starts from no collisions alone.
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_NO_COLLISIONS);
    Call("EnableCollWithActor", {S("pilot")});
    // Both bits are checked together: the call has to clear physSET_NO_COLLISIONS as well as set
    // physSET_WHITELIST.
    EXPECT_EQ(set->GetRuntimeFlags() & (physSET_NO_COLLISIONS | physSET_WHITELIST), physSET_WHITELIST);
    EXPECT_EQ(set->CountListedNames(), 1);
    EXPECT_TRUE(set->IsNameListed(dsSTRING("pilot")));
}

TEST_F(PropPhysScript, HitCountersAndCameraChecks)
{
    Make({{"lid", 20.0f}, {"side", 20.0f}});
    std::vector<bool> reached;
    // With a limit of 3 the four calls give false, false, true, false: only the call that reaches
    // the limit reports it, not those after it.
    for (int i = 0; i < 4; ++i)
        reached.push_back(Call("AdvanceHitCounter", {S("lid"), dsMakeIntData(3)}).AsBool());
    EXPECT_EQ(reached, (std::vector<bool>{false, false, true, false}));
    EXPECT_FALSE(Call("AdvanceHitCounter", {S("no_such_node"), dsMakeIntData(1)}).AsBool());

    // A check removed by a negative distance; one of 5 fires once.
    gsGetCamera(gsAddCamera())->SetPosition(0.0f, 0.0f, 20.0f);
    Call("AddBodyCameraCheck", {S("side"), F(1.0f)});
    Call("AddBodyCameraCheck", {S("side"), F(-1.0f)});
    Call("AddBodyCameraCheck", {S("lid"), F(5.0f)});
    // The count is read after the pass: side was added and removed again, which leaves lid's check
    // alone.
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(Set()->CountCameraChecks(), 1);
    m_property->PostUpdate();
    dsDATA log;
    ASSERT_TRUE(m_object.GetVarByName(dsSTRID("log"), log).IsOk());
    EXPECT_EQ(std::string(log.AsString().CStr()), "");   // 20 away
    // The camera is now exactly 5 away, the distance given for lid, so a distance equal to the
    // limit already fires.
    gsGetCamera(0)->SetPosition(0.0f, 0.0f, 5.0f);
    m_property->PostUpdate();
    // The second update must add nothing to the log, because the check is dropped once it has
    // fired.
    m_property->PostUpdate();
    ASSERT_TRUE(m_object.GetVarByName(dsSTRID("log"), log).IsOk());
    EXPECT_EQ(std::string(log.AsString().CStr()), "close:lid;");
    EXPECT_EQ(Set()->CountCameraChecks(), 0);
}

}   // namespace

TEST_F(PropPhysScript, TheMainBodysVelocityIsQueuedAndSetOnlyThere)
{
    Make({{"lid", 20.0f}, {"side", 20.0f}});
    const m3dV linear{1.0f, 2.0f, 3.0f};
    const m3dV angular{0.0f, 0.5f, 0.0f};
    // Called without the physics lock: the velocities are only queued here. The lock in the block
    // below covers just the read and is released before the pass takes its own.
    m_property->SetMainBodyVelocity(linear, angular);
    {
        physMEQ_LOCK lock;
        EXPECT_NEAR(Linear(m_bodies[0]).Length(), 0.0f, 1e-6f);   // not before the pass
    }
    physMEQ_LOCK lock;   // the pass sets the velocities directly
    m_system.GetOperations().PostStepPass();
    m3dV spin;
    m_bodies[0]->GetAngularVelocity(spin);
    EXPECT_NEAR((Linear(m_bodies[0]) - linear).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR((spin - angular).Length(), 0.0f, 1e-4f);
    // The second body stays at rest, so the queued velocity is meant for the main body and not for
    // the whole set.
    EXPECT_NEAR(Linear(m_bodies[1]).Length(), 0.0f, 1e-6f);
}

// A queued operation can outlive its property. The pass has to notice that the property is gone
// and drop the velocity, even though the body it was meant for still exists.
TEST_F(PropPhysScript, TheMainBodysVelocityOfADeletedPropertyIsDropped)
{
    Make({{"lid", 20.0f}});
    m_property->SetMainBodyVelocity(m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f});
    delete m_property;   // without Term: the set stays
    // Tells TearDown that the property is gone; otherwise it would call Term on it and delete it a
    // second time.
    m_property = nullptr;
    physMEQ_LOCK lock;
    m_system.GetOperations().PostStepPass();
    EXPECT_NEAR(Linear(m_bodies[0]).Length(), 0.0f, 1e-6f);
}

TEST_F(PropPhysScript, ABodyFollowsALocatorUntilAllAreRecovered)
{
    Make({{"lid", 20.0f}, {"side", 20.0f}});
    physMEQ_LOCK lock;   // the pass applies the gravity factors directly
    // Neither a missing locator nor a missing body adds anything.
    Call("FollowOneBodyAsDynamic", {S("lid"), S("no_such_node")});
    Call("FollowOneBodyAsDynamic", {S("no_such_node"), S("side")});
    Call("FollowOneBodyAsDynamic", {S("lid"), S("side")});
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(Set()->CountAttachments(), 1);
    // A following body has its gravity taken away, read here from Bullet's own body. Side, whose
    // node is the locator, keeps its gravity.
    EXPECT_NEAR(float(m_bodies[0]->GetKitBody()->getGravity().length()), 0.0f, 1e-6f);
    EXPECT_GT(float(m_bodies[1]->GetKitBody()->getGravity().length()), 1.0f);

    Call("RecoverAllBodiesFromFollow");
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(Set()->CountAttachments(), 0);
    // Recovering has to give the gravity back as well as drop the attachment; otherwise the body
    // would float from then on.
    EXPECT_GT(float(m_bodies[0]->GetKitBody()->getGravity().length()), 1.0f);
}
