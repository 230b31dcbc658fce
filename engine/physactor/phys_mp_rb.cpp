/*
 * Carries a main body's motion from the controlling machine to the others. On the sending side the
 * scheduler node reads the body, tests the result against the client's snapshot and passes it
 * through physMpSendState and physMpSend to the dispatcher. On the receiving side a handler finds
 * the object from the entity's network id, checks the record's size and its sender, and issues
 * commands on the body's mirror. Both sides rest on the control helpers, which work from the
 * entity's floating host and creator.
 */
#include "engine/physactor/phys_mp_rb.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/env/vis_system.h"
#include "engine/mp/mp_client_updater.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physactor/phys_rb_link.h"
#include "engine/physkit/phys_destructible.h"

namespace {

// The flag is a single bit but travels as a whole byte; the sender sizes its stream with this and
// the receiver demands at least as much.
constexpr uint32_t kFreezeRecordBytes = 1;

// The cast from void* is unchecked, so `iface` must be one whose FindTarget yields rigid-body
// objects.
physMP_RB_OBJECT* RigidObjectOf(mpSYNC_INTERFACE& iface, const mpPAYLOAD& payload)
{
    return static_cast<physMP_RB_OBJECT*>(iface.FindTarget(payload));
}

// "MP_PHYS_UPDATE": the state, from the controlling client, snaps the
// main body.
class UPDATE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        physMP_RB_OBJECT* object = RigidObjectOf(iface, payload);
        if (!object || uint32_t(payload.record.Count()) < physMP_STATE_BYTES)
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        physMP_BODY_STATE state;
        // The record is decoded into a local and the sender compared before anything on the object
        // changes, so a rejected update leaves no trace. With creator 1 and floating host 2, an
        // update from 1 is dropped and one from 2 is taken.
        if (!physMpReadState(stream, state) || sender != physMpControllingClient(object->GetOwner()))
            return;
        // The flag and the state byte are kept even when there is no main body. ReadState puts
        // this same byte into outgoing updates, so it survives a change of the controlling
        // machine.
        object->AddFlags(physMP_RECEIVED);
        object->SetState(state.state);
        physBODY* body = object->GetMainBody();
        if (!body)
            return;
        physCmdSetLinearVelocity(body->GetMirror(), state.linearVelocity);
        physCmdSetAngularVelocity(body->GetMirror(), state.angularVelocity);
        // The decoded rotation is quantised and seldom of unit length, so it goes through
        // physMpStateTransform instead of straight into a matrix.
        physCmdSetTransform(body->GetMirror(), physMpStateTransform(state));
    }
};

// "MP_FREEZE": every body of the set frozen or unfrozen; the object's own
// flag stays.
class FREEZE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        physMP_RB_OBJECT* object = RigidObjectOf(iface, payload);
        if (!object || payload.record.Count() < int32_t(kFreezeRecordBytes))
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        bool frozen = false;
        if (!physMpReadFreeze(stream, frozen) || sender != physMpControllingClient(object->GetOwner()))
            return;
        // The set is held weakly and may be gone while the entity still resolves; the message then
        // has no effect.
        if (physBODY_SET* set = object->GetBodySet())
            physCmdAllFreeze(set, frozen);
    }
};

// Resolves a payload's entity id to a rigid-body object and ties the two message indices to their
// handlers. Ids and indices have to mean the same on sender and receiver.
class PHYS_SYSTEM_MP final : public physMP_SYNC_INTERFACE {
public:
    PHYS_SYSTEM_MP() : physMP_SYNC_INTERFACE("physSYSTEM_MP") {}

    // The entity under the id, its physics property, that property's link
    // and the link's multiplayer object.
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        entENTITY* entity = physMpEntityOf(payload.netId);
        if (!entity || !entity->GetContainer())
            return nullptr;
        // A dynamic_cast of null gives null, so a missing property and one of another type both
        // end in a null target, which the handlers ignore.
        auto* phys = dynamic_cast<propPHYS*>(propFindPhys(entity->GetContainer()));
        physRB_HKX_LINK* link = phys ? phys->GetLink() : nullptr;
        return link ? link->GetMpObject() : nullptr;
    }
    void RegisterMessages() override
    {
        // The handlers are registered by address, hence static: they must outlive this call.
        static FREEZE_HANDLER freezeHandler;
        static UPDATE_HANDLER updateHandler;
        RegisterMessage(physMP_MSG_FREEZE, 2, &freezeHandler, 1, "MP_FREEZE");
        RegisterMessage(physMP_MSG_PHYS_UPDATE, 3, &updateHandler, 1, "MP_PHYS_UPDATE");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gPhysSystemMpAtStart = physSystemMp();

}   // namespace

// --- the shared interface base ----------------------------------------------------

uint64_t physMP_SYNC_INTERFACE::GetActiveClientMask()
{
    return mpENTITY_MAP::Get().GetJoinedClientMask() & 0xFFFFFFFFu;
}

bool physMP_SYNC_INTERFACE::IsClientActive(int32_t client) { return mpENTITY_MAP::Get().IsClientJoined(client); }

