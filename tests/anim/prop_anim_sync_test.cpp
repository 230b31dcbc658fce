// The animation-manager property's multiplayer side: the record forms, the
// phase correction, and a host and a client machine of one in-process
// session whose animated doors follow each other.
#include "engine/anim/prop_anim_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/anim/anm_layer_commands.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mpactor/prop_syncable.h"
#include "tests/anim/prop_anim_test_support.h"

namespace {

// Covers the multiplayer side of the animation manager from the byte records up to two machines in
// one process. Commands and phase updates are queued in a loopback session and take effect only
// when it is pumped. A machine scope selects the machine that the code inside it acts for, so each
// door is created, registered and commanded within the scope of its own machine. Both doors share
// one network id, which lets a message about one find the other.
TEST(PropAnimSyncRecords, SwappingStreamsSwapIndexAndTimeButNotThePlayback)
{
    // The four bytes of the index all differ, so a reversed copy cannot be mistaken for a plain
    // one.
    const MP_ANIM_CMD_REC rec{0x01020304, 1.5f, animPLAYBACK_CYCLE};
    uint8_t plain[animMP_CMD_REC_BYTES];
    uint8_t swapped[animMP_CMD_REC_BYTES];
    animWriteCmdRec(rec, false, plain);
    animWriteCmdRec(rec, true, swapped);
    // The index takes bytes 0 to 3, the time 4 to 7 and the playback 8 to 11. Swapping reverses
    // the first two fields in place, so byte 0 of one form is byte 3 of the other, while the
    // playback bytes stay in order.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(swapped[i], plain[3 - i]) << "index byte " << i;
        EXPECT_EQ(swapped[4 + i], plain[7 - i]) << "time byte " << i;
        EXPECT_EQ(swapped[8 + i], plain[8 + i]) << "playback byte " << i;
    }
    for (bool swap : {false, true}) {
        MP_ANIM_CMD_REC back;
        // A record reads back only with the swap setting it was written with. The bytes are merely
        // reordered, so even the time compares exactly.
        ASSERT_TRUE(animReadCmdRec(swap ? swapped : plain, animMP_CMD_REC_BYTES, swap, back));
        EXPECT_EQ(back.animIndex, rec.animIndex);
        EXPECT_EQ(back.time, rec.time);
        EXPECT_EQ(back.playback, rec.playback);
    }
    MP_ANIM_CMD_REC out;
    // The length must match exactly: one byte less or one more is refused, and so is a null
    // pointer with the right length.
    EXPECT_FALSE(animReadCmdRec(plain, animMP_CMD_REC_BYTES - 1, false, out));
    EXPECT_FALSE(animReadCmdRec(plain, animMP_CMD_REC_BYTES + 1, false, out));
    EXPECT_FALSE(animReadCmdRec(nullptr, animMP_CMD_REC_BYTES, false, out));

    uint8_t update[animMP_UPDATE_REC_BYTES];
    animWriteUpdateRec(MP_ANIM_UPDATE_REC{0.75f}, true, update);
    MP_ANIM_UPDATE_REC phase;
    ASSERT_TRUE(animReadUpdateRec(update, animMP_UPDATE_REC_BYTES, true, phase));
    EXPECT_EQ(phase.phaseTime, 0.75f);
    EXPECT_FALSE(animReadUpdateRec(update, 3, true, phase));
}

// Holds a host machine with client id 0 and a client machine with id 1, joined to one session. The
// tests start a door on each and then compare what the two play after pumping.
class PropAnimSync : public anim_test::PropAnimTest {
protected:
    static constexpr int32_t kDoorNetId = 0x01000009;

    void SetUp() override
    {
        PropAnimTest::SetUp();
        propAnimMngSyncInterface();
        // This class leaves isSyncAnim at its default, under which commands are sent, and also
        // asks for phase correction. "local_door" below turns the sending off.
        Derive("door", "entity",
               "properties {\n a { type = \"anim\"; isSyncAnimPhase = true }\n"
               " ident { type = \"prop_syncable_entity\" }\n}\n");
        Derive("local_door", "entity",
               "properties {\n a { type = \"anim\"; isSyncAnim = false }\n"
               " ident { type = \"prop_syncable_entity\" }\n}\n");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            // The entity map belongs to the current machine, so the host's id has to be set within
            // the client's scope. Phase updates are accepted only while that id is known.
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        PropAnimTest::TearDown();
    }

