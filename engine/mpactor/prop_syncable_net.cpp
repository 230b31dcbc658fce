// The network identity of a syncable entity: its sync record with the
// world, the interface "propSYNCABLE_ENTITY" that carries its placements
// and floating host declarations, and the actor layer's hooks for
// placements and network-wide termination (prop_syncable.h).
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_sync_hooks.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mpactor/mp_entity_creation.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/mpactor/prop_syncable_iface.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Local indices of the interface's messages (0 and 1 are the script
// events, which travel through "prop_syncable_entity").
constexpr int32_t kSyncEntMsgTransport = 2;
// Used both to register the handler and to send, so all machines must agree on the number.
constexpr int32_t kSyncEntMsgDeclareHost = 3;
// The placement record: position, rotation (w first) and scale, 10 floats.
constexpr uint32_t kSyncEntTransportBytes = 40;

// Counts received messages that had no effect: no property under the id, a malformed record, or a
// placement that could not be applied.
uint64_t gSyncEntDrops = 0;

// Null when the property has no description or one of another class; IsMPManaged then answers
// false.
const propSYNCABLE_ENTITY_DESC* SyncEntDesc(const propSYNCABLE_ENTITY& property)
{
    return dynamic_cast<const propSYNCABLE_ENTITY_DESC*>(property.GetDesc());
}

// Null when there is no owner or the owner is not an entENTITY, which callers have to expect.
entENTITY* SyncEntOwner(const propSYNCABLE_ENTITY& property) { return dynamic_cast<entENTITY*>(property.GetOwner()); }

// The class the owner was created as: the name its creator gave, else its
// class description's.
dsSTRING SyncEntClassName(const entENTITY* entity)
{
    if (!entity)
        return dsSTRING();
    if (entity->GetCreatedClassName().Length())
        return entity->GetCreatedClassName();
    return entity->ClassNameText();
}

// The property a received payload addresses: the syncable entity of the
// record registered under its id.
propSYNCABLE_ENTITY* SyncEntFromPayload(const mpPAYLOAD& payload)
{
    // An unknown id gives null, which the handlers count as a drop.
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
    if (!record)
        return nullptr;
    // A record whose state is this class's SYNC_RECORD leads straight to its property; for any
    // other the entity's syncable identity is looked up.
    if (auto* own = dynamic_cast<propSYNCABLE_ENTITY::SYNC_RECORD*>(record->state))
        return &own->GetProperty();
    return record->entity ? mpFindSyncableEntity(record->entity) : nullptr;
}

// Rejects NaN as well as both infinities, since a single such value would spread through every
// matrix product.
bool SyncEntFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Slots 0 to 2 hold the position from row 3, 3 to 6 the rotation as w, x, y, z, and 7 to 9 the
// scale. The scale is taken first because SetFromMatrix needs it to separate the rotation. Shear
// has no slot and is not carried over.
void SyncEntPackTransform(const m3dMATR& matrix, float out[10])
{
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    matrix.GetScale(sx, sy, sz);
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
    rotation.SetFromMatrix(matrix, m3dV{sx, sy, sz});
    const float values[10] = {
        matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], rotation.w, rotation.x, rotation.y, rotation.z, sx, sy, sz};
    std::memcpy(out, values, sizeof(values));
}

// The reverse of SyncEntPackTransform, with the same slot order. Each axis is a row, so the scale
// multiplies whole rows: a scale of (2, 1, 1) doubles row 0 and leaves rows 1 and 2 alone.
// ToMatrix has to come first, as it writes the elements that are then scaled.
void SyncEntUnpackTransform(const float values[10], m3dMATR& matrix)
{
    const m3dQUAT rotation{values[3], values[4], values[5], values[6]};
    rotation.ToMatrix(matrix);
    for (int column = 0; column < 3; ++column) {
        matrix.m[0][column] *= values[7];
        matrix.m[1][column] *= values[8];
        matrix.m[2][column] *= values[9];
    }
    matrix.m[3][0] = values[0];
    matrix.m[3][1] = values[1];
    matrix.m[3][2] = values[2];
    matrix.m[3][3] = 1.0f;
}

