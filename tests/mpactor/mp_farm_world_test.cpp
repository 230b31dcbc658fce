// The world's shared entities of a level: a small level made here, loaded on
// two machines, gives both the same farm ids and checksum; the level's end
// lets its records go; the remote creation kind makes an entity under the
// owner's id; the registry reaches farm seeds by id.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_farm.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mpactor/mp_entity_creation.h"
#include "engine/mpactor/mp_farm_seed.h"
#include "engine/mpactor/mp_farm_world.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class FarmWorld : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(entFarmRegister());
        ASSERT_TRUE(mpFarmSeedRegister());
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("box_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("box_tpl", "", psSECTION(), object);
        Derive("box", "entity", "nameTpl = \"box_tpl\"\n");
        Derive("far_box", "box", "farm {\n radCreate = 10\n radDestroy = 20\n}\n");
        Derive("managed_box", "box", "properties {\n id { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n");
    }
    void TearDown() override
    {
        {
            mpMACHINE_SCOPE scope(m_host);
            mpFarmWorldEnd();
        }
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
        entFarmSetSeeds(nullptr);
    }

    mpMACHINE m_host;
    mpMACHINE m_client;
};

TEST_F(FarmWorld, MachinesLoadingOneLevelAgreeOnItsSharedEntities)
{
    const char* const names[] = {"crate_01", "door_west", "lift"};
    for (const char* name : names)
        ASSERT_NE(StartEntity("box", name), nullptr);
    m_scene->CreateInstance(m_scene->AllocTemplate(), nullptr)->SetName("scenery");   // no entity

    int32_t hostIds[3] = {};
    uint32_t hostChecksum = 0;
    {
        mpMACHINE_SCOPE scope(m_host);
        EXPECT_EQ(mpFarmWorldStart(m_scene), 3);
        EXPECT_TRUE(m_host.GetNetwork().HasWorldBegun());
        hostChecksum = m_host.GetNetwork().GetStaticChecksum();
        for (int i = 0; i < 3; ++i) {
            const mpENTITY_RECORD* record = m_host.GetNetwork().GetDomainMember(i);
            ASSERT_NE(record, nullptr);
            hostIds[i] = record->id;
            EXPECT_EQ(record->id, 0x3F0000 + i);
            EXPECT_STREQ(record->name.CStr(), names[i]);
        }
    }
    {
        mpMACHINE_SCOPE scope(m_client);
        m_client.GetNetwork().SetLocalClientId(1);
        EXPECT_EQ(mpFarmWorldStart(m_scene), 3);
        EXPECT_EQ(m_client.GetNetwork().GetStaticChecksum(), hostChecksum);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_client.GetNetwork().GetDomainMember(i)->id, hostIds[i]);
        // The level ends: its records go, the world may begin again.
        mpFarmWorldEnd();
        EXPECT_FALSE(m_client.GetNetwork().HasWorldBegun());
        EXPECT_EQ(m_client.GetNetwork().FindByUid(hostIds[0]), nullptr);
        EXPECT_EQ(m_client.GetNetwork().GetStaticCount(), 0);
    }
    uint32_t crc = 0;
    for (const char* name : names)
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(name), uInt(std::string(name).size())));
    EXPECT_EQ(hostChecksum, crc);
    EXPECT_EQ(mpFarmWorldStart(nullptr), -1);
}

// A level loaded again after one was played takes the slots the first freed,
// most recently freed first: the shared ids still follow the order the level
// made its entities in, as on a machine that loads it for the first time.
TEST_F(FarmWorld, ALevelLoadedIntoFreedSlotsKeepsItsCreationOrder)
{
    objINSTANCE* earlier[2] = {};
    for (objINSTANCE*& instance : earlier)
        instance = m_scene->CreateInstance(m_scene->AllocTemplate(), nullptr);
    ASSERT_LT(earlier[0]->GetSlot(), earlier[1]->GetSlot());
    m_scene->RemoveInstance(earlier[0]);
    m_scene->RemoveInstance(earlier[1]);
    // "lift" now takes the higher slot, "crate" the lower one.
    ASSERT_NE(StartEntity("box", "lift"), nullptr);
    ASSERT_NE(StartEntity("box", "crate"), nullptr);
    mpMACHINE_SCOPE scope(m_host);
    ASSERT_EQ(mpFarmWorldStart(m_scene), 2);
    const char* const inCreationOrder[] = {"lift", "crate"};
    for (int i = 0; i < 2; ++i) {
        const mpENTITY_RECORD* record = m_host.GetNetwork().GetDomainMember(i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->id, 0x3F0000 + i);
        EXPECT_STREQ(record->name.CStr(), inCreationOrder[i]);
    }
}