    // The door of the class on both machines, under one network id.
    void StartDoors(const char* cls)
    {
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            m_host = Start(cls, "door_host");
            Register(m_host);
        }
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            m_client = Start(cls, "door_client");
            Register(m_client);
        }
    }
    // The map is given a bare pointer, so the record is owned by m_records through a unique_ptr
    // and keeps its address when the vector grows. The machine whose map is meant must be current.
    void Register(const ANIMATED& door)
    {
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kDoorNetId;
        m_records.back()->entity = door.entity;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
    }
    // Sends the record's bytes about the machine's door as message index.
    void SendRaw(mpMACHINE& machine, ANIMATED& door, int32_t index, const void* bytes, uint32_t size)
    {
        // This goes past the property's own sending code, so a test can send records that the
        // property would not produce, and from either machine.
        mpMACHINE_SCOPE scope(machine);
        const mpTARGET target{propAnimMngSyncInterface().GetId(), door.prop};
        mpSendInterfaceRecord(~uint64_t(0), target, index, bytes, size);
    }
    void SendCommand(mpMACHINE& machine, ANIMATED& door, int32_t index, const MP_ANIM_CMD_REC& rec)
    {
        uint8_t bytes[animMP_CMD_REC_BYTES];
        animWriteCmdRec(rec, false, bytes);
        SendRaw(machine, door, index, bytes, animMP_CMD_REC_BYTES);
    }
    // Sends a phase whichever machine it is called for, unlike the property's own node, which
    // stays silent on the client.
    void SendPhase(mpMACHINE& machine, ANIMATED& door, float time)
    {
        uint8_t bytes[animMP_UPDATE_REC_BYTES];
        animWriteUpdateRec(MP_ANIM_UPDATE_REC{time}, false, bytes);
        SendRaw(machine, door, animMP_UPDATE_ANIM, bytes, animMP_UPDATE_REC_BYTES);
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    ANIMATED m_host;
    ANIMATED m_client;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(PropAnimSync, PhaseCorrectionFollowsTheHostAndCountsWraps)
{
    ANIMATED door = Start("door", "door");
    ASSERT_NE(door.prop->GetPhaseSync(), nullptr);
    // The expected factors follow 7/6 plus five times the host's lead in seconds, held between 0
    // and 5. A lead of 0.5 - 0.4 = 0.1 gives 7/6 + 0.5 = 1.6667. The node remembers earlier calls,
    // so the order of the calls below matters.
    propANIM_PHASE_SYNC node(*door.prop);
    // 0.1 s behind, no wrap.
    EXPECT_NEAR(node.Correct(0.5f, 0.4f, 1.0f), 1.6667f, 1e-3f);
    // The host wraps from 0.95 to 0.05 while this machine is at 0.97.
    EXPECT_NEAR(node.Correct(0.95f, 0.92f, 1.0f), 1.3167f, 1e-3f);
    // The host's drop from 0.95 to 0.05 counts as a wrap, so it is taken as 1.05. The lead is then
    // 0.08 and the factor 7/6 + 0.4 = 1.5667, not the stop that a plain difference of -0.92 would
    // give.
    EXPECT_NEAR(node.Correct(0.05f, 0.97f, 1.0f), 1.5667f, 1e-3f);
    EXPECT_EQ(node.GetWrapCount(), 1);
    // The local time falls from 0.97 to 0.02, which cancels the host's wrap, and both are in the
    // same round again.
    node.Correct(0.1f, 0.02f, 1.0f);   // this machine wraps too
    EXPECT_EQ(node.GetWrapCount(), 0);
    // 0.5 s ahead clamps to a stop; far behind to 5.
    EXPECT_EQ(propANIM_PHASE_SYNC(*door.prop).Correct(0.2f, 0.7f, 1.0f), 0.0f);
    // A fresh node is used for each limit so that no remembered time is taken for a wrap. Here 7/6
    // + 4.5 is about 5.67, cut to 5; the case above gives 7/6 - 2.5, which is below 0.
    EXPECT_EQ(propANIM_PHASE_SYNC(*door.prop).Correct(0.9f, 0.0f, 1.0f), 5.0f);
}

TEST_F(PropAnimSync, StartAnimPlaysOnTheSenderThroughItsDeliveryAndOnTheClient)
{
    StartDoors("door");
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.prop->StartAnim("open", 0.25f, "cycle");
    }
    EXPECT_EQ(m_host.Playing(), "-") << "the sender plays it when its own copy arrives";
    // One command makes two deliveries, one to the client and one back to the sender.
    EXPECT_EQ(m_session.Pump(), 2);
    for (const ANIMATED* door : {&m_host, &m_client}) {
        EXPECT_EQ(door->Playing(), "open");
        EXPECT_EQ(door->Playback(), "cycle");
        EXPECT_NEAR(door->set->GetPartTime(0), 0.25f, 1e-6f);
    }
    // A client's request reaches the host the same way; so do the others.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client.prop->PauseAnim("");
    }
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_TRUE(m_host.Layer0()->IsPaused());
    EXPECT_TRUE(m_client.Layer0()->IsPaused());
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.prop->ResumeAnim("open", "");
        m_host.prop->StopAnim("");
    }
    // Two commands to two machines make four deliveries. The stop was sent last, so nothing plays
    // at the end.
    EXPECT_EQ(m_session.Pump(), 4);
    EXPECT_EQ(m_host.Playing(), "-");
    EXPECT_EQ(m_client.Playing(), "-");
}