class SYNC_ENT_TRANSPORT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // The cast from void* is valid because FindTarget returns a pointer that was a
        // propSYNCABLE_ENTITY* when it became void*. Returning a base class pointer there would
        // break it.
        auto* property = static_cast<propSYNCABLE_ENTITY*>(iface.FindTarget(payload));
        m3dMATR matrix;
        // The tests run in order and stop at the first failure, so the matrix is used only after a
        // successful read, and a message adds at most one to the drop count.
        if (!property || !mpReadTransportRecord(payload.record.Data(), uint32_t(payload.record.Count()), matrix) ||
            !property->ApplyTransport(matrix))
            ++gSyncEntDrops;
    }
};

class SYNC_ENT_DECLARE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* property = static_cast<propSYNCABLE_ENTITY*>(iface.FindTarget(payload));
        uint8_t counter = 0;
        // The record is checked before OnDeclareHost, so a bad one changes neither the floating
        // host nor the counter.
        if (!property || !mpReadDeclareHostRecord(payload.record.Data(), uint32_t(payload.record.Count()), counter)) {
            ++gSyncEntDrops;
            return;
        }
        // The record carries just the counter; the claimant is the sender reported with the
        // message, so a declaration always speaks for the client that sent it.
        property->OnDeclareHost(sender, counter);
        // Guarded so that the strings are built only when debug output is on. The values printed
        // are those after the declaration was weighed, so the host shown need not be the sender.
        if (osDebugOutputOn()) {
            const iaIACTOR* owner = property->GetOwner();
            const dsSTRING cls = SyncEntClassName(dynamic_cast<const entENTITY*>(owner));
            osDebugPrint(dsStrFormat("mp: %s floating host %d counter %u\n", cls.Length() ? cls.CStr() : "?",
                                     int(property->GetFloatingHost()), unsigned(property->GetDeclarationCounter()))
                             .CStr());
        }
    }
};

// The handlers added from above (mpAddSyncableEntityHandler), subscribed
// whenever the interface registers.
struct SYNC_ENT_EXTRA_HANDLER {
    dsSTRID event;
    mpNET_EVENT_HANDLER* handler = nullptr;
};
// A function static exists from its first use, so handlers can be added during static
// initialisation of other source files.
std::vector<SYNC_ENT_EXTRA_HANDLER>& SyncEntExtraHandlers()
{
    static std::vector<SYNC_ENT_EXTRA_HANDLER> handlers;
    return handlers;
}

// Ties the property to the dispatcher. Sending goes through SkipSend and PreparePayload, which
// puts the property's id into the payload; receiving goes through FindTarget, which turns that id
// back into the local property. The void* objects passed in must therefore be propSYNCABLE_ENTITY
// pointers.
class SYNC_ENT_INTERFACE final : public mpSYNC_INTERFACE {
public:
    SYNC_ENT_INTERFACE() : mpSYNC_INTERFACE("propSYNCABLE_ENTITY") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    bool IsClientActive(int32_t client) override
    {
        // The local client counts as active even before it is in the joined mask. The test for
        // client >= 0 matters because a machine without a client id has -1, and a query for -1
        // would otherwise match it.
        const mpENTITY_MAP& network = mpENTITY_MAP::Get();
        return (client >= 0 && client == network.GetLocalClientId()) || network.IsClientJoined(client);
    }
    // Messages of a removed entity are not sent.
    bool SkipSend(void* object) override { return static_cast<propSYNCABLE_ENTITY*>(object)->IsRemoved(); }
    // Returns context variant 0, the only one used here; GetContextType gives the same id context
    // for whatever variant it is asked about.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = static_cast<propSYNCABLE_ENTITY*>(object)->GetUniqueId();
        return 0;
    }
    void* FindTarget(const mpPAYLOAD& payload) override { return SyncEntFromPayload(payload); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        // Static because RegisterMessage is given their addresses: they have to outlive this call,
        // and a repeated registration uses the same two objects.
        static SYNC_ENT_TRANSPORT_HANDLER transport;
        static SYNC_ENT_DECLARE_HANDLER declare;
        RegisterMessage(kSyncEntMsgTransport, 2, &transport, 1, "MP_TRANSPORT_EVENT");
        RegisterMessage(kSyncEntMsgDeclareHost, 2, &declare, 1, "MP_ENT_DECLARE_HOST");
        // Subscribes handlers added before the interface had an id, and subscribes them all again
        // when it registers anew.
        for (const SYNC_ENT_EXTRA_HANDLER& extra : SyncEntExtraHandlers())
            mpRegisterNetEventHandler(extra.event, GetId(), extra.handler);
    }
};

