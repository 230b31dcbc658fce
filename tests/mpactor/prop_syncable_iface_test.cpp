// The static interface "propSYNCABLE": how a syncable property's message
// names its target (the entity's id, or {owner id, key} under an owner
// reference) and how a receiver finds it again; the id of an entity whose
// identity sits in a nested container; the world's client changes handed
// to the properties that take part.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/mpactor/prop_syncable_iface.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

constexpr int32_t kHolderId = 0x00010007;   // made by client 1
constexpr uint32_t kNoKey = 0xFFFFFFFFu;    // the key -1

// A syncable property that takes part in the world's client changes and
// notes what it heard.
class IFACE_TEST_PARTICIPANT final : public propSYNCABLE {
public:
    bool IsSyncParticipant() const override { return true; }
    void OnWorldJoined(uint64_t mask) override { heard.push_back("joined " + std::to_string(mask)); }
    void OnClientSynchronised(int32_t client) override { heard.push_back("synchronised " + std::to_string(client)); }
    void OnClientLeft(int32_t client) override { heard.push_back("left " + std::to_string(client)); }
    std::vector<std::string> heard;
};

class PropSyncableIface : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        BRAND_KIND* props = propGetBrand();
        ASSERT_NE(props, nullptr);
        ASSERT_NE(props->DeriveDesc("t_iface_nest", "prop_container",
                                    Section("properties {\n id { type = \"prop_syncable_entity\" }\n}\n")),
                  nullptr);
        // A container's list keeps one property of related classes: the
        // part's plain property sits one container down.
        ASSERT_NE(props->DeriveDesc("t_iface_inner", "prop_container",
                                    Section("properties {\n plain { type = \"prop_syncable\" }\n}\n")),
                  nullptr);
        // The identity one container down; a plain syncable property on top.
        Derive("t_iface_holder", "entity",
               "properties {\n nest { type = \"t_iface_nest\" }\n plain { type = \"prop_syncable\" }\n}\n");
        Derive("t_iface_part", "entity",
               "properties {\n inner { type = \"t_iface_inner\" }\n owner { type = \"prop_mp_owner_ref\" }\n}\n");
        Derive("t_iface_bare", "entity", "properties {\n plain { type = \"prop_syncable\" }\n}\n");
    }
    void TearDown() override
    {
        m_session.Leave(m_host);
        EntityTest::TearDown();
    }

    // The first syncable property that is neither an identity nor a
    // reference.
    static propSYNCABLE* PlainOnly(entENTITY* entity)
    {
        for (uint32_t n = 0;; ++n) {
            propBASE* found = mpFindNthProperty(entity->GetContainer(), propGetKindMask(propKIND_SYNCABLE), n);
            if (!found)
                return nullptr;
            if (!dynamic_cast<propSYNCABLE_ENTITY*>(found) && !dynamic_cast<propMP_OWNER_REF*>(found))
                return dynamic_cast<propSYNCABLE*>(found);
        }
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_host;
};

TEST_F(PropSyncableIface, AnIdentityInANestedContainerGivesItsEntityTheId)
{
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    entENTITY* holder = StartEntity("t_iface_holder", "holder");
    ASSERT_NE(holder, nullptr);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(holder);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(mpGetEntityNetId(holder), mpENTITY_ID_NONE);
    // The identity's own record holds the id, registered in no map.
    identity->GetSyncRecord().netId = kHolderId;
    EXPECT_EQ(mpGetEntityNetId(holder), kHolderId);
    EXPECT_EQ(mpGetEntityNetId(nullptr), mpENTITY_ID_NONE);

    // The owning client is bits 16-21; the managed pool is the host's.
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    network.SetHostClientId(2);
    struct CASE {
        int32_t id;
        int32_t owner;
    };
    for (const CASE& c : {CASE{kHolderId, 1}, CASE{0x00000007, 0}, CASE{0x002A0001, 42}, CASE{mpFarmId(5), 2},
                          CASE{mpENTITY_ID_NONE, -1}}) {
        identity->GetSyncRecord().netId = c.id;
        EXPECT_EQ(mpEntityOwner(holder), c.owner) << std::hex << c.id;
    }
    identity->GetSyncRecord().netId = mpENTITY_ID_NONE;
}