int physMP_SYNC_INTERFACE::PreparePayload(void* object, mpPAYLOAD& payload)
{
    // `object` arrives as void* and is read as a physMP_OBJECT, so nothing else may be sent
    // through these interfaces. An object without a record gets mpENTITY_ID_NONE as its id.
    const mpSYNC_RECORD* record = object ? static_cast<physMP_OBJECT*>(object)->GetSyncRecord() : nullptr;
    payload.contextType = mpCONTEXT_TYPE::UID;
    payload.netId = record ? record->netId : mpENTITY_ID_NONE;
    return 0;
}

// --- control ---------------------------------------------------------------------

int32_t physMpLocalClient()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (network.IsSessionRunning())
        return network.GetLocalClientId();
    // Outside a session a negative index becomes 0, so single-machine play still counts as a
    // client; inside a session -1 is passed on and callers have to test for it.
    return network.GetLocalClientId() >= 0 ? network.GetLocalClientId() : 0;
}

mpSYNC_RECORD* physMpSyncRecordOf(entENTITY* entity)
{
    if (!entity || !entity->GetContainer() || !propFindByKind<propKIND_SYNCABLE>(entity->GetContainer()))
        return nullptr;
    return mpENTITY_MAP::Get().FindByEntity(entity);
}

// A floating host overrides the creator: with creator 1 and floating host 3 the result is 3, and
// with floating host -1 it is whatever mpEntityOwner gives.
int32_t physMpControllingClient(const entENTITY* entity)
{
    if (const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(entity))
        if (syncable->GetFloatingHost() >= 0)
            return syncable->GetFloatingHost();
    return mpEntityOwner(entity);
}

bool physMpIsFloatingHost(const entENTITY* entity)
{
    const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(entity);
    // The test for >= 0 is needed because physMpLocalClient can itself be -1; without it an entity
    // with no floating host would match a machine with no index.
    return syncable && syncable->GetFloatingHost() >= 0 && syncable->GetFloatingHost() == physMpLocalClient();
}

bool physMpCreatedHere(const entENTITY* entity)
{
    const int32_t creator = mpEntityOwner(entity);
    // An unknown creator must not equal an unknown local client, so negative values are ruled out
    // first.
    return creator >= 0 && creator == physMpLocalClient();
}

entENTITY* physMpEntityOf(int32_t netId)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    return record ? record->entity : nullptr;
}

void physMpSend(mpSYNC_INTERFACE& iface, void* object, uint64_t mask, int32_t index, const ds::BIT_STREAM& record)
{
    const int32_t local = physMpLocalClient();
    // Clients that have not joined drop out here, while this machine stays allowed even if it is
    // not in the active mask. The mask is only narrowed: a bit the caller left out is not added
    // back.
    mask &= iface.GetActiveClientMask() | mpClientBit(local);
    mpSendInterfaceRecord(mask, mpTARGET{iface.GetId(), object}, index, record.GetData(), record.GetByteSize());
}

void physMpSendState(mpSYNC_INTERFACE& iface, void* object, int32_t client, int32_t index,
                     const physMP_BODY_STATE& state)
{
    // The stream keeps a byte spare.
    uint8_t bytes[physMP_STATE_BYTES + 1];
    // The stream writes into the stack buffer, so `bytes` has to stay alive until physMpSend
    // returns.
    ds::BIT_STREAM record(ds::BIT_STREAM::WRITE_TO, bytes, sizeof bytes);
    physMpWriteState(record, state);
    physMpSend(iface, object, mpClientBit(client), index, record);
}

// --- objects -------------------------------------------------------------------------

void physMP_OBJECT::SetFrozen(bool frozen) { SetFlag(physMP_FROZEN, frozen); }

void physMP_OBJECT::SetUserFlag(bool on) { SetFlag(physMP_USER, on); }

physMP_RB_OBJECT::physMP_RB_OBJECT(physBODY_SET* set, entENTITY* owner) : m_set(set), m_owner(owner) {}

// The nodes hold a reference to this object, so they must not outlive it; deleting them here keeps
// that order.
physMP_RB_OBJECT::~physMP_RB_OBJECT()
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        delete m_entries[i];
}

mpSYNC_INTERFACE* physMP_RB_OBJECT::GetInterface() { return &physSystemMp(); }

// The local flag is set first and stays set even if nothing can be sent. Receivers apply the
// message only if this machine is the controlling client in their view.
void physMP_RB_OBJECT::SetFrozen(bool frozen)
{
    physMP_OBJECT::SetFrozen(frozen);
    const int32_t local = physMpLocalClient();
    if (local < 0)
        return;
    ds::BIT_STREAM record(kFreezeRecordBytes);
    physMpWriteFreeze(record, frozen);
    // With local client 0 and clients 0, 1 and 2 joined, the mask "all but 0" is cut by physMpSend
    // to clients 1 and 2.
    physMpSend(physSystemMp(), this, ~mpClientBit(local), physMP_MSG_FREEZE, record);
}