TEST_F(PropAnimSync, WithoutIsSyncAnimOnlyTheCallerPlaysAndNothingIsSent)
{
    StartDoors("local_door");
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.prop->StartAnim("open", 0.0f, "clamp");
    }
    // Checked without pumping: the host's door already plays, because the call acts directly when
    // the class does not synchronise.
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(m_host.Playing(), "open");
    EXPECT_EQ(m_client.Playing(), "-");
}

TEST_F(PropAnimSync, BadCommandsAreDropped)
{
    StartDoors("door");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The template has three animations, so 0 to 2 are the valid indexes and 3 is the first beyond
    // them. The rows with index 1 are wrong only in the time, which must be finite, or in the
    // playback.
    const MP_ANIM_CMD_REC bad[] = {
        {-3, 0.0f, animPLAYBACK_CLAMP},
        {3, 0.0f, animPLAYBACK_CLAMP},
        {1, nan, animPLAYBACK_CLAMP},
        {1, INFINITY, animPLAYBACK_CLAMP},
        {1, 0.0f, 4},
        {1, 0.0f, -1},
        {-2, 0.0f, animPLAYBACK_CLAMP},   // a bank animation: no layer has it
    };
    for (const MP_ANIM_CMD_REC& rec : bad) {
        SendCommand(m_clientMachine, m_client, animMP_START_ANIM, rec);
        m_session.Pump();
        // The sender is checked as well as the host, since it too acts only on the delivered copy.
        EXPECT_EQ(m_host.Playing(), "-") << rec.animIndex << " " << rec.time << " " << rec.playback;
        EXPECT_EQ(m_client.Playing(), "-");
    }
    // A record of another length is dropped too.
    const uint8_t shortRecord[4] = {1, 0, 0, 0};
    SendRaw(m_clientMachine, m_client, animMP_START_ANIM, shortRecord, sizeof(shortRecord));
    m_session.Pump();
    EXPECT_EQ(m_host.Playing(), "-");

    // A time beyond the span is kept within it.
    SendCommand(m_clientMachine, m_client, animMP_START_ANIM, {1, 7.0f, animPLAYBACK_CLAMP});
    m_session.Pump();
    // This record takes the same route as the refused ones and does play, so the earlier silence
    // came from the checks and not from a dead connection.
    EXPECT_EQ(m_host.Playing(), "walk");
    // The span is 1 s, so the requested 7 s ends at its last moment.
    EXPECT_NEAR(m_host.set->GetPartTime(0), 1.0f, 1e-6f);
}

