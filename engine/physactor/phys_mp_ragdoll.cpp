/*
 * Keeps ragdolls in step between multiplayer clients by sending the state of the root. On the
 * sending side an entry reads the root's pose and velocities and sends them when they differ from
 * the client's snapshot. On the receiving side the handler finds the ragdoll by network id, checks
 * the sender and drives the root toward the pose. The ragdoll code reaches all this through the
 * two hooks set by physInstallRagdollMp.
 */
#include "engine/physactor/phys_mp_ragdoll.h"

#include "engine/actor/ent_entity.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_cmd_ragdoll.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_body_proxy.h"

namespace {

// The soft key-framing that pulls a remote root toward the received pose.
constexpr float kRagdollDriveFactor = 5.0f;

physMP_RAGDOLL_OBJECT* MakeObject(physRAGDOLL_BASE* ragdoll)
{
    // The allocation is the entry, but the caller gets the object it exposes; a null ragdoll gives
    // null.
    return ragdoll ? &(new physMP_RAGDOLL_ENTRY(*ragdoll))->GetObject() : nullptr;
}

// Frees the entry MakeObject allocated, so the object must not be deleted by itself.
void DeleteObject(physMP_RAGDOLL_OBJECT* object) { delete &object->GetEntry(); }

// "MP_PHYS_RAGDOLL_UPDATE": the root, from the controlling client, is
// driven toward the received pose in the next step.
class RAGDOLL_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* object = static_cast<physMP_RAGDOLL_OBJECT*>(iface.FindTarget(payload));
        // A record shorter than a full state is dropped before the stream reads it.
        if (!object || uint32_t(payload.record.Count()) < physMP_STATE_BYTES)
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        physMP_BODY_STATE state;
        // An update counts only when it decodes and comes from the client that controls the entity
        // now; a late one from a former controller changes nothing.
        if (!physMpReadState(stream, state) || sender != physMpControllingClient(object->GetEntry().GetEntity()))
            return;
        object->AddFlags(physMP_RECEIVED);
        object->SetState(state.state);
        physKEYFRAME_SETTINGS drive;
        drive.flags = 0;
        drive.linearPosition = kRagdollDriveFactor;
        drive.linearVelocity = kRagdollDriveFactor;
        drive.angularPosition = kRagdollDriveFactor;
        drive.angularVelocity = kRagdollDriveFactor;
        // Index 0 is the root, the same bone GetTransform reads on the sending side.
        physStepKeyframe(&object->GetEntry().GetRagdoll(), 0, physMpStateTransform(state), drive);
    }
};

class PHYS_SYSTEM_MP_RAGDOLL final : public physMP_SYNC_INTERFACE {
public:
    PHYS_SYSTEM_MP_RAGDOLL() : physMP_SYNC_INTERFACE("physSYSTEM_MP_RAGDOLL") {}

    // The entity under the id, its instance's ragdoll and that ragdoll's
    // multiplayer object.
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        const entENTITY* entity = physMpEntityOf(payload.netId);
        physRAGDOLL_BASE* ragdoll = entity ? physGetRagdoll(entity->GetInstance()) : nullptr;
        return ragdoll ? ragdoll->GetMultiplayerObject() : nullptr;
    }
    void RegisterMessages() override
    {
        // Static because its address is handed to the registration and must stay valid after this
        // call.
        static RAGDOLL_HANDLER handler;
        RegisterMessage(physMP_MSG_RAGDOLL_UPDATE, 3, &handler, 1, "MP_PHYS_RAGDOLL_UPDATE");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gPhysSystemMpRagdollAtStart = physSystemMpRagdoll();

}   // namespace

mpSYNC_INTERFACE* physMP_RAGDOLL_OBJECT::GetInterface() { return &physSystemMpRagdoll(); }

// Freezing has no effect on a ragdoll's object.
void physMP_RAGDOLL_OBJECT::SetFrozen(bool /*frozen*/) {}

mpSYNC_RECORD* physMP_RAGDOLL_OBJECT::GetSyncRecord() { return physMpSyncRecordOf(m_entry.GetEntity()); }

bool physMP_RAGDOLL_OBJECT::GetTransform(m3dV& position, m3dQUAT& rotation)
{
    m3dMATR root;
    root.SetIdentity();
    m_entry.GetRagdoll().GetBoneObjectMatrix(0, root);
    // The translation sits in row 3 of the matrix: a row starting 2, 0, 5 gives the position (2,
    // 0, 5).
    position = m3dV{root.m[3][0], root.m[3][1], root.m[3][2]};
    rotation.SetFromRotation(root);
    return true;
}

entENTITY* physMP_RAGDOLL_ENTRY::GetEntity() const
{
    // A ragdoll without an owner has no entity, so callers must accept null.
    const objINSTANCE* owner = m_ragdoll.GetOwner();
    return owner ? owner->GetEntity() : nullptr;
}

void physMP_RAGDOLL_ENTRY::SendUpdate(int32_t client)
{
    physMP_BODY_STATE state;
    m_object.GetTransform(state.position, state.rotation);
    m_ragdoll.GetRootVelocities(state.linearVelocity, &state.angularVelocity);
    state.state = m_object.GetState();
    // Compared with the snapshots under this client's number, so one client's update does not
    // stand in for another's. An unchanged state returns before the sent flag is set.
    if (!physMpStateChanged(m_snapshots, client, state))
        return;
    physMpSendState(physSystemMpRagdoll(), &m_object, client, physMP_MSG_RAGDOLL_UPDATE, state);
    m_object.AddFlags(physMP_SENT);
}

float physMP_RAGDOLL_ENTRY::GetPriority(int32_t /*client*/)
{
    const float priority = m_object.GetPriority();
    // Values from 0.2 to 1.0 are raised to 1.0 and others pass through: 0.5 gives 1.0, while 0.1
    // stays 0.1 and 3.0 stays 3.0.
    return priority < 0.2f || priority > 1.0f ? priority : 1.0f;
}

mpSYNC_RECORD* physMP_RAGDOLL_ENTRY::GetSyncRecord() { return m_object.GetSyncRecord(); }

bool physMP_RAGDOLL_ENTRY::IsActive() const
{
    // The floating host when there is one, else the creator.
    const int32_t controller = physMpControllingClient(GetEntity());
    // The test for 0 or more keeps a negative controller from matching a local client number that
    // is negative too. The ragdoll must also be simulated here to count as active.
    return controller >= 0 && controller == physMpLocalClient() && m_ragdoll.IsSimulated();
}

mpSYNC_INTERFACE* physMP_RAGDOLL_ENTRY::GetInterface() { return &physSystemMpRagdoll(); }

mpSYNC_INTERFACE& physSystemMpRagdoll()
{
    // Built on first use, so the start-up reference above can call this during static
    // initialisation without depending on the order of other globals.
    static PHYS_SYSTEM_MP_RAGDOLL iface;
    return iface;
}

void physInstallRagdollMp() { physSetRagdollMpHooks(&MakeObject, &DeleteObject); }
