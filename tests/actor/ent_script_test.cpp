// The entity script methods: their binding, visibility, scale, counters,
// colour, orientation, the fresh position list and script overrides.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "engine/actor/ent_script.h"
#include "engine/actor/ia_desc.h"
#include "engine/draw/vid_ord.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_mtl_key.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_variant.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Calls go through entCallScript, so each test takes the path a script call takes, including
// overrides, and not the C++ method directly.
class EntScript : public entity_test::EntityTest {
protected:
    // Calls the method through the script object; the result's value.
    template <class... ARGS>
    dsDATA Call(entENTITY& entity, entMEMBER member, const ARGS&... args)
    {
        dsDATA result;
        // The signature table is indexed by the member number, so a failed call is reported with
        // the method's text.
        EXPECT_TRUE(entCallScript(entity, member, &result, args...).IsOk()) << kEntitySignatures[member];
        return result;
    }

    // A null is reported here but still returned, since gtest's ASSERT macros need a function
    // returning void. Tests that must stop on null assert it themselves.
    entENTITY* Started(const char* cls, const char* name)
    {
        entENTITY* entity = StartEntity(cls, name);
        EXPECT_NE(entity, nullptr);
        return entity;
    }
};

// The number of parameters in a signature text.
int ParamCount(const char* signature)
{
    const char* open = std::strchr(signature, '(');
    const char* close = open ? std::strchr(open, ')') : nullptr;
    // No parentheses, or an empty pair, means no parameters. Otherwise the count is one more than
    // the commas: "f(a, b)" has one comma and gives 2.
    if (!open || close == open + 1)
        return 0;
    int count = 1;
    for (const char* c = open; c < close; ++c)
        count += *c == ',';
    return count;
}

TEST_F(EntScript, MethodsBindInOrderWithTheirSignatures)
{
    entity* desc = dynamic_cast<entity*>(Desc("entity"));
    ASSERT_NE(desc, nullptr);
    const sslCLASS_REF cls = desc->GetClass();
    // Starting at -1 lets the first method sit at index 0, while a result of -1 for it would fail.
    // After that each index must be larger than the one before, so the table order is the class
    // order.
    int previous = -1;
    for (int m = 0; m < entMEMBER_COUNT; ++m) {
        const char* signature = kEntitySignatures[m];
        SCOPED_TRACE(signature);
        const int index = desc->GetEntMemberIndex(entMEMBER(m));
        EXPECT_GT(index, previous);
        previous = index;
        // The name is the text before the first bracket, space or colon, so it works for
        // signatures with and without a parameter list.
        const std::string name(signature, std::strcspn(signature, "( :"));
        EXPECT_EQ(cls.FindMember(dsSTRID(name.c_str())), index);
        EXPECT_EQ(cls.GetParamCount(index), ParamCount(signature));
        EXPECT_EQ(cls.GetMemberKind(index), m == entMEMBER_ON_FOLLOW_TERM ? MK_EVENT : MK_CB_FUNC);
    }
    // A derived class has them at the same indices, beside the actor's.
    Derive("crate", "entity", "");
    entity* derived = dynamic_cast<entity*>(Desc("crate"));
    ASSERT_NE(derived, nullptr);
    // Equal indices in base and derived class mean that a member number resolves the same way for
    // both, with the actor's own methods such as "Terminate" still found by name.
    EXPECT_EQ(derived->GetEntMemberIndex(entMEMBER_SET_INTENSITY), desc->GetEntMemberIndex(entMEMBER_SET_INTENSITY));
    EXPECT_GE(derived->GetClass().FindMember(dsSTRID("Terminate")), 0);
}

