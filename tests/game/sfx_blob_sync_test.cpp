// The blob's network side: the BLOB_EXPL and event wire forms and the
// synchronised state in both byte orders, what a receiver refuses, and a
// host and a client machine in one process (an in-process session) that
// explode one blob alike: the host decides, a client adopts a blob and
// carries out the decision it recorded, a departing host hands its blobs to
// the event host, and a state read after the explosion explodes nothing.
#include "game/fx/sfx_blob_expl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "game/fx/sfx_blob.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/mp/mp_meet_support.h"

namespace sfx_blob_sync_test {

// Both machines register their copy of the blob under this one id, which is how an event finds the
// right entity on each side. The id plus one serves as the blob nobody knows.
constexpr int32_t kBlobNetId = 0x3F0007;

// Copies the written bytes out, so that they outlive the stream and can be cut or read again.
std::vector<uint8_t> BlobBytes(const ds::BIT_STREAM& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

// Writes whatever count it is given. The refusal test relies on this to make events with -1 or
// 0x7FFFFFFF spawns that are well formed on the wire.
std::vector<uint8_t> EventBytes(int32_t netId, bool explType, int32_t spawns, bool swap = false)
{
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    stream.SetByteSwap(swap);
    droBLOB_EXPL_EVENT event;
    event.netId = netId;
    event.record = BLOB_EXPL{explType, spawns};
    event.Write(stream);
    EXPECT_FALSE(stream.IsOverflow());
    return BlobBytes(stream);
}

TEST(BlobExplWire, TheEventReadsBackWholeInEitherByteOrderAndACutOneNot)
{
    for (bool swap : {false, true}) {
        // The -5 has to come back as -5: the wire form carries the count without judging it, and
        // droBlobReceiveExplosion is where a negative one is refused.
        for (int32_t spawns : {0, 3, 64, -5}) {
            SCOPED_TRACE(testing::Message() << swap << " " << spawns);
            const std::vector<uint8_t> bytes = EventBytes(kBlobNetId, true, spawns, swap);
            ds::BIT_STREAM in(bytes.data(), uint32_t(bytes.size()));
            in.SetByteSwap(swap);
            droBLOB_EXPL_EVENT back;
            ASSERT_TRUE(back.Read(in));
            EXPECT_EQ(back.netId, kBlobNetId);
            EXPECT_TRUE(back.record.explType);
            EXPECT_EQ(back.record.spawns, spawns);
            // Every shorter length is tried. When Read answers false the event must still hold id
            // -1 and 0 spawns, so a caller never meets half an event; with no bytes at all it must
            // fail.
            for (size_t cut = 0; cut < bytes.size(); ++cut) {
                ds::BIT_STREAM shortIn(bytes.data(), uint32_t(cut));
                shortIn.SetByteSwap(swap);
                droBLOB_EXPL_EVENT partial;
                if (!partial.Read(shortIn)) {
                    EXPECT_EQ(partial.netId, -1) << cut;
                    EXPECT_EQ(partial.record.spawns, 0) << cut;
                }
            }
            ds::BIT_STREAM empty(bytes.data(), 0);
            droBLOB_EXPL_EVENT none;
            EXPECT_FALSE(none.Read(empty));
        }
    }
}

// Two machines share one scene and one entity manager, but each has its own network map, and
// mpMACHINE_SCOPE chooses whose map is current. The host machine is client 0 and the other one
// client 1. A test places one copy of the blob per machine, acts with a machine current, then
// calls Pump to let the messages through.
class BlobSync : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        // A fatal failure inside the helper returns only from the helper, so SetUp has to ask for
        // it and stop by itself.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(droRegisterSfxBlob());
        // The model goes into the template library before any blob starts, because the class
        // refers to it by name through nameTpl.
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("blob_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("blob_tpl", "", psSECTION(), model);
        // The class names itself as its child class, so the children are t_blob too. The "ident"
        // property matters: a blob without a syncable property records a reason to explode but
        // never does so.
        Derive("t_blob", droSFX_BLOB_CLASS,
               "nameTpl = \"blob_tpl\"\nname_child_class = \"t_blob\"\n"
               "child_spawn_count = 3\nchild_spawn_count_coef = 2\ntermDelay = 0\n"
               "properties {\n ident { type = \"prop_syncable_entity\" }\n}\n");
        // The global random state is saved, then fixed, so that each run draws the same numbers;
        // TearDown puts the old state back for the tests that follow.
        m_savedRandom = m3dGlobalRand().state;
        m3dGlobalRand().state = 7u;
        ASSERT_TRUE(mptest::Meet(m_session, m_hostMachine, m_clientMachine));
    }
    // The order runs against SetUp: the machines leave and stop their networks first, then the
    // entities go, then the gravity data, and the physics world comes last, after the base
    // fixture. Entities with gravity bodies are thus removed while the world still exists.
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        for (mpMACHINE* machine : {&m_hostMachine, &m_clientMachine}) {
            // Each network is stopped with its own machine current, as the maps are reached
            // through the current machine.
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
        }
        m3dGlobalRand().state = m_savedRandom;
        gsFRAME_STATE::SetFrameTime(0.0f);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    // The machine's copy of the blob, made and registered under kBlobNetId
    // with that machine current; weightless and allowed to spawn.
    droSFX_BLOB* Place(mpMACHINE& machine, const char* name)
    {
        // The machine has to be current while the blob is made, because the blob takes its first
        // host from it: 0 on the event host, -1 on the client.
        mpMACHINE_SCOPE scope(machine);
        auto* blob = dynamic_cast<droSFX_BLOB*>(StartEntity("t_blob", name));
        EXPECT_NE(blob, nullptr);
        if (!blob)
            return nullptr;
        // Both this and EnableSpawn are needed for children: a blob under gravity, or one not
        // enabled, counts 0 of them.
        EXPECT_NE(gravity_test::AddGravity(blob, {0.0f}), nullptr);
        blob->EnableSpawn();
        // The map keeps the address of the record, so each record is allocated on its own; records
        // stored directly in the vector would move when it grows.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kBlobNetId;
        m_records.back()->entity = blob;
        EXPECT_TRUE(machine.GetNetwork().Register(m_records.back().get()));
        return blob;
    }
    // The blobs of the scene other than the two placed ones.
    std::vector<droSFX_BLOB*> Children() const
    {
        std::vector<droSFX_BLOB*> found;
        for (objINSTANCE* at = m_scene->NextInstance(nullptr); at; at = m_scene->NextInstance(at)) {
            auto* blob = dynamic_cast<droSFX_BLOB*>(at->GetEntity());
            // Placed blobs are generation 1 and their children generation 2. The scene is shared,
            // so the result holds the children of both machines together.
            if (blob && blob->generation > 1)
                found.push_back(blob);
        }
        return found;
    }
    // Sets a reason and asks for the explosion with the given machine current. Whether more
    // happens than recording depends on that machine being the blob's host.
    static void Record(mpMACHINE& machine, droSFX_BLOB* blob, int32_t reason)
    {
        mpMACHINE_SCOPE scope(machine);
        blob->explodeReason = reason;
        blob->TryExplode();
    }
    // The host's state as the client reads it.
    static bool Carry(const droSFX_BLOB& from, droSFX_BLOB& to, bool swap = false)
    {
        // Writes one blob's state and reads it into the other directly, without the session. Both
        // streams get the same swap setting, so the byte order on the wire changes but the values
        // must not.
        ds::BIT_STREAM out(64);
        out.SetByteSwap(swap);
        from.WriteSyncState(out);
        const std::vector<uint8_t> bytes = BlobBytes(out);
        ds::BIT_STREAM in(bytes.data(), uint32_t(bytes.size()));
        in.SetByteSwap(swap);
        return to.ReadSyncState(in);
    }

    droPHYS_SYSTEM m_physics;
    uint32_t m_savedRandom = 0;
    // Outlive the machines whose maps name them.
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
};

TEST_F(BlobSync, TheHostDecidesAndEveryMachineSpawnsTheSameChildrenHostedByIt)
{
    droSFX_BLOB* host = Place(m_hostMachine, "blob_h");
    droSFX_BLOB* client = Place(m_clientMachine, "blob_c");
    ASSERT_TRUE(host && client);
    EXPECT_EQ(host->hostClientId, 0) << "made outside an event on the event host";
    EXPECT_EQ(client->hostClientId, -1) << "made outside an event elsewhere";
    // The client's copy started with host -1 and learns the real host, 0, from the state alone.
    ASSERT_TRUE(Carry(*host, *client));
    EXPECT_EQ(client->hostClientId, 0);

    // The client asks with "killed" while the host later decides "too small". Both copies must
    // then show explType false, which proves that the client's own reason did not count.
    Record(m_clientMachine, client, droBLOB_REASON_KILLED);
    m_session.Pump();
    EXPECT_EQ(client->explodeReason, droBLOB_REASON_KILLED) << "the client only records";
    EXPECT_EQ(host->explodeReason, droBLOB_REASON_NONE);

    Record(m_hostMachine, host, droBLOB_REASON_TOO_SMALL);
    m_session.Pump();
    for (droSFX_BLOB* blob : {host, client}) {
        EXPECT_EQ(blob->explodeReason, droBLOB_REASON_EXPLODED);
        EXPECT_FALSE(blob->lastExplosion.explType);
        // A first generation blob spawns the class's full count of 3; the coefficient 2 divides
        // only from the next generation on.
        EXPECT_EQ(blob->lastExplosion.spawns, 3);
        EXPECT_EQ(blob->state, droBLOB_SHRINKING);
    }
    const std::vector<droSFX_BLOB*> children = Children();
    ASSERT_EQ(children.size(), 6u) << "three on each machine";
    // The host issued the event, so all six children name client 0, also the three that were made
    // on the client.
    for (droSFX_BLOB* child : children)
        EXPECT_EQ(child->hostClientId, 0);

    // Read after the explosion: -1 stays, and the event again does nothing.
    ASSERT_TRUE(Carry(*host, *client, true));
    EXPECT_EQ(client->explodeReason, droBLOB_REASON_EXPLODED);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        const std::vector<uint8_t> again = EventBytes(kBlobNetId, false, 3);
        // A repeated event is well formed and names a known blob, so it is answered with true; it
        // is the blob, already exploded, that ignores it. The count of children below must stay at
        // 6.
        EXPECT_TRUE(droBlobReceiveExplosion(0, again.data(), uint32_t(again.size())));
    }
    EXPECT_EQ(Children().size(), 6u);
}