// The interface's id on the current machine's dispatcher; -1 when it did
// not register there.
int32_t SyncEntInterfaceId()
{
    mpSYNC_INTERFACE& iface = mpSyncableEntityInterface();
    // An id alone is no proof: if the dispatcher was replaced, id 5 kept from the old one may now
    // belong to another interface. Comparing the interface found under the id catches that and
    // gives -1.
    const int32_t id = iface.GetId();
    return id >= 0 && mpDISPATCHER::Instance().GetInterface(id) == &iface ? id : -1;
}

// --- the actor layer's hooks ---

void SyncEntSendTransport(entENTITY* entity, const m3dMATR& matrix)
{
    // An entity without a syncable identity simply moves locally.
    if (propSYNCABLE_ENTITY* property = mpFindSyncableEntity(entity))
        property->SendTransport(matrix);
}

// Reads the record's own id and not GetUniqueId, which may fall back to an id found through the
// entity even though this record was never registered.
bool SyncEntIsRegistered(const propSYNCABLE_ENTITY& property)
{
    return property.GetSyncRecord().GetNetId() != mpENTITY_ID_NONE && !property.IsRemoved();
}

void SyncEntTermQueued(entENTITY* entity, iaOBJECT*)
{
    // The entity ends here: its record leaves the world (the owner's
    // destruction reaches the others).
    propSYNCABLE_ENTITY* property = mpFindSyncableEntity(entity);
    // An entity that was never registered, or whose record was already released or detached, is
    // skipped so that it is not unregistered again. The entity's skip flag is passed on to
    // Unregister, as in Term.
    if (property && SyncEntIsRegistered(*property))
        property->GetSyncRecord().Unregister((entity->GetEntityFlags() & entFLAG_SKIP_SYNCABLE) != 0);
}

// True only while the synchronisation is active; outside it a registered entity is treated as a
// local one.
bool SyncEntIsNetworkTerminated(const iaIACTOR* actor)
{
    const propSYNCABLE_ENTITY* property = mpFindSyncableEntity(actor);
    return property && SyncEntIsRegistered(*property) && mpENTITY_MAP::Get().IsSyncActive();
}

// False means that nothing was done and the caller still has to end the actor itself; true means
// the destruction was handed to the world under the entity's network id.
bool SyncEntDestroyNetworked(iaIACTOR* actor)
{
    propSYNCABLE_ENTITY* property = mpFindSyncableEntity(actor);
    if (!property || !SyncEntIsRegistered(*property))
        return false;
    mpENTITY_MAP::Get().DestroyEntity(property->GetSyncRecord().GetNetId());
    return true;
}

bool SyncEntSendScriptEvent(entENTITY* entity, int32_t target, const char* name, const dsVECTOR_PARAM_LIST& params)
{
    propSYNCABLE_ENTITY* property = mpFindSyncableEntity(entity);
    return property && property->SendScriptEvent(target, name, params);
}

bool SyncEntRemoveSelf(entENTITY* entity)
{
    propSYNCABLE_ENTITY* property = mpFindSyncableEntity(entity);
    return property && property->RemoveOwner();
}

}   // namespace

// The caller provides all 40 bytes: ten floats of four bytes, copied in memory order without any
// conversion.
void mpWriteTransportRecord(const m3dMATR& matrix, uint8_t out[40])
{
    float values[10];
    SyncEntPackTransform(matrix, values);
    std::memcpy(out, values, sizeof(values));
}

// The size must match exactly; a shorter or longer record is refused whole. On false the matrix
// may already have been written, so callers must not use it.
bool mpReadTransportRecord(const uint8_t* bytes, uint32_t size, m3dMATR& out)
{
    float values[10];
    if (!bytes || size != kSyncEntTransportBytes)
        return false;
    // Copied rather than cast, since the bytes of a message need not be aligned for floats.
    std::memcpy(values, bytes, sizeof(values));
    if (!SyncEntFinite(values, 10))
        return false;
    SyncEntUnpackTransform(values, out);
    // Finite inputs can still overflow when multiplied: a rotation element of 2 with a scale of
    // 3e38 gives 6e38, beyond the float range. Hence the second test on the finished matrix.
    return SyncEntFinite(&out.m[0][0], 16);
}

bool mpReadDeclareHostRecord(const uint8_t* bytes, uint32_t size, uint8_t& counter)
{
    if (!bytes || size != 1)
        return false;
    counter = bytes[0];
    return true;
}