TEST_F(FarmWorld, ANetworkManagedEntitysOwnRecordIsItsFarmRecordOnEveryMachine)
{
    // The managed crate stands second in the level's order; the others get
    // plain records.
    ASSERT_NE(StartEntity("box", "door"), nullptr);
    entENTITY* crate = StartEntity("managed_box", "crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(StartEntity("box", "lift"), nullptr);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(crate);
    ASSERT_NE(identity, nullptr);
    // Outside a running world nothing registered it while it started.
    EXPECT_EQ(identity->GetUniqueId(), -1);

    int32_t ids[2] = {-1, -1};
    mpMACHINE* machines[2] = {&m_host, &m_client};
    for (int m = 0; m < 2; ++m) {
        mpMACHINE_SCOPE scope(*machines[m]);
        mpENTITY_MAP& network = machines[m]->GetNetwork();
        network.SetLocalClientId(m);
        EXPECT_EQ(mpFarmWorldStart(m_scene), 3);
        ids[m] = identity->GetUniqueId();
        EXPECT_EQ(ids[m], 0x3F0001);
        // The id leads to the entity and to its own record, which the update
        // scheduler takes as its owner record.
        EXPECT_EQ(network.FindByEntity(crate), &identity->GetSyncRecord());
        EXPECT_EQ(network.FindByUid(ids[m]), &identity->GetSyncRecord());
        EXPECT_EQ(identity->GetSyncRecord().GetStateBits() & (mpSYNC_JUST_CREATED | mpSYNC_TERM_CALLED), 0u);
        ASSERT_NE(network.FindRecord(ids[m]), nullptr);
        EXPECT_STREQ(network.FindRecord(ids[m])->name.CStr(), "crate");
        EXPECT_EQ(network.FindRecord(ids[m])->flags, mpENTITY_STATIC | mpENTITY_PRISTINE);
        EXPECT_EQ(mpEntityOwner(crate), network.GetHostClientId());
        // A session's start files it again under the same id.
        network.Start(0, m, 0x3);
        EXPECT_EQ(identity->GetUniqueId(), ids[m]);
        EXPECT_EQ(network.FindByEntity(crate), &identity->GetSyncRecord());
        EXPECT_EQ(mpEntityOwner(crate), 0);
        network.Stop();
        // The level ends: the crate's own record stays until the crate goes.
        mpFarmWorldEnd();
        EXPECT_EQ(network.FindByUid(ids[m]), &identity->GetSyncRecord());
        identity->GetSyncRecord().ReleaseId();
        EXPECT_EQ(network.FindByUid(ids[m]), nullptr);
    }
    EXPECT_EQ(ids[0], ids[1]);
}

TEST_F(FarmWorld, TheCreationKindMakesTheEntityUnderItsOwnersId)
{
    mpMACHINE_SCOPE scope(m_host);
    DEFAULT_ENTITY_CREATION_DATA record;
    record.className = dsSTRING("box");
    record.name = dsSTRING("dropped_box");
    record.position = m3dV{1.0f, 2.0f, 3.0f};
    const dsDATA info = mpMakeEntityCreationInfo(record);
    ds::BIT_STREAM stream(256);
    info.GetType()->WriteBits(info.Word(), &stream, nullptr);
    ASSERT_GT(stream.GetBitPos(), 8u);

    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    EXPECT_TRUE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{(1 << 16) | 3, 1}, reader));
    objINSTANCE* made = m_scene->FindInstance("dropped_box");
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->GetEntity(), nullptr);
    m3dMATR matrix;
    made->GetMatrix(matrix);
    EXPECT_NEAR(matrix.m[3][1], 2.0f, 1e-5f);
    EXPECT_EQ(m_host.GetNetwork().GetRestoringId(), -1);   // the pending id is gone again

    // An unknown class or a cut record makes nothing.
    record.className = dsSTRING("no_such_class");
    record.name = dsSTRING("nothing");
    const dsDATA unknown = mpMakeEntityCreationInfo(record);
    ds::BIT_STREAM bad(256);
    unknown.GetType()->WriteBits(unknown.Word(), &bad, nullptr);
    ds::BIT_STREAM badReader(bad.GetData(), bad.GetByteSize());
    EXPECT_FALSE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{}, badReader));
    ds::BIT_STREAM cut(stream.GetData(), stream.GetByteSize() - 2);
    const uint64_t dropped = mpReplicateInfoDropped();
    EXPECT_FALSE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{}, cut));
    EXPECT_EQ(mpReplicateInfoDropped(), dropped + 1);
    EXPECT_EQ(m_scene->FindInstance("nothing"), nullptr);

    // Names past the creation record's 127 characters do not read.
    record.className = dsSTRING("box");
    record.name = dsSTRING(std::string(128, 'n').c_str());
    const dsDATA longName = mpMakeEntityCreationInfo(record);
    ds::BIT_STREAM longStream(512);
    longName.GetType()->WriteBits(longName.Word(), &longStream, nullptr);
    ds::BIT_STREAM longReader(longStream.GetData(), longStream.GetByteSize());
    EXPECT_FALSE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{}, longReader));
}

TEST_F(FarmWorld, TheRegistryReachesTheFarmSeedOfAnId)
{
    mpMACHINE_SCOPE scope(m_host);
    entINST_PARAMS params;
    params.name = dsSTRING("far_one");
    entFARM_LEVEL_OBJECT object;
    object.className = dsSTRING("far_box");
    object.params = &params;
    ASSERT_TRUE(entFarmAdmitLevelObject(object, nullptr));
    auto* seed = dynamic_cast<FARM_SEED*>(entFarmFindByName("far_one"));
    ASSERT_NE(seed, nullptr);

    // A record without object made again from its seed.
    mpSYNC_RECORD placeholder;
    const int32_t id = m_host.GetNetwork().RegisterNewEntity("far_one", &placeholder, true);
    seed->SetNetId(id);
    m_host.GetNetwork().DetachObject(id);
    mpENTITY_RECORD* record = m_host.GetNetwork().FindRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(m_host.GetNetwork().CreateFromSeed(*record));
    EXPECT_NE(m_scene->FindInstance("far_one"), nullptr);

    // An object detached from the world takes the seed out of play.
    class FARMED final : public mpSYNC_STATE {
    public:
        bool GetRegistrationOption() const override { return true; }
    } farmed;
    m_host.GetNetwork().Release(id);
    m_host.GetNetwork().SetRestoringId(id);
    ASSERT_TRUE(farmed.Register("far_one"));
    m_host.GetNetwork().SetRestoringId(-1);
    EXPECT_EQ(farmed.Detach(), seed);
    EXPECT_EQ(seed->GetNetId(), -1);
    EXPECT_TRUE(seed->IsDisabled());
    EXPECT_EQ(farmed.GetNetId(), -1);
}

}   // namespace