TEST_F(BlobSync, AClientAdoptsABlobWithoutHostAndCarriesOutItsRecordedReason)
{
    droSFX_BLOB* host = Place(m_hostMachine, "blob_h");
    droSFX_BLOB* client = Place(m_clientMachine, "blob_c");
    ASSERT_TRUE(host && client);
    // Takes the host away from this copy too, so that neither machine is in charge of the blob and
    // the client's recorded reason stays pending.
    host->hostClientId = -1;
    Record(m_clientMachine, client, droBLOB_REASON_KILLED);
    m_session.Pump();
    EXPECT_EQ(host->explodeReason, droBLOB_REASON_NONE);

    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        // The argument is the client that is now the host. The current machine is client 1, so 0
        // names somebody else and the blob keeps both -1 and its reason.
        droBlobsOnManagedHostChanged(0);   // another machine: nothing
    }
    m_session.Pump();
    EXPECT_EQ(client->hostClientId, -1);
    EXPECT_EQ(client->explodeReason, droBLOB_REASON_KILLED);

    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        // Now the argument is the machine's own id and the blob has no host, so it is adopted. The
        // host id changes at once, but the explosion waits for messages, so the reason reads
        // "killed" until the Pump.
        droBlobsOnManagedHostChanged(1);
        EXPECT_EQ(client->hostClientId, 1);
        EXPECT_EQ(client->explodeReason, droBLOB_REASON_KILLED) << "asked of the event host first";
        droBlobsOnManagedHostChanged(1);   // has a host now: nothing more
    }
    m_session.Pump();
    for (droSFX_BLOB* blob : {host, client}) {
        EXPECT_EQ(blob->explodeReason, droBLOB_REASON_EXPLODED);
        // A killed blob gives explType true and one that got too small gives false, so the flag
        // shows which reason was carried out.
        EXPECT_TRUE(blob->lastExplosion.explType) << "the recorded reason";
        EXPECT_EQ(blob->lastExplosion.spawns, 3);
    }
    const std::vector<droSFX_BLOB*> children = Children();
    ASSERT_EQ(children.size(), 6u);
    for (droSFX_BLOB* child : children)
        EXPECT_EQ(child->hostClientId, 1) << "hosted by the issuing machine";
}