// The pair of event and handler is the key: adding it twice does nothing, while one handler may
// serve several events. The raw pointer stays in the list and is used at later registrations, so
// the handler must live as long as the interface.
void mpAddSyncableEntityHandler(dsSTRID event, mpNET_EVENT_HANDLER* handler)
{
    if (!handler || event.IsEmpty())
        return;
    std::vector<SYNC_ENT_EXTRA_HANDLER>& extras = SyncEntExtraHandlers();
    for (const SYNC_ENT_EXTRA_HANDLER& extra : extras)
        if (extra.event == event && extra.handler == handler)
            return;
    extras.push_back(SYNC_ENT_EXTRA_HANDLER{event, handler});
    // If the interface is already registered its RegisterMessages has run, so the new handler is
    // subscribed at once; otherwise it waits in the list.
    const int32_t id = SyncEntInterfaceId();
    if (id >= 0)
        mpRegisterNetEventHandler(event, id, handler);
}

// Offers the event to the syncable properties of the owner's tree one by one, each through a
// holder of its own. Without an owner, a container or an event name nothing happens.
void mpNotifySyncHandlers(const propSYNCABLE_ENTITY& property, int32_t mode, dsSTRID event, const dsDATA& argument)
{
    iaIACTOR* owner = property.GetOwner();
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    if (!container || event.IsEmpty())
        return;
    const dsCLASS_MASK& mask = propGetKindMask(propKIND_SYNCABLE);
    // Found afresh each time: a handler may change the tree.
    for (uint32_t n = 0;; ++n) {
        // The index counts matches of the mask in the tree as it stands now; the first index
        // without a syncable property ends the walk.
        auto* syncable = dynamic_cast<propSYNCABLE*>(mpFindNthProperty(container, mask, n));
        if (!syncable)
            return;
        propSYNC_NOTICE_HOLDER holder(*syncable);
        // The dispatch takes a non-const pointer; all the properties are shown the same argument
        // object, so a handler that changed it would change it for those that follow.
        mpDispatchNamedEvent(&holder, mode, event, const_cast<dsDATA*>(&argument));
    }
}

// One object for the whole process, built on first use, which is why its address can be compared
// in SyncEntInterfaceId.
mpSYNC_INTERFACE& mpSyncableEntityInterface()
{
    static SYNC_ENT_INTERFACE iface;
    return iface;
}

uint64_t mpSyncableEntityDropCount() { return gSyncEntDrops; }

void mpInstallEntitySyncHooks()
{
    // The actor layer calls upwards through this table of function pointers, so it needs no
    // knowledge of the syncable classes. The table is filled completely before it is handed over.
    entSYNC_HOOKS hooks;
    hooks.sendTransport = &SyncEntSendTransport;
    hooks.termQueued = &SyncEntTermQueued;
    hooks.isNetworkTerminated = &SyncEntIsNetworkTerminated;
    hooks.destroyNetworked = &SyncEntDestroyNetworked;
    hooks.sendScriptEvent = &SyncEntSendScriptEvent;
    hooks.removeSelf = &SyncEntRemoveSelf;
    entSetSyncHooks(hooks);
}

// --- the property --------------------------------------------------------------------

propSYNCABLE_ENTITY::propSYNCABLE_ENTITY() : m_record(*this) {}

propSYNCABLE_ENTITY::~propSYNCABLE_ENTITY() = default;

// Made by a received creation, every machine makes the entity in the same
// event: the event-ordered pool gives each copy the same id.
bool propSYNCABLE_ENTITY::SYNC_RECORD::GetRegistrationOption() const
{
    return m_owner.IsMPManaged() || mpSYNC_SCRIPT::IsCreatingOnReceipt();
}

// The record is unregistered before the owner is asked to end, so the termination hook finds an
// entity that has already left the world. The owner ends through the message queue and is not
// deleted inside this call.
void propSYNCABLE_ENTITY::SYNC_RECORD::OnWorldDestroy()
{
    Unregister();
    if (iaIACTOR* owner = m_owner.GetOwner())
        iaMANAGER::Get().QueueMessage(owner, iaMSG_TERM, owner);
}