mpSYNC_RECORD* physMP_RB_OBJECT::GetSyncRecord() { return physMpSyncRecordOf(m_owner); }

physBODY_SET* physMP_RB_OBJECT::GetBodySet() const { return m_set.Get(); }

physBODY* physMP_RB_OBJECT::GetMainBody() const
{
    const physBODY_SET* set = m_set.Get();
    return set ? set->GetMainBody() : nullptr;
}

// The translation sits in row 3 of the matrix. Without a main body both outputs stay as the caller
// left them.
bool physMP_RB_OBJECT::GetTransform(m3dV& position, m3dQUAT& rotation)
{
    const physBODY* body = GetMainBody();
    if (!body)
        return false;
    m3dMATR world;
    body->GetTransform(world);
    position = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
    rotation.SetFromRotation(world);
    return true;
}

bool physMP_RB_OBJECT::ReadState(physMP_BODY_STATE& out) const
{
    const physBODY* body = GetMainBody();
    if (!body)
        return false;
    body->GetLinearVelocity(out.linearVelocity);
    body->GetAngularVelocity(out.angularVelocity);
    m3dMATR world;
    body->GetTransform(world);
    out.position = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
    out.rotation.SetFromRotation(world);
    // The state byte comes from the multiplayer object, not from the body.
    out.state = GetState();
    return true;
}

// --- the scheduler node ----------------------------------------------------------

void physMP_RB_ENTRY::SendUpdate(int32_t client)
{
    physMP_BODY_STATE state;
    // The order matters: physMpStateChanged stores the state as the client's snapshot when it
    // returns true, so it runs last and a true result has to be followed by the send. Testing
    // twice for one send would lose the update.
    if (!m_object.ReadState(state) || !physMpStateChanged(m_snapshots, client, state))
        return;
    physMpSendState(physSystemMp(), &m_object, client, physMP_MSG_PHYS_UPDATE, state);
    m_object.AddFlags(physMP_SENT);
}

float physMP_RB_ENTRY::GetPriority(int32_t client)
{
    const float priority = m_object.GetPriority();
    // A value outside the range is a fixed override, so 2.0 is returned as it is. A value inside
    // it, such as 0.5 or the default 1.0, just enables the view test and is replaced by 0.2 or
    // 1.0.
    if (priority < 0.2f || priority > 1.0f)
        return priority;
    // The view test only for the client being served whose view position
    // is known: the visibility system then stands at that position.
    const mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get();
    const mpCLIENT_UPDATE_REC* served =
        updater && updater->GetCurrentClient() == client ? updater->FindClient(client) : nullptr;
    if (served && !mpClientHasViewpoint(*served))
        return 1.0f;
    const visSYSTEM* visibility = visFindSystem();
    m3dV position{};
    m3dQUAT rotation{};
    // With no visibility system or no body there is nothing to test, and the full priority is used
    // so that the object is not held back.
    if (!visibility || !m_object.GetTransform(position, rotation))
        return 1.0f;
    return visibility->IsVisible(position) ? 1.0f : 0.2f;
}

mpSYNC_RECORD* physMP_RB_ENTRY::GetSyncRecord() { return m_object.GetSyncRecord(); }

bool physMP_RB_ENTRY::IsActive() const
{
    if (!physMpIsFloatingHost(m_object.GetOwner()) && !physMpCreatedHere(m_object.GetOwner()))
        return false;
    // A body that is asleep takes the node out of the passes, as does a set that is gone.
    const physBODY* body = m_object.GetMainBody();
    return body && body->IsActive();
}

dsSTRING physMP_RB_ENTRY::GetName() const
{
    const entENTITY* owner = m_object.GetOwner();
    // The const_cast is there because physMpSyncRecordOf takes a non-const entity; it uses the
    // pointer for lookups.
    if (!owner || !physMpSyncRecordOf(const_cast<entENTITY*>(owner)))
        return dsSTRING("unknown");
    return owner->GetName();
}

void physMP_RB_ENTRY::SetUserFlag(bool on) { m_object.SetUserFlag(on); }

mpSYNC_INTERFACE* physMP_RB_ENTRY::GetInterface() { return &physSystemMp(); }

std::unique_ptr<physMP_RB_OBJECT> physMpRegisterRigidBody(physBODY_SET* set, entENTITY* owner, bool syncUpdate)
{
    auto object = std::make_unique<physMP_RB_OBJECT>(set, owner);
    if (syncUpdate && set) {
        // The main body has to be chosen before it is asked for, since the node is made only if
        // there is one. The node refers to the heap object, whose address stays the same when the
        // unique_ptr is returned.
        set->ChooseMainBody();
        if (set->GetMainBody())
            object->AddEntry(new physMP_RB_ENTRY(*object));
    }
    return object;
}

mpSYNC_INTERFACE& physSystemMp()
{
    // A function-local static is built at the first call, so static initialisers in any source
    // file can use the interface whatever order they run in.
    static PHYS_SYSTEM_MP iface;
    return iface;
}