TEST_F(EntScript, HideAndShowKeepTheStartBit)
{
    entENTITY* entity = Started("entity", "door_1");
    ASSERT_NE(entity, nullptr);
    entity->SetStateBit("START");
    const iaSTATE_BITS before = entity->GetStateBits();

    Call(*entity, entMEMBER_HIDE);
    // The second Hide finds "START" already cleared. It must not forget that the first one cleared
    // it, or the Show below could not put the bit back.
    Call(*entity, entMEMBER_HIDE);
    EXPECT_TRUE(entity->GetEntityFlags() & entFLAG_HIDDEN);
    EXPECT_FALSE(entity->TestStateBit("START"));
    EXPECT_TRUE(entity->TestStateBit("HIDE"));
    EXPECT_TRUE(entity->GetInstance()->GetFlags() & 0x1u);

    Call(*entity, entMEMBER_SHOW);
    // Show drops both entity flags: the hidden one and the note that Hide had cleared "START". A
    // note left behind would make a later Show set "START" without cause.
    EXPECT_FALSE(entity->GetEntityFlags() & (entFLAG_HIDDEN | entFLAG_HIDE_CLEARED_START));
    EXPECT_TRUE(entity->TestStateBit("START"));
    EXPECT_TRUE(entity->TestStateBit("SHOW"));
    EXPECT_FALSE(entity->TestStateBit("HIDE"));
    EXPECT_FALSE(entity->GetInstance()->GetFlags() & 0x1u);

    // Without "START" before, Show does not set it.
    entENTITY* lamp = Started("entity", "lamp_1");
    Call(*lamp, entMEMBER_HIDE);
    Call(*lamp, entMEMBER_SHOW);
    EXPECT_FALSE(lamp->TestStateBit("START"));

    // Show of an entity never hidden changes nothing.
    entENTITY* still = Started("entity", "still_1");
    still->SetStateBit("START");
    const iaSTATE_BITS bits = still->GetStateBits();
    const uint32_t flags = still->GetEntityFlags();
    Call(*still, entMEMBER_SHOW);
    // Compares the whole set of bits, so even the "SHOW" bit must not appear when there was
    // nothing to undo.
    EXPECT_EQ(std::memcmp(&bits, &still->GetStateBits(), sizeof(bits)), 0);
    EXPECT_EQ(still->GetEntityFlags(), flags);
    (void)before;

    // Cameras 0 and 1 only.
    const uint32_t instanceFlags = still->GetInstance()->GetFlags();
    // Camera 2 is outside the range and leaves the flags alone. Camera 1 sets 0x100, and showing
    // to it again must bring back exactly the flags read before.
    Call(*still, entMEMBER_HIDE_FROM_CAM, int32_t(2));
    EXPECT_EQ(still->GetInstance()->GetFlags(), instanceFlags);
    Call(*still, entMEMBER_HIDE_FROM_CAM, int32_t(1));
    EXPECT_TRUE(still->GetInstance()->GetFlags() & 0x100u);
    Call(*still, entMEMBER_SHOW_TO_CAM, int32_t(1));
    EXPECT_EQ(still->GetInstance()->GetFlags(), instanceFlags);
}

TEST_F(EntScript, ScaleAndCounters)
{
    entENTITY* entity = Started("entity", "rock_1");
    ASSERT_NE(entity, nullptr);
    objINSTANCE* instance = entity->GetInstance();
    // The scale calls below multiply what is there, so the test needs a known start of 1.
    instance->SetScale(1.0f, 1.0f, 1.0f, false);

    // Zero and negative factors are ignored by both methods; either would otherwise collapse or
    // mirror the instance.
    Call(*entity, entMEMBER_SET_SCALE, 0.0f);
    Call(*entity, entMEMBER_SCALE, -1.0f);
    EXPECT_FLOAT_EQ(instance->GetScale().x, 1.0f);
    Call(*entity, entMEMBER_SET_SCALE, 2.0f);
    // The factor is applied to the current scale and does not replace it: 1 * 2 * 2 gives 4.
    Call(*entity, entMEMBER_SET_SCALE, 2.0f);
    EXPECT_FLOAT_EQ(instance->GetScale().y, 4.0f);

    instance->SetScale(1.0f, 2.0f, 3.0f, false);
    // Unequal axes still give a single number: 1, 2 and 3 read as 2.
    EXPECT_FLOAT_EQ(Call(*entity, entMEMBER_GET_SCALE).AsFloat(), 2.0f);

    // The change is added and the new total returned: 0 + 5 is 5, then 5 - 2 is 3. A counter that
    // was never set reads as 0.
    EXPECT_EQ(Call(*entity, entMEMBER_CHANGE_FARM_COUNTER, "eggs", int32_t(5)).AsInt(), 5);
    EXPECT_EQ(Call(*entity, entMEMBER_CHANGE_FARM_COUNTER, "eggs", int32_t(-2)).AsInt(), 3);
    EXPECT_EQ(Call(*entity, entMEMBER_GET_FARM_COUNTER, "never_set").AsInt(), 0);
    Call(*entity, entMEMBER_SET_FARM_COUNTER, "cows", int32_t(7));
    EXPECT_EQ(entity->GetCounter("cows"), 7);

    // An unusable instance keeps the counters as they are.
    entity->SetFlags(0x4);
    // With this instance flag and the entity flag 0x4 both set, a change returns the old total, 3
    // and not 13, and a set is dropped.
    instance->SetFlagsOn(0x1000000);
    EXPECT_EQ(Call(*entity, entMEMBER_CHANGE_FARM_COUNTER, "eggs", int32_t(10)).AsInt(), 3);
    Call(*entity, entMEMBER_SET_FARM_COUNTER, "cows", int32_t(1));
    EXPECT_EQ(entity->GetCounter("cows"), 7);
    entity->ClearFlags(0x4);
}