// False when the property has no creation data; the info is then left as it was.
bool propSYNCABLE_ENTITY::SYNC_RECORD::FillReplicateInfo(dsDATA& info)
{
    mpCREATION_HOLDER holder;
    if (!mpGetCreationData(m_owner, holder))
        return false;
    info = mpMakeCreationInfo(holder);
    return true;
}

void propSYNCABLE_ENTITY::SYNC_RECORD::OnWorldHistory(mpWORLD_HISTORY kind, int32_t client)
{
    // The property deals with the departure first, so participants and container handlers that
    // query it afterwards see it with that client already processed.
    if (kind == mpWORLD_HISTORY::CLIENT_LEFT)
        m_owner.OnClientLeft(client);
    mpNotifySyncParticipants(m_owner, kind, client);
    iaIACTOR* owner = m_owner.GetOwner();
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    // The participants have been told by now; an owner without a container only misses the calls
    // below.
    if (!container)
        return;
    switch (kind) {
    case mpWORLD_HISTORY::DOMAIN_STARTED: container->OnManagedStartHost(); break;
    case mpWORLD_HISTORY::PREPARE: container->OnManagedSyncStart(); break;
    case mpWORLD_HISTORY::FINISH: container->OnManagedSyncEnd(); break;
    case mpWORLD_HISTORY::CLIENT_JOINED: container->OnManagedClientJoined(client); break;
    case mpWORLD_HISTORY::CLIENT_LEFT: container->OnManagedClientLeft(client); break;
    case mpWORLD_HISTORY::HOST_CHANGED: container->OnManagedHostChanged(client); break;
    }
}

// Decides whether this entity joins the world, and under which name and owner client. It registers
// in two cases: the synchronisation is active, or a restoring id is pending because a received
// creation is being carried out. An id already held means it was registered before and is left
// alone.
void propSYNCABLE_ENTITY::PostInit()
{
    propSYNCABLE::PostInit();
    entENTITY* entity = SyncEntOwner(*this);
    // Set before the early return, since FindObjectByUID and the payload lookup read the entity
    // from the record.
    m_record.entity = entity;
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t pending = network.GetRestoringId();
    // Registered while the world synchronisation runs, or while it carries
    // out a creation another machine sent (under that machine's id).
    if (m_record.GetNetId() != mpENTITY_ID_NONE || (pending == mpENTITY_ID_NONE && !network.IsSyncActive()))
        return;
    const objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    m_createdByNetwork = pending != mpENTITY_ID_NONE;
    dsSTRING name;
    if (IsMPManaged()) {
        // A managed entity belongs to no single client, so it gets -1 and registers under its
        // class name instead of its instance name.
        m_ownerClient = -1;
        name = SyncEntClassName(entity);
    } else {
        const int32_t sender = network.GetApplyingSender();
        // A creation received from client 2 belongs to client 2. One made here belongs to the
        // local client, as does a received one whose sender is unknown (negative).
        m_ownerClient = m_createdByNetwork && sender >= 0 ? sender : network.GetLocalClientId();
        name = instance ? instance->GetName() : (entity ? entity->GetName() : dsSTRING());
    }
    // Comes last, when the entity, the owner client and the creation flag are set, so that
    // anything reached from Register sees them complete.
    m_record.Register(name.CStr());
}

void propSYNCABLE_ENTITY::Term()
{
    // Tests the record's own id, because the fallback of GetUniqueId could report an id this
    // record does not hold. The record leaves the world before the base class ends the property.
    if (m_record.GetNetId() != mpENTITY_ID_NONE) {
        const entENTITY* entity = SyncEntOwner(*this);
        m_record.Unregister(entity && (entity->GetEntityFlags() & entFLAG_SKIP_SYNCABLE));
    }
    propSYNCABLE::Term();
}

// A property that did not register itself still answers with the id its owner entity is known by.
int32_t propSYNCABLE_ENTITY::GetUniqueId() const
{
    const int32_t own = m_record.GetNetId();
    return own != mpENTITY_ID_NONE ? own : mpGetEntityNetId(SyncEntOwner(*this));
}

// Bits 16 to 21 of an id hold the creating client: 0x00030005 shifted right by 16 and masked with
// 0x3F gives 3, so it was created here only if the local client is 3. A machine without a client
// id answers false.
bool propSYNCABLE_ENTITY::IsCreatedHere() const
{
    const int32_t local = GetLocalClientId();
    return local != -1 && GetUniqueId() != mpENTITY_ID_NONE && ((GetUniqueId() >> 16) & 0x3F) == local;
}

