// Creation on receipt of the managed-creation event: the host makes the
// entity a sent creation names; the others leave it to the host; a
// list that does not read back or names no class is dropped and counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_create_data.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/mp_world_creation.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// One scene with a class "box" that can be created, and no session: the tests hand packed bytes
// straight to mpWorldCreateOnReceipt and watch the scene's instance count and the drop counter.
class MpWorldCreation : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("box_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("box_tpl", "", psSECTION(), object);
        Derive("box", "entity", "nameTpl = \"box_tpl\"");
        // This flag decides whether a creation is carried out. Tests begin as host and clear it to
        // act as a client, so TearDown resets it whatever the test left.
        mpENTITY_MAP::Get().SetHost(true);
    }
    void TearDown() override
    {
        mpENTITY_MAP::Get().SetHost(false);
        // The library was given a template allocated from the scene, so it is emptied before the
        // base fixture's own teardown.
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    static std::vector<uint8_t> Pack(const dsVECTOR_PARAM_LIST& list)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(mpPackParamsForSend(list, bytes, 4096));
        return bytes;
    }
    // Wraps a creation record the way the receiver expects it, as a single parameter named "data".
    // An empty class name is allowed here, since a bad-event case needs one.
    static dsVECTOR_PARAM_LIST ManagedCreation(const char* cls, const char* name)
    {
        MANAGED_ENTITY_CREATE_DATA record;
        record.className = dsSTRING(cls);
        record.name = dsSTRING(name);
        // Even an empty payload is given the parameter-list type.
        record.payload.Reset(&dsGetParamListType());
        dsDATA value;
        // GetData is cast without a check, so the type passed to Reset has to be the one that
        // describes MANAGED_ENTITY_CREATE_DATA.
        value.Reset(&entGetCreateDataType());
        *static_cast<MANAGED_ENTITY_CREATE_DATA*>(value.GetData()) = record;
        dsVECTOR_PARAM_LIST list;
        list.Add(dsSTRID("data"), value);
        return list;
    }
};

TEST_F(MpWorldCreation, TheHostMakesTheEntityOnce)
{
    const std::vector<uint8_t> payload = Pack(ManagedCreation("box", "box_net"));
    const int32_t instances = m_scene->GetInstanceCount();
    EXPECT_TRUE(mpWorldCreateOnReceipt(1, dsSTRID("evtEntCreate"), payload));
    // Counted as a difference, so instances already in the scene do not matter.
    EXPECT_EQ(m_scene->GetInstanceCount(), instances + 1);
    EXPECT_NE(m_scene->FindInstance("box_net"), nullptr);

    // Another machine leaves it to the host.
    mpENTITY_MAP::Get().SetHost(false);
    EXPECT_FALSE(mpWorldCreateOnReceipt(0, dsSTRID("evtEntCreate"), payload));
    EXPECT_EQ(m_scene->GetInstanceCount(), instances + 1);
    // Other events are not this listener's: the script's creation travels
    // through the session sync object.
    mpENTITY_MAP::Get().SetHost(true);
    EXPECT_FALSE(mpWorldCreateOnReceipt(1, dsSTRID("evtSomethingElse"), payload));
    // The payload is the one that worked above, so the event's name alone causes the refusal.
    EXPECT_FALSE(mpWorldCreateOnReceipt(1, dsSTRID("evtCreateEntity"), payload));
    EXPECT_EQ(m_scene->GetInstanceCount(), instances + 1);
}