TEST_F(EntScript, SetColorPacksWithoutScalingAndClampsEachComponent)
{
    struct CASE {
        float r, g, b, a;
        // The packed word has alpha in the top byte, then red, green and blue. 255, 128, 0 with
        // alpha 1 gives 01 FF 80 00: components are taken as byte values, not as fractions of one,
        // and 1.5 is cut to 1.
        uint32_t color;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // clang-format off
    const CASE cases[] = {
        {255, 128, 0, 1, 0x01FF8000u},
        {1.5f, 0, 0, 1, 0x01010000u},
        {0, 0, 255, 255, 0xFF0000FFu},
        // Beyond the byte's range: the nearest end, never the low bits.
        {256, 0, 0, 1, 0x01FF0000u},
        {-1, 300, 0, 1, 0x0100FF00u},
        {1e10f, 0, 0, 1, 0x01FF0000u},
        {-1e10f, 0, 0, 1, 0x01000000u},
        {0, inf, -inf, 2e9f, 0xFF00FF00u},
        {nan, nan, 7, nan, 0x00000007u},   // NaN is 0
    };
    // clang-format on
    for (const CASE& c : cases)
        EXPECT_EQ(entPackColor(c.r, c.g, c.b, c.a), c.color) << c.r << " " << c.g;

    // The word reaches the objects with geometry, except those with flag 0x800.
    entENTITY* entity = Started("entity", "painted_1");
    ASSERT_NE(entity, nullptr);
    m3dOBJECT* root = new m3dOBJECT();
    m3dOBJECT* shape = new m3dOBJECT();
    m3dOBJECT* keep = new m3dOBJECT();
    root->AddChild(shape);
    root->AddChild(keep);
    shape->CreateGeometry();
    keep->CreateGeometry();
    // Must be set before the colour call. This object has geometry like its sibling, so the flag
    // alone keeps its colour at 0xFFFFFFFF.
    keep->flags = 0x800;
    entity->GetInstance()->AdoptTree(root);
    // Only three components are passed; the expected word starts with 01, so a missing alpha
    // counts as 1.
    Call(*entity, entMEMBER_SET_COLOR, 255.0f, 128.0f, 0.0f);
    EXPECT_EQ(shape->geom->constantColor, 0x01FF8000u);
    EXPECT_EQ(keep->geom->constantColor, 0xFFFFFFFFu);
    EXPECT_EQ(root->geom, nullptr);   // no geometry, nothing to paint
}

TEST_F(EntScript, SetMaterialAndChangeMaterialSwitchTheNamedObject)
{
    entENTITY* entity = Started("entity", "crate_2");
    ASSERT_NE(entity, nullptr);
    // root -> hull, lid; each one part with a base layer and the variants
    // stone (plain), stone (overridden), brick (plain), default (plain).
    m3dOBJECT* root = new m3dOBJECT();
    m3dOBJECT* hull = new m3dOBJECT();
    m3dOBJECT* lid = new m3dOBJECT();
    hull->SetName("hull");
    lid->SetName("lid");
    root->AddChild(hull);
    root->AddChild(lid);
    const uint32_t stone = vidMtlNameCrc("stone", 5);
    const uint32_t brick = vidMtlNameCrc("brick", 5);
    const uint32_t fallback = vidMtlNameCrc("default", 7);
    // The order here fixes the variant numbers checked below: 0 is plain stone, 1 overridden
    // stone, 2 brick and 3 default. The low half of a key is the CRC of the name, and a high half
    // of zero means plain.
    const vidMTL_KEY keys[] = {{stone, 0}, {stone, 0x1234u}, {brick, 0}, {fallback, 0}};
    for (m3dOBJECT* o : {hull, lid}) {
        ASSERT_TRUE(o->CreateGeometry());
        m3dGEOM_PARTS* parts = o->NewParts();
        parts->Resize(1);
        parts->items[0]->layers.AddNew(vidMTL_BASE, nullptr, 0, nullptr, -1);
        vidORD_PART& order = *vidORD::Ensure(o)->GetPart(0);
        for (const vidMTL_KEY& key : keys) {
            vidMTL_VARIANT v;
            v.keyLow = key.low;
            v.keyHigh = key.high;
            ASSERT_TRUE(vidMtlPutVariant(order.variants, order.variantCount, v));
        }
        // Both objects start on brick with bit 0x100 set, so a switch shows up twice: in the
        // variant number and in the cleared bit.
        order.currentVariant = 2;
        o->stateFlags |= 0x100;
    }
    entity->GetInstance()->AdoptTree(root);
    vidORD_PART& hullOrder = *vidORD::Of(hull)->GetPart(0);
    vidORD_PART& lidOrder = *vidORD::Of(lid)->GetPart(0);

    // The overridden variant wins over the plain one; only the named object
    // switches, and its records are marked for a rebuild.
    Call(*entity, entMEMBER_SET_MATERIAL, "stone", "hull");
    EXPECT_EQ(hullOrder.currentVariant, 1);
    EXPECT_EQ(lidOrder.currentVariant, 2);
    EXPECT_FALSE(hull->stateFlags & 0x100);
    EXPECT_TRUE(lid->stateFlags & 0x100);

    // An empty object name is the whole instance; an unknown one nothing.
    Call(*entity, entMEMBER_CHANGE_MATERIAL, "brick", "stone", "");
    EXPECT_EQ(hullOrder.currentVariant, 1);   // showed stone, not brick
    EXPECT_EQ(lidOrder.currentVariant, 1);
    Call(*entity, entMEMBER_SET_MATERIAL, "brick", "no_such_object");
    EXPECT_EQ(lidOrder.currentVariant, 1);

    // An empty material name restores what the material texts select: the
    // base layer has no name of its own, so "default".
    Call(*entity, entMEMBER_SET_MATERIAL, "", "lid");
    EXPECT_EQ(lidOrder.currentVariant, 3);
    // The hull shows the overridden stone, whose key has a high half, and still matches "stone":
    // the comparison is by name. The empty replacement then selects "default", variant 3.
    Call(*entity, entMEMBER_CHANGE_MATERIAL, "stone", "", "hull");
    EXPECT_EQ(hullOrder.currentVariant, 3);

    // The test put these variants in, so it frees them here, while the references into the
    // objects' order parts are still valid.
    for (vidORD_PART* order : {&hullOrder, &lidOrder})
        vidMtlFreeVariants(order->variants, order->variantCount);
}

TEST_F(EntScript, OrientationByNormal)
{
    entENTITY* entity = Started("entity", "plate_1");
    ASSERT_NE(entity, nullptr);
    objINSTANCE* instance = entity->GetInstance();
    m3dMATR start;
    start.SetIdentity();
    start.SetTranslation(5.0f, 6.0f, 7.0f);
    instance->SetMatrix(start, 0);

    // Nothing for a zero, non-finite or huge normal.
    const float bad[][3] = {{0, 0, 0}, {1e-7f, 0, 0}, {NAN, 1, 0}, {0, 5e6f, 0}};
    for (const auto& n : bad) {
        Call(*entity, entMEMBER_SET_ORIENTATION_BY_NORMAL, n[0], n[1], n[2]);
        m3dMATR now;
        instance->GetMatrix(now);
        EXPECT_EQ(std::memcmp(&now, &start, sizeof(now)), 0) << n[0] << " " << n[1];
    }

    // The up axis becomes the normal, the frame stays orthonormal, the
    // position stays; a normal along the side axis, also a unit one, still
    // gives a frame.
    const float normals[][3] = {{0, 0, 2}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    for (const auto& n : normals) {
        // Packs the normal into one number for the failure text: {1, 1, 0} shows as 11 and {0, 0,
        // 2} as 200.
        SCOPED_TRACE(n[0] + 10 * n[1] + 100 * n[2]);
        // Resets the frame so that each normal is tried from the same orientation and not from the
        // result of the one before.
        instance->SetMatrix(start, 0);
        Call(*entity, entMEMBER_SET_ORIENTATION_BY_NORMAL, n[0], n[1], n[2]);
        m3dMATR now;
        instance->GetMatrix(now);
        // The method accepts normals of any usual length, such as 2 here, so the expected axis has
        // to be brought to length one first. In the matrix, row 0 is the side axis, row 1 up, row
        // 2 forward and row 3 the position.
        m3dV up{n[0], n[1], n[2]};
        up.Normalize();
        EXPECT_NEAR(now.m[1][0], up.x, 1e-5f);
        EXPECT_NEAR(now.m[1][1], up.y, 1e-5f);
        EXPECT_NEAR(now.m[1][2], up.z, 1e-5f);
        const m3dV side{now.m[0][0], now.m[0][1], now.m[0][2]};
        const m3dV forward{now.m[2][0], now.m[2][1], now.m[2][2]};
        EXPECT_NEAR(side.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(m3dV::Dot(side, up), 0.0f, 1e-5f);
        EXPECT_NEAR(m3dV::Dot(forward, up), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(now.m[3][1], 6.0f);
    }
}

TEST_F(EntScript, EachPositionListIsANewOne)
{
    entENTITY* entity = Started("entity", "walker_1");
    ASSERT_NE(entity, nullptr);
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(1.0f, 0.0f, 0.0f);
    entity->GetInstance()->SetMatrix(at, 0);
    // This list is held while the entity moves and a second one is made. If both calls filled one
    // shared list, the first would read 9 as well.
    const dsDATA first = Call(*entity, entMEMBER_GET_POS_DIR_ENT);
    at.SetTranslation(9.0f, 0.0f, 0.0f);
    entity->GetInstance()->SetMatrix(at, 0);
    const dsDATA second = Call(*entity, entMEMBER_GET_POS_DIR_ENT);

    // Returns -1 when the list, its "pos" entry or the expected type is missing, a value neither
    // position uses. The type has to be compared before the static_cast, which does no check of
    // its own.
    const auto positionX = [](const dsDATA& list) {
        const auto* ref = static_cast<const dsVECTOR_PARAM_LIST::REF*>(list.GetConstData());
        const dsDATA* pos = ref && ref->Get() ? ref->Get()->Find(dsSTRID("pos")) : nullptr;
        if (!pos || pos->GetType() != &dsGetM3dVRefType())
            return -1.0f;
        return static_cast<const ds_data::REF_TYPE<m3dV>*>(pos->GetConstData())->Get()->x;
    };
    ASSERT_EQ(first.GetType(), &dsGetRefParamListType());
    EXPECT_FLOAT_EQ(positionX(first), 1.0f);
    EXPECT_FLOAT_EQ(positionX(second), 9.0f);
}

TEST_F(EntScript, NearCameraMeansCloseAndInView)
{
    entENTITY* entity = Started("entity", "statue_1");
    ASSERT_NE(entity, nullptr);
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(0.0f, 0.0f, 10.0f);
    entity->GetInstance()->SetMatrix(at, 0);
    // The camera stands at the origin and looks along +z at an entity 10 units away, so a limit of
    // 20 includes it and one of 5 does not. An empty node name asks about the entity itself.
    m3dCAMERA* camera = gsGetCamera(gsAddCamera());
    ASSERT_NE(camera, nullptr);
    camera->SetPosition(0.0f, 0.0f, 0.0f);
    camera->SetDirection(m3dV{0.0f, 0.0f, 1.0f});

    EXPECT_TRUE(Call(*entity, entMEMBER_IS_NEAR_CAMERA, "", 20.0f).AsBool());
    EXPECT_FALSE(Call(*entity, entMEMBER_IS_NEAR_CAMERA, "", 5.0f).AsBool());           // too far
    EXPECT_FALSE(Call(*entity, entMEMBER_IS_NEAR_CAMERA, "no_node", 20.0f).AsBool());   // no such node
    // Turning round leaves the distance at 10, so only the view test can make this call fail.
    camera->SetDirection(m3dV{0.0f, 0.0f, -1.0f});
    EXPECT_FALSE(Call(*entity, entMEMBER_IS_NEAR_CAMERA, "", 20.0f).AsBool());   // behind the camera
    // The camera list is global and outlives the test, so it is emptied here.
    gsClearCameras();
}

// An entity's class names its "Hide()" and "Show()" as the handlers of its
// suspend bit's setting and clearing (the clearing one also its revival's);
// a script override of them is what is raised. The gravity link's slots
// stay unnamed.
TEST_F(EntScript, HideAndShowAreTheClasssSuspendHandlers)
{
    // The override only counts and does not call the built-in Show, so the counter proves that it
    // ran and the hidden flag proves that nothing else did.
    Derive("shy", "entity", "#ssl_begin\nvar shows : int\noverride func Show\n  shows := shows + 1\nend\n#ssl_end\n");
    entENTITY* plain = Started("entity", "plain_2");
    entENTITY* shy = Started("shy", "shy_1");
    ASSERT_TRUE(plain && shy);
    EXPECT_TRUE(iaRaiseDescHandler(*plain, iaHANDLER_SUSPEND_BIT_SET));
    EXPECT_TRUE(plain->GetEntityFlags() & entFLAG_HIDDEN);
    EXPECT_TRUE(iaRaiseDescHandler(*plain, iaHANDLER_SUSPEND_BIT_CLEARED));
    EXPECT_FALSE(plain->GetEntityFlags() & entFLAG_HIDDEN);

    // Hides through the C++ method, which bypasses the script, so the entity is hidden before the
    // clearing handler is raised.
    shy->Hide();
    EXPECT_TRUE(iaRaiseDescHandler(*shy, iaHANDLER_SUSPEND_BIT_CLEARED));
    EXPECT_EQ(IntVar(*shy, "shows"), 1);
    EXPECT_TRUE(shy->GetEntityFlags() & entFLAG_HIDDEN) << "the override does not show it";

    // A slot without a method name raises nothing and reports false; this is no error.
    for (const iaDESC_HANDLER unnamed : {iaHANDLER_MANIPULATOR_CONNECTED, iaHANDLER_MANIPULATOR_DISCONNECTED})
        EXPECT_FALSE(iaRaiseDescHandler(*plain, unnamed));
}

TEST_F(EntScript, AScriptOverrideIsWhatGameCodeCalls)
{
    Derive("sly", "entity", "#ssl_begin\nvar hides : int\noverride func Hide\n  hides := hides + 1\nend\n#ssl_end\n");
    entENTITY* sly = Started("sly", "sly_1");
    entENTITY* plain = Started("entity", "plain_1");
    ASSERT_TRUE(sly && plain);

    // The call is resolved through the entity's class, so it lands in the override: the counter
    // goes from 0 to 1 and the entity stays visible.
    EXPECT_TRUE(entCallScript(*sly, entMEMBER_HIDE).IsOk());
    EXPECT_EQ(IntVar(*sly, "hides"), 1);
    EXPECT_FALSE(sly->GetEntityFlags() & entFLAG_HIDDEN);
    // The operation itself is still there for code that means it.
    sly->Hide();
    EXPECT_TRUE(sly->GetEntityFlags() & entFLAG_HIDDEN);

    // The same call on a class without an override reaches the built-in Hide.
    EXPECT_TRUE(entCallScript(*plain, entMEMBER_HIDE).IsOk());
    EXPECT_TRUE(plain->GetEntityFlags() & entFLAG_HIDDEN);
}

}   // namespace