bool propSYNCABLE_ENTITY::IsMPManaged() const
{
    const propSYNCABLE_ENTITY_DESC* desc = SyncEntDesc(*this);
    return desc && desc->IsNetworkManaged();
}

bool propSYNCABLE_ENTITY::IsRemoved() const { return m_record.IsReleased() || m_record.IsDetached(); }

bool propSYNCABLE_ENTITY::IsManagedHost() const { return mpENTITY_MAP::Get().IsHost(); }

int32_t propSYNCABLE_ENTITY::GetLocalClientId() { return mpENTITY_MAP::Get().GetLocalClientId(); }

// Null for an unknown id, and also for a record that has no entity.
entENTITY* propSYNCABLE_ENTITY::FindObjectByUID(int32_t id)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(id);
    return record ? record->entity : nullptr;
}

void propSYNCABLE_ENTITY::BecomeFloatingHost()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t local = network.GetLocalClientId();
    // Already being the host ends the call, so repeated requests neither raise the counter nor
    // send anything. Without a local client id that comparison is skipped, as a host of -1 would
    // match it.
    if (!IsFloating() || (local != -1 && GetFloatingHost() == local))
        return;
    // The counter is one byte and wraps: 255 is followed by 0.
    const uint8_t counter = uint8_t(m_declarationCounter + 1);
    // This machine takes its own declaration at once (as newer, it always
    // wins here); the others take it when it arrives, and its own delivery
    // then changes nothing. Ties between declarations with one counter go
    // to the lowest client everywhere (OnDeclareHost).
    if (local != -1)
        OnDeclareHost(local, counter);
    const int32_t id = SyncEntInterfaceId();
    // Without a session, an interface id or a network id nothing is sent, but the local
    // declaration made above stands.
    if (!network.IsSessionRunning() || id < 0 || GetUniqueId() == mpENTITY_ID_NONE)
        return;
    // A machine without a client id sends to client 0 alone; one that has an id addresses every
    // client, itself included.
    const uint64_t mask = local == -1 ? mpClientBit(0) : ~uint64_t(0);
    const uint8_t record[1] = {counter};
    mpSendInterfaceRecord(mask, mpTARGET{id, this}, kSyncEntMsgDeclareHost, record, 1);
}

void propSYNCABLE_ENTITY::SendTransport(const m3dMATR& matrix)
{
    // Called for a local move, which ends the state of having been placed by the network. During
    // ApplyTransport this also runs, and the flag is set again there afterwards.
    m_transformFromNetwork = false;
    // ApplyTransport sets the world matrix, which can lead back here through the sendTransport
    // hook. Without this test a received placement would be sent out again and travel between
    // machines without end.
    if (m_applyingTransport)
        return;
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t id = SyncEntInterfaceId();
    if (id < 0 || GetUniqueId() == mpENTITY_ID_NONE)
        return;
    // Without a running session everyone but client 0 is addressed; in a session everyone but the
    // local client; in a session without a local id nobody. The joined mask then removes absent
    // clients: with 0, 1 and 2 joined and 2 local, clients 0 and 1 remain.
    uint64_t mask = 0;
    if (!network.IsSessionRunning())
        mask = ~mpClientBit(0);
    else if (network.GetLocalClientId() != -1)
        mask = ~mpClientBit(network.GetLocalClientId());
    mask &= network.GetJoinedClientMask();
    if (!mask)
        return;
    uint8_t record[kSyncEntTransportBytes];
    mpWriteTransportRecord(matrix, record);
    mpSendInterfaceRecord(mask, mpTARGET{id, this}, kSyncEntMsgTransport, record, kSyncEntTransportBytes);
}

bool propSYNCABLE_ENTITY::ApplyTransport(const m3dMATR& matrix)
{
    // Checked here as well, because the method can be called with a matrix that did not come from
    // mpReadTransportRecord.
    if (!SyncEntFinite(&matrix.m[0][0], 16))
        return false;
    entENTITY* entity = SyncEntOwner(*this);
    if (!entity)
        return false;
    // The flag must enclose just this one call, and m_transformFromNetwork must be set after it,
    // since SendTransport clears that mark even while a placement is being applied.
    m_applyingTransport = true;
    entSetWorldMatrix(entity, matrix, true);
    m_applyingTransport = false;
    m_transformFromNetwork = true;
    return true;
}