TEST_F(PropAnimSync, TheHostsPhasePullsTheClientIntoStep)
{
    StartDoors("door");
    // PlayLocal starts both doors without a message, so the one delivery counted below can only be
    // the phase update.
    for (ANIMATED* door : {&m_host, &m_client})
        door->prop->PlayLocal(door->set->FindKeyByName("walk"), 0.0f, animPLAYBACK_CYCLE);
    m_host.set->Apply(animCMD_SET_TIME(0, m_host.set->FindKeyByName("walk"), 0.5f));
    m_client.set->Apply(animCMD_SET_TIME(0, m_client.set->FindKeyByName("walk"), 0.4f));
    {
        // The scheduler serves the host's node; the client's door is not in
        // the host machine's map.
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Only the host's door is registered in this machine's map, hence one update.
        EXPECT_EQ(mpSendNodeUpdates(1), 1);
    }
    // Unlike a command, the update is not delivered back to its sender: one message, one delivery.
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_NEAR(m_client.prop->GetPhaseFactor(), 1.6667f, 1e-3f);
    EXPECT_FLOAT_EQ(m_host.prop->GetPhaseFactor(), 1.0f);

    // The client's node sends nothing; an update from it is dropped, and so
    // is one while the host is not known.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client.prop->GetPhaseSync()->SendUpdate(0);
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    // Sent past the node, so this time it is the receiving host that has to refuse it.
    SendPhase(m_clientMachine, m_client, 0.9f);
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_host.prop->GetPhaseFactor(), 1.0f);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        mpENTITY_MAP::Get().SetHostClientId(-1);
    }
    // The earlier correction left the factor at 1.6667. It is set back to 1 so that an update
    // accepted by mistake would show.
    m_client.prop->SetPhaseFactor(1.0f);
    SendPhase(m_hostMachine, m_host, 0.9f);
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_client.prop->GetPhaseFactor(), 1.0f);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        // The host is made known again; otherwise the NaN below would be dropped for the wrong
        // reason.
        mpENTITY_MAP::Get().SetHostClientId(0);
    }
    SendPhase(m_hostMachine, m_host, nan(""));
    m_session.Pump();
    EXPECT_FLOAT_EQ(m_client.prop->GetPhaseFactor(), 1.0f);

    // The animated object advances by the factor and relaxes it.
    SendPhase(m_hostMachine, m_host, 0.5f);
    m_session.Pump();
    const float before = m_client.set->GetPartTime(0);
    // Read before the update, which uses this factor for its frame and then relaxes it.
    const float factor = m_client.prop->GetPhaseFactor();
    const float frame = gsFRAME_STATE::GetFrameTime();
    gsFRAME_STATE::SetFrameTime(0.01f);
    m_client.prop->Update();
    // This fixture does not restore the frame time in its TearDown, so the test puts it back
    // itself.
    gsFRAME_STATE::SetFrameTime(frame);
    EXPECT_NEAR(m_client.set->GetPartTime(0) - before, 0.01f * factor, 1e-5f);
    // One relaxing step: a factor of 1.6667, for example, becomes 1.5 + 0.1 = 1.6.
    EXPECT_NEAR(m_client.prop->GetPhaseFactor(), factor * 0.9f + 0.1f, 1e-5f);
}

TEST_F(PropAnimSync, AnOwnerReferenceSpeaksUnderTheReferencedIdentityAndSlot)
{
    Derive("ref_door", "entity",
           "properties {\n a { type = \"anim\" }\n ident { type = \"prop_syncable_entity\" }\n"
           " ref { type = \"prop_mp_owner_ref\" }\n}\n");
    StartDoors("door");
    ANIMATED part;
    ANIMATED clientPart;
    propMP_OWNER_REF* ref = nullptr;
    // The part on each machine, paired under slot 0 of that machine's door.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        part = Start("ref_door", "door_part");
        ref = dynamic_cast<propMP_OWNER_REF*>(propFindMpOwnerRef(part.entity->GetContainer()));
        ASSERT_NE(ref, nullptr);
        // From here on the part's commands carry the door's network id and slot 0. The part has no
        // record of its own in the map, so it can be reached only through the door.
        ref->SetReference(kDoorNetId, 0);
        propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(m_host.entity);
        ASSERT_NE(identity, nullptr);
        mpAddInterfaceSlot(*identity, 0, part.prop);
    }
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        clientPart = Start("ref_door", "door_part_client");
        propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(m_client.entity);
        ASSERT_NE(identity, nullptr);
        // The pairing has to exist on the receiving machine as well, since each machine looks the
        // slot up in its own door's identity.
        mpAddInterfaceSlot(*identity, 0, clientPart.prop);
    }
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        part.prop->StartAnim("open", 0.0f, "clamp");
    }
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_EQ(part.Playing(), "open");   // the part paired under slot 0, on both machines
    EXPECT_EQ(clientPart.Playing(), "open");
    // The message names the doors' network id, yet the slot leads it to the parts and the doors
    // stay idle.
    EXPECT_EQ(m_host.Playing(), "-");
    EXPECT_EQ(m_client.Playing(), "-");

    // Nothing is paired under slot 1: dropped, the doors' own animations
    // untouched.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        ref->SetReference(kDoorNetId, 1);
        part.prop->StopAnim("");
    }
    m_session.Pump();
    EXPECT_EQ(clientPart.Playing(), "open");
    EXPECT_EQ(m_client.Playing(), "-");

    // A held reference sends nothing.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Slot 0 worked before, so only the hold can explain the empty queue below.
        ref->SetReference(kDoorNetId, 0);
        ref->SetSendHeld(true);
        part.prop->StopAnim("");
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(clientPart.Playing(), "open");
}

}   // namespace