// The sender's context and the receiver's target, for the plain property of
// an entity, of a part under an owner reference, and of an owner that has
// neither.
TEST_F(PropSyncableIface, AMessageNamesItsTargetByIdOrByOwnerAndKey)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    mpMACHINE_SCOPE scope(m_host);
    mpSYNC_INTERFACE& iface = mpSyncablePropInterface();
    const int32_t id = iface.GetId();
    ASSERT_GE(id, 0);
    ASSERT_EQ(mpDISPATCHER::Instance().GetInterface(id), &iface);

    entENTITY* holder = StartEntity("t_iface_holder", "holder");
    entENTITY* part = StartEntity("t_iface_part", "part");
    entENTITY* other = StartEntity("t_iface_part", "other");
    entENTITY* bare = StartEntity("t_iface_bare", "bare");
    ASSERT_TRUE(holder && part && other && bare);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(holder);
    ASSERT_NE(identity, nullptr);
    mpSYNC_RECORD record;
    record.netId = kHolderId;
    record.entity = holder;
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&record));
    mpFindOwnerRef(part)->SetReference(kHolderId, kNoKey);
    mpFindOwnerRef(other)->SetReference(kHolderId, 3);
    propSYNCABLE* onHolder = PlainOnly(holder);
    propSYNCABLE* onPart = PlainOnly(part);
    ASSERT_NE(onHolder, nullptr);
    ASSERT_NE(onPart, nullptr);
    EXPECT_EQ(onHolder->GetSyncInterface(), &iface);

    // An entity's own property: the id context.
    mpPAYLOAD payload;
    EXPECT_EQ(iface.PreparePayload(onHolder, payload), 0);
    EXPECT_EQ(payload.contextType, mpCONTEXT_TYPE::UID);
    EXPECT_EQ(payload.netId, kHolderId);
    EXPECT_EQ(iface.FindTarget(payload), onHolder);
    EXPECT_FALSE(iface.SkipSend(onHolder));

    // A part under a reference with the key -1: {owner id, -1}, variant 1.
    // Until the owner pairs a part under -1 the receiver finds nothing.
    mpPAYLOAD extended;
    EXPECT_EQ(iface.PreparePayload(onPart, extended), 1);
    EXPECT_EQ(extended.contextType, mpCONTEXT_TYPE::EXTENDED);
    EXPECT_EQ(extended.netId, kHolderId);
    EXPECT_EQ(extended.key, kNoKey);
    EXPECT_EQ(iface.GetContextType(1), mpCONTEXT_TYPE::EXTENDED);
    EXPECT_EQ(iface.FindTarget(extended), nullptr);
    EXPECT_FALSE(iface.SkipSend(onPart));
    // Two pairs under one key: the first answers.
    mpAddInterfaceSlot(*identity, kNoKey, onPart);
    mpAddInterfaceSlot(*identity, kNoKey, PlainOnly(other));
    EXPECT_EQ(iface.FindTarget(extended), onPart);

    struct MISS {
        const char* what;
        mpCONTEXT_TYPE type;
        int32_t netId;
        uint32_t key;
    };
    for (const MISS& m : {MISS{"an unknown id", mpCONTEXT_TYPE::UID, 0x00010099, 0},
                          MISS{"an unknown owner", mpCONTEXT_TYPE::EXTENDED, 0x00010099, kNoKey},
                          MISS{"a key never paired", mpCONTEXT_TYPE::EXTENDED, kHolderId, 3}}) {
        SCOPED_TRACE(m.what);
        mpPAYLOAD miss;
        miss.contextType = m.type;
        miss.netId = m.netId;
        miss.key = m.key;
        EXPECT_EQ(iface.FindTarget(miss), nullptr);
    }
    // An interface id no property accepts: nothing, counted.
    const uint64_t missing = mpMissingInterfaceCount();
    EXPECT_EQ(mpSyncablePropTarget(payload, id + 1000), nullptr);
    EXPECT_EQ(mpMissingInterfaceCount(), missing + 1);

    // The referenced owner gone, or an owner with neither: skipped.
    mpFindOwnerRef(other)->SetReference(0x00010099, 3);
    EXPECT_TRUE(iface.SkipSend(PlainOnly(other)));
    EXPECT_TRUE(iface.SkipSend(PlainOnly(bare)));
    mpPAYLOAD none;
    EXPECT_EQ(iface.PreparePayload(PlainOnly(bare), none), 0);
    EXPECT_EQ(none.netId, mpENTITY_ID_NONE);
    EXPECT_EQ(iface.ResolveLocal(onHolder), &iface);
    mpENTITY_MAP::Get().Unregister(kHolderId);
}

TEST_F(PropSyncableIface, TheWorldsClientChangesReachTheParticipants)
{
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    entENTITY* holder = StartEntity("t_iface_holder", "holder");
    ASSERT_NE(holder, nullptr);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(holder);
    ASSERT_NE(identity, nullptr);
    auto* participant = new IFACE_TEST_PARTICIPANT;
    participant->SetDesc(PlainOnly(holder)->GetDesc());
    holder->GetContainer()->AppendPlain(participant);

    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    network.SetLocalClientId(1);
    mpNotifySyncParticipants(*identity, mpWORLD_HISTORY::CLIENT_JOINED, 1);
    mpNotifySyncParticipants(*identity, mpWORLD_HISTORY::CLIENT_JOINED, 3);
    mpNotifySyncParticipants(*identity, mpWORLD_HISTORY::FINISH, 3);
    mpNotifySyncParticipants(*identity, mpWORLD_HISTORY::CLIENT_LEFT, 3);
    network.SetLocalClientId(-1);
    EXPECT_EQ(participant->heard, (std::vector<std::string>{"joined 2", "synchronised 3", "left 3"}));
}

}   // namespace