TEST_F(BlobSync, ADepartingHostHandsItsBlobsToTheEventHost)
{
    droSFX_BLOB* host = Place(m_hostMachine, "blob_h");
    ASSERT_NE(host, nullptr);
    // The host machine's copy now belongs to client 1, so the request below is only recorded
    // although it is made on machine 0.
    host->hostClientId = 1;
    Record(m_hostMachine, host, droBLOB_REASON_TOO_SMALL);
    EXPECT_EQ(host->explodeReason, droBLOB_REASON_TOO_SMALL);
    m_session.Leave(m_clientMachine);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // The argument is the client that left. A departure touches only blobs that name that
        // client as host: 2 changes nothing, while 1 moves the blob to client 0 and sets its
        // waiting reason going.
        droBlobsOnManagedClientLeft(2);   // not its host: nothing
        EXPECT_EQ(host->hostClientId, 1);
        droBlobsOnManagedClientLeft(1);
    }
    m_session.Pump();
    EXPECT_EQ(host->hostClientId, 0);
    EXPECT_EQ(host->explodeReason, droBLOB_REASON_EXPLODED);
    // Only the host machine has a copy of this blob, so there are three children and not six.
    EXPECT_EQ(Children().size(), 3u);
}

// The world's events reach the blob through its syncable entity (the
// record hands them to the owner's properties, whose notification finds
// the blob's adoption handlers).
TEST_F(BlobSync, TheWorldsHostChangeAdoptsTheBlobThroughItsIdentity)
{
    droSFX_BLOB* host = Place(m_hostMachine, "blob_h");
    droSFX_BLOB* client = Place(m_clientMachine, "blob_c");
    ASSERT_TRUE(host && client);
    // No state is carried over in this test, so the client's copy still has the -1 it was made
    // with and may be adopted.
    Record(m_clientMachine, client, droBLOB_REASON_KILLED);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(client);
    ASSERT_NE(identity, nullptr);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        // The same rule as in the direct call, now reached through the property's sync record: the
        // id of another machine does nothing, and the machine's own id adopts the blob.
        identity->GetSyncRecord().OnWorldHistory(mpWORLD_HISTORY::HOST_CHANGED, 0);
        EXPECT_EQ(client->hostClientId, -1) << "another machine's host: nothing";
        identity->GetSyncRecord().OnWorldHistory(mpWORLD_HISTORY::HOST_CHANGED, 1);
        EXPECT_EQ(client->hostClientId, 1);
    }
    m_session.Pump();
    EXPECT_EQ(host->explodeReason, droBLOB_REASON_EXPLODED) << "the adopted blob's recorded reason";
}