TEST_F(MpWorldCreation, TheHostMakesAManagedCreationWithItsNameAndPlace)
{
    MANAGED_ENTITY_CREATE_DATA record;
    record.className = dsSTRING("box");
    record.name = dsSTRING("box_managed");
    record.position = {1.5f, -2.0f, 4.25f};
    record.payload.Reset(&dsGetParamListType());
    // A filled payload makes the record carry a list nested inside the outer list.
    static_cast<dsVECTOR_PARAM_LIST*>(record.payload.GetData())->SetString(dsSTRID("team"), dsSTRING("blue"));
    dsDATA value;
    value.Reset(&entGetCreateDataType());
    *static_cast<MANAGED_ENTITY_CREATE_DATA*>(value.GetData()) = record;
    dsVECTOR_PARAM_LIST list;
    list.Add(dsSTRID("data"), value);
    const std::vector<uint8_t> payload = Pack(list);

    const int32_t instances = m_scene->GetInstanceCount();
    // A creation that succeeds must leave the drop counter alone as well.
    const uint64_t drops = mpENTITY_MAP::Get().GetWorldDropCount();
    EXPECT_TRUE(mpWorldCreateOnReceipt(1, dsSTRID("evtEntCreate"), payload));
    EXPECT_EQ(m_scene->GetInstanceCount(), instances + 1);
    EXPECT_EQ(mpENTITY_MAP::Get().GetWorldDropCount(), drops);
    objINSTANCE* made = m_scene->FindInstance("box_managed");
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->GetEntity(), nullptr);
    m3dMATR matrix;
    made->GetMatrix(matrix);
    // Row 3 of the matrix holds the translation. The tolerance leaves room for rounding on the way
    // from record to instance.
    EXPECT_NEAR(matrix.m[3][0], 1.5f, 1e-5f);
    EXPECT_NEAR(matrix.m[3][1], -2.0f, 1e-5f);
    EXPECT_NEAR(matrix.m[3][2], 4.25f, 1e-5f);

    // A client leaves it to the host.
    mpENTITY_MAP::Get().SetHost(false);
    EXPECT_FALSE(mpWorldCreateOnReceipt(0, dsSTRID("evtEntCreate"), payload));
    EXPECT_EQ(m_scene->GetInstanceCount(), instances + 1);
}

TEST_F(MpWorldCreation, BadEventsAreDroppedAndCounted)
{
    dsVECTOR_PARAM_LIST noClass = ManagedCreation("", "x");
    dsVECTOR_PARAM_LIST noRecord;
    // The key is right but the value is a string, so finding "data" is not enough: its type must
    // be checked before it is used as a record.
    noRecord.SetString(dsSTRID("data"), dsSTRING("not a record"));
    const std::vector<uint8_t> garbage{0xFF, 0x13, 0x00, 0x7F, 0xAA};
    struct CASE {
        // More than a label for failures: the loop compares this text with "an unknown class" to
        // choose the expected drop count, so the two strings must change together.
        const char* what;
        const char* event;
        std::vector<uint8_t> payload;
    };
    // Four of the five payloads are bad and add one drop each. The last is a sound record whose
    // class "nope" does not exist, so it returns false with the counter unchanged.
    const CASE cases[] = {
        {"a list that does not read back", "evtEntCreate", garbage},
        {"a truncated list", "evtEntCreate", std::vector<uint8_t>(1, 0x01)},
        {"no class", "evtEntCreate", Pack(noClass)},
        {"no creation record", "evtEntCreate", Pack(noRecord)},
        {"an unknown class", "evtEntCreate", Pack(ManagedCreation("nope", "y"))},
    };
    const int32_t instances = m_scene->GetInstanceCount();
    for (const CASE& c : cases) {
        // Read afresh for each case, so one case's drop cannot hide another's.
        const uint64_t drops = mpENTITY_MAP::Get().GetWorldDropCount();
        EXPECT_FALSE(mpWorldCreateOnReceipt(1, dsSTRID(c.event), c.payload)) << c.what;
        // An unknown class is the creation's own refusal, not a bad record.
        const uint64_t expected = std::string(c.what) == "an unknown class" ? drops : drops + 1;
        EXPECT_EQ(mpENTITY_MAP::Get().GetWorldDropCount(), expected) << c.what;
        EXPECT_EQ(m_scene->GetInstanceCount(), instances) << c.what;
    }
}

}   // namespace