// --- the world's events --------------------------------------------------------------

namespace {

// Names starting with a small letter go to the syncable properties through mpNotifySyncHandlers;
// the two starting with a capital are script events and must match the natives' declarations.
struct SYNC_ENT_EVENT_NAMES {
    dsSTRID startHost{"onManagedStartHost"};
    dsSTRID hostChanged{"onManagedHostChanged"};
    dsSTRID syncStart{"onManagedSyncStart"};
    dsSTRID syncEnd{"onManagedSyncEnd"};
    dsSTRID clientJoined{"onManagedClientJoined"};
    dsSTRID clientLeft{"onManagedClientLeft"};
    dsSTRID scriptStartHost{"OnManagedStartHost"};
    dsSTRID scriptSyncEnd{"OnManagedSyncEnd"};
};

const SYNC_ENT_EVENT_NAMES& SyncEntEventNames()
{
    static const SYNC_ENT_EVENT_NAMES names;
    return names;
}

void SyncEntNotifyClient(const propSYNCABLE_ENTITY& property, dsSTRID event, int32_t client)
{
    mpNotifySyncHandlers(property, -1, event, dsMakeIntData(client));
}

// The property's script event (declared with its natives); a script object
// whose class lacks it is left alone.
void SyncEntRaiseScriptEvent(const propSYNCABLE_ENTITY& property, dsSTRID name, int32_t count = 0,
                             dsDATA* arguments = nullptr)
{
    // A copy: the script may replace the property's object. A property
    // without an object of its own speaks through its owner's.
    sslOBJ_REF script = property.GetSslObj();
    if (script.IsNull() && property.GetOwner())
        script = property.GetOwner()->GetSslObj();
    if (!script.IsNull())
        script.HandleEventByName(name, count, arguments);
}

}   // namespace

void propSYNCABLE_ENTITY::OnManagedStartHost()
{
    // The properties are notified before the script, so the script event finds their handlers
    // already run.
    mpNotifySyncHandlers(*this, -1, SyncEntEventNames().startHost, dsDATA());
    SyncEntRaiseScriptEvent(*this, SyncEntEventNames().scriptStartHost);
}

void propSYNCABLE_ENTITY::OnManagedHostChanged(int32_t client)
{
    SyncEntNotifyClient(*this, SyncEntEventNames().hostChanged, client);
}

void propSYNCABLE_ENTITY::OnManagedSyncStart()
{
    // Unlike the start of hosting and the end of synchronisation, this event has no script
    // counterpart.
    mpNotifySyncHandlers(*this, -1, SyncEntEventNames().syncStart, dsDATA());
}

void propSYNCABLE_ENTITY::OnManagedSyncEnd()
{
    mpNotifySyncHandlers(*this, -1, SyncEntEventNames().syncEnd, dsDATA());
    SyncEntRaiseScriptEvent(*this, SyncEntEventNames().scriptSyncEnd);
}

void propSYNCABLE_ENTITY::OnManagedClientJoined(int32_t client)
{
    SyncEntNotifyClient(*this, SyncEntEventNames().clientJoined, client);
}

void propSYNCABLE_ENTITY::OnManagedClientLeft(int32_t client)
{
    SyncEntNotifyClient(*this, SyncEntEventNames().clientLeft, client);
}

void propSYNCABLE_ENTITY::OnManagedMessage(const dsDATA& mode, const dsDATA& event, const dsDATA& argument)
{
    int modeWord = -1;
    dsSTRID id;
    // Both values must convert; otherwise the message is dropped without a notice to anyone.
    if (!mode.GetInt(modeWord, dsCONV_EXPLICIT) || !event.GetStrId(id, dsCONV_EXPLICIT))
        return;
    mpNotifySyncHandlers(*this, modeWord, id, argument);
}

void propSYNCABLE_ENTITY::OnNetEntityCreated(int32_t creationIndex, entENTITY* entity)
{
    propSYNCABLE::OnNetEntityCreated(creationIndex, entity);
    static const dsSTRID event("OnNetEntityCreated");
    dsDATA arguments[2];
    arguments[0].AssignInt(creationIndex);
    // A creation without an entity still raises the event, with a null reference beside the index.
    dsDataFromObjectRef(arguments[1], entity ? entity->GetSslObj() : sslOBJ_REF());
    SyncEntRaiseScriptEvent(*this, event, 2, arguments);
}