TEST_F(BlobSync, TheWorldsDepartureOfTheHostHandsTheBlobToTheEventHost)
{
    droSFX_BLOB* host = Place(m_hostMachine, "blob_h");
    ASSERT_NE(host, nullptr);
    host->hostClientId = 1;
    Record(m_hostMachine, host, droBLOB_REASON_TOO_SMALL);
    m_session.Leave(m_clientMachine);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // The identity belongs to the blob's "ident" property, so the notice has to pass from the
        // record through the property to the blob before the host id can change.
        mpFindSyncableEntity(host)->GetSyncRecord().OnWorldHistory(mpWORLD_HISTORY::CLIENT_LEFT, 2);
        EXPECT_EQ(host->hostClientId, 1) << "not its host: nothing";
        mpFindSyncableEntity(host)->GetSyncRecord().OnWorldHistory(mpWORLD_HISTORY::CLIENT_LEFT, 1);
    }
    // The host id is checked before the Pump and the explosion after it: the takeover is
    // immediate, the explosion travels as a message.
    EXPECT_EQ(host->hostClientId, 0) << "the event host takes over";
    m_session.Pump();
    EXPECT_EQ(host->explodeReason, droBLOB_REASON_EXPLODED);
}

TEST_F(BlobSync, BadEventsAndStatesAreRefusedWithoutEffect)
{
    droSFX_BLOB* host = Place(m_hostMachine, "blob_h");
    ASSERT_NE(host, nullptr);
    // A valid event with 2 spawns. Its cut form must be refused, and the whole one is sent at the
    // end to show that the refusals left the blob able to explode.
    const std::vector<uint8_t> whole = EventBytes(kBlobNetId, true, 2);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"cut", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
        {"empty", {}},
        {"negative spawns", EventBytes(kBlobNetId, true, -1)},
        {"more spawns than the class", EventBytes(kBlobNetId, true, 4)},
        {"huge spawns", EventBytes(kBlobNetId, true, 0x7FFFFFFF)},
        {"unknown blob", EventBytes(kBlobNetId + 1, true, 2)},
    };
    mpMACHINE_SCOPE scope(m_hostMachine);
    for (const auto& bad : refused) {
        SCOPED_TRACE(bad.what);
        // The class spawns at most 3 children, so 4 is refused just like -1 or the largest int.
        // Every refusal must leave the reason, the state and the scene as they were.
        EXPECT_FALSE(droBlobReceiveExplosion(0, bad.bytes.data(), uint32_t(bad.bytes.size())));
        EXPECT_EQ(host->explodeReason, droBLOB_REASON_NONE);
        EXPECT_EQ(host->state, droBLOB_ACTIVE);
    }
    EXPECT_TRUE(Children().empty());

    // The state on the wire is two 32 bit values, the reason and then the host id. They are
    // written by hand because WriteSyncState could only send what a blob really holds.
    const struct {
        const char* what;
        uint32_t reason, hostId;
    } badStates[] = {{"unknown reason", 7, 0},
                     {"reason below -1", uint32_t(-2), 0},
                     {"client 64", 0, 64},
                     {"client -2", 0, uint32_t(-2)}};
    for (const auto& bad : badStates) {
        SCOPED_TRACE(bad.what);
        ds::BIT_STREAM out(16);
        out.Write(bad.reason, 32);
        out.Write(bad.hostId, 32);
        const std::vector<uint8_t> bytes = BlobBytes(out);
        ds::BIT_STREAM in(bytes.data(), uint32_t(bytes.size()));
        EXPECT_FALSE(host->ReadSyncState(in));
        // Both fields are checked after each refusal, so a state with one good and one bad value
        // must not be taken in part: with client 64 the host id has to stay 0.
        EXPECT_EQ(host->explodeReason, droBLOB_REASON_NONE);
        EXPECT_EQ(host->hostClientId, 0);
    }
    // Four bytes hold only the first of the two values, so the read must fail without touching the
    // host id.
    ds::BIT_STREAM cut(whole.data(), 4);
    EXPECT_FALSE(host->ReadSyncState(cut));
    EXPECT_EQ(host->hostClientId, 0);

    EXPECT_TRUE(droBlobReceiveExplosion(0, whole.data(), uint32_t(whole.size())));
    EXPECT_EQ(host->explodeReason, droBLOB_REASON_EXPLODED);
    // The event's own count is used, 2, and not the 3 that the class would spawn.
    EXPECT_EQ(Children().size(), 2u);
}

}   // namespace sfx_blob_sync_test
