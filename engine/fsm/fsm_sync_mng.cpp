/*
 * Connects an entity's state machine to the session's messages. In host mode, a change reaches
 * OnChange through the root's listener map and the scheduler's turn reaches SendUpdate; both write
 * a record through Send. On a receiver, the handler finds the target property and calls
 * ApplyChange or ApplyUpdate, which read the bytes through the active state and run its handlers.
 * The host flag gates both directions, so a property either sends or applies. The rest binds the
 * script natives and registers the property class, whose mask is what the lookups search by.
 */
#include "engine/fsm/fsm_sync_mng.h"

#include <cstddef>
#include <memory>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/ssl/ssl_native_list.h"

dsCLASS_MASK propFSM_SYNC_DESC::s_classMask;

namespace {

// Records start in a stream of this size; it grows as they need.
constexpr uint32_t kRecordStreamSize = 512;

// A received record: hands its bytes to the target property.
class SYNC_HANDLER final : public mpMSG_HANDLER {
public:
    // One class serves both messages; `update` fixes at construction which apply method the bytes
    // go to.
    explicit SYNC_HANDLER(bool update) : m_update(update) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // FindTarget returns a void pointer made from a propFSM_SYNC*, so this cast back is valid
        // only as long as both name the same class.
        auto* target = static_cast<propFSM_SYNC*>(iface.FindTarget(payload));
        if (!target)
            return;
        // An empty record has no element 0 to take the address of; it goes on as null with size 0,
        // which both apply methods turn away.
        const uint8_t* bytes = payload.record.Count() > 0 ? &payload.record[0] : nullptr;
        const uint32_t size = uint32_t(payload.record.Count());
        if (m_update)
            target->ApplyUpdate(bytes, size);
        else
            target->ApplyChange(bytes, size);
    }

private:
    bool m_update;
};

class FSM_SYNC_INTERFACE final : public mpSYNC_INTERFACE {
public:
    FSM_SYNC_INTERFACE() : mpSYNC_INTERFACE("propFSM_SYNC") {}

    // A client's messages count while it has joined the session.
    bool IsClientActive(int32_t client) override
    {
        // A client without a bit gives a mask of 0 and so counts as inactive.
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0;
    }
    // The identity's word: an owner reference's, else the entity's. An
    // owner with neither has no identity a receiver could find: the send
    // is held back and reported.
    bool SkipSend(void* object) override
    {
        return mpIsSendHeldReported(static_cast<propFSM_SYNC*>(object)->GetOwner());
    }
    // Variant 1 ("EXTENDED_CONTEXT"): the owner reference's id and slot;
    // variant 0 ("UID_CONTEXT"): the owner's network entity id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        iaIACTOR* owner = static_cast<propFSM_SYNC*>(object)->GetOwner();
        // The owner reference is tried first, so an owner that has both identities is sent under
        // the reference's id and slot.
        if (const propMP_OWNER_REF* ref = mpFindOwnerRef(owner))
            return ref->PreparePayload(payload);
        payload.contextType = mpCONTEXT_TYPE::UID;
        // The id is set to "none" before the entity check, so an owner without an identity leaves
        // a defined value in the payload rather than an old one.
        payload.netId = mpENTITY_ID_NONE;
        if (!mpFindSyncableEntity(owner)) {
            mpReportMissingIdentity(owner);
            return 0;
        }
        payload.netId = mpGetEntityNetId(dynamic_cast<entENTITY*>(owner));
        return 0;
    }
    // The entity registered under the id on this machine, and in it the
    // first "fsm_sync_mng" (the slot-th for an extended context).
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        return dynamic_cast<propFSM_SYNC*>(mpFindContextTarget(payload, propFSM_SYNC_DESC::s_classMask));
    }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override
    {
        // The handlers are static because their addresses are passed to RegisterMessage and must
        // stay valid after this method returns.
        static SYNC_HANDLER changeHandler(false);
        static SYNC_HANDLER updateHandler(true);
        RegisterMessage(fsmMP_SYNC_CHANGE_STATE, 2, &changeHandler, 2, "MP_FSM_SYNC_CHANGE_STATE");
        RegisterMessage(fsmMP_SYNC_UPDATE, 3, &updateHandler, 2, "MP_FSM_SYNC_UPDATE");
    }
};

// Reads a record made by `make` from the bytes through `state`; null when
// the bits do not fit.
template <class MAKE>
std::unique_ptr<fsmSYNC_RECORD> ReadRecord(const uint8_t* bytes, uint32_t size, fsmSTATE& state, MAKE make)
{
    if (!bytes || size == 0)
        return nullptr;
    // The same state makes the empty record and reads it, so the record's kind matches the owner
    // its Read expects. ApplyUpdate does not use this helper because it has to go on reading from
    // the stream afterwards.
    ds::BIT_STREAM stream(bytes, size);
    std::unique_ptr<fsmSYNC_RECORD> record = make(state);
    if (!record || !record->Read(stream, state) || stream.IsOverflow())
        return nullptr;
    return record;
}

// --- natives ----------------------------------------------------------------------

template <bool ENTITY_TREE>
void SetHostModeNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    // ENTITY_TREE tells the lookup what the object's native pointer really is, so the two
    // instances must not be swapped when the natives are added.
    propFSM_SYNC* sync = propFindFsmSyncOfScriptObject(self, ENTITY_TREE);
    if (!sync || count < 1 || !arguments)
        return;
    sync->SetHostMode(arguments[0].AsBool());
}

template <bool ENTITY_TREE>
void IsHostModeNative(int /*count*/, dsDATA* /*arguments*/, sslOBJ_REF self, dsDATA* result, sslOBJ_REF /*caller*/)
{
    const propFSM_SYNC* sync = propFindFsmSyncOfScriptObject(self, ENTITY_TREE);
    if (result)
        result->AssignBool(sync && sync->IsHostMode());
}

void FillFsmSyncNatives(sslNATIVE_LIST& list)
{
    using INDICES = propFSM_SYNC_SCRIPT_INDICES;
    sslAddNative(list, &SetHostModeNative<true>, &SetHostModeNative<false>, offsetof(INDICES, setHostMode),
                 "SetHostMode(isHost : bool)");
    sslAddNative(list, &IsHostModeNative<true>, &IsHostModeNative<false>, offsetof(INDICES, isHostMode),
                 "IsHostMode() : bool");
}

// Constant initialisation makes the list usable before any dynamic initialisation has run,
// whatever the order of the other files.
constinit sslNATIVE_LIST gFsmSyncNatives{&FillFsmSyncNatives};

}   // namespace

mpSYNC_INTERFACE& fsmSyncInterface()
{
    static FSM_SYNC_INTERFACE iface;
    return iface;
}

const dsCLASS_MASK& propFSM_SYNC_DESC::GetClassMask() const { return s_classMask; }

bool propFSM_SYNC_DESC::CompileScripts(const char* context)
{
    if (!propSYNCABLE_DESC::CompileScripts(context))
        return false;
    // This method only reads the flag; OnCompiled and OnReplaced set it. Once it is set, later
    // calls compile the texts but leave the class and its natives alone.
    if (m_nativesBound)
        return true;
    BuildClass(false, false);
    return sslRegisterNativeList(gFsmSyncNatives, m_indices, GetClass(), SharesOwnerClass()) != 0;
}

void propFSM_SYNC_DESC::OnCompiled() { m_nativesBound = true; }

void propFSM_SYNC_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    // Inclusion both ways means the masks are equal: a `common` with one more or one fewer bit
    // fails one of the tests. The empty check keeps two empty masks from passing as a match.
    if (!s_classMask.IsEmpty() && common.Includes(s_classMask) && s_classMask.Includes(common))
        m_nativesBound = true;
}

// The call builds the interface along with the first property, so it exists even on a machine that
// never sends.
propFSM_SYNC::propFSM_SYNC() : m_node(*this) { fsmSyncInterface(); }

propFSM_SYNC::~propFSM_SYNC() = default;

void propFSM_SYNC::Term()
{
    // The "fsm" property still lives: the root forgets this listener.
    if (m_host && m_fsm && m_fsm->GetRoot())
        if (fsmLISTENER_MAP* listeners = m_fsm->GetRoot()->GetListenerMap())
            listeners->Remove(fsmGetChangeActivateFsmEventId(), this);
    m_host = false;
    propSYNCABLE::Term();
}

propFSM* propFSM_SYNC::GetFsm()
{
    // The lookup counts as done only once there is an owner, so an early call does not fix the
    // answer. After that a miss is kept too: an "fsm" property added later is not found.
    if (!m_fsmLooked && GetOwner()) {
        m_fsmLooked = true;
        m_fsm = dynamic_cast<propFSM*>(propFindFsm(GetOwner()->GetContainer()));
    }
    return m_fsm;
}

bool propFSM_SYNC::SetHostMode(bool on)
{
    if (on == m_host)
        return m_host;
    // The flag is set before the root is looked up, so the mode switches even without a state
    // machine; there is then nothing to subscribe to or tell.
    m_host = on;
    propFSM* fsm = GetFsm();
    fsmSTATE* root = fsm ? fsm->GetRoot() : nullptr;
    if (!root)
        return m_host;
    fsmLISTENER_MAP* listeners = root->GetListenerMap();
    if (on) {
        // Subscribing comes before the broadcast, and `m_host` is already true, so changes that
        // states raise while handling the start event are sent. When switching off, the listener
        // goes first, so changes raised by the stop event stay local.
        if (listeners)
            listeners->Add(fsmGetChangeActivateFsmEventId(), &OnChange, this);
        root->BroadcastEvent(fsmGetServerStartEventId(), nullptr);
    } else {
        if (listeners)
            listeners->Remove(fsmGetChangeActivateFsmEventId(), this);
        root->BroadcastEvent(fsmGetServerStopEventId(), nullptr);
    }
    return m_host;
}

uint64_t propFSM_SYNC::GetOtherClientsMask()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!network.IsSessionRunning())
        return ~mpClientBit(0);
    const int32_t local = network.GetLocalClientId();
    // With local client 3 the mask has every bit but client 3's. A negative id gives 0, on which
    // OnChange sends nothing.
    return local < 0 ? 0 : ~mpClientBit(local);
}

void propFSM_SYNC::OnChange(void* user, dsSTRID /*eventId*/, void* data)
{
    auto* self = static_cast<propFSM_SYNC*>(user);
    auto* notice = static_cast<fsmCHANGE_NOTICE*>(data);
    // The record is only read for sending and stays in the notice, so this listener does not take
    // it away from others.
    if (!self->m_host || !notice || !notice->record)
        return;
    const uint64_t mask = GetOtherClientsMask();
    if (mask != 0)
        self->Send(fsmMP_SYNC_CHANGE_STATE, mask, *notice->record);
}

void propFSM_SYNC::SendUpdate(int32_t client)
{
    if (!mpFindSyncableEntity(GetOwner()) || !m_host)
        return;
    propFSM* fsm = GetFsm();
    fsmSTATE* state = fsm ? fsm->GetActiveState() : nullptr;
    if (!state)
        return;
    // Without a state record nothing is sent, not even the property's own record, because the
    // receiver can only find that one behind a state record.
    std::unique_ptr<fsmSYNC_RECORD> record = fsmCollectUpdate(*state);
    // A client without a bit would give an empty target mask, so it is skipped.
    if (record && mpClientBit(client) != 0)
        Send(fsmMP_SYNC_UPDATE, mpClientBit(client), *record, fsm);
}

void propFSM_SYNC::Send(int32_t index, uint64_t mask, const fsmSYNC_RECORD& record, const propFSM* fsm)
{
    // An owned stream grows to the next power of two when the record needs
    // more: the record is never cut.
    ds::BIT_STREAM stream(kRecordStreamSize);
    record.Write(stream);
    // The property record must come after the state's record, the order in which ApplyUpdate reads
    // them. Only SendUpdate passes `fsm`; a change message ends with the state's record.
    if (fsm)
        fsm->WritePropertyRecord(stream);
    if (stream.IsOverflow())
        return;
    const mpTARGET target{fsmSyncInterface().GetId(), this};
    mpSendInterfaceRecord(mask, target, index, stream.GetData(), stream.GetByteSize());
}

void propFSM_SYNC::ApplyChange(const uint8_t* bytes, uint32_t size)
{
    // In host mode `fsm` is null, which makes `state` null as well, so the one test below covers
    // host mode, a missing state machine and a missing active state.
    propFSM* fsm = m_host ? nullptr : GetFsm();
    fsmSTATE* state = fsm ? fsm->GetActiveState() : nullptr;
    if (!state || fsmSkipsSync(*state))
        return;
    std::unique_ptr<fsmSYNC_RECORD> record =
        ReadRecord(bytes, size, *state, [](fsmSTATE& s) { return s.CreateChangeRecord(); });
    // Handlers only borrow the record; it is destroyed when this method returns.
    if (record)
        state->RunEventHandlers(fsmGetChangeApplyEventId(), record.get());
}

void propFSM_SYNC::ApplyUpdate(const uint8_t* bytes, uint32_t size)
{
    propFSM* fsm = m_host || !mpFindSyncableEntity(GetOwner()) ? nullptr : GetFsm();
    fsmSTATE* state = fsm ? fsm->GetActiveState() : nullptr;
    if (!state || fsmSkipsSync(*state))
        return;
    if (!bytes || size == 0)
        return;
    // The property's record follows the state's: it is read only after a
    // state record that fits.
    ds::BIT_STREAM stream(bytes, size);
    std::unique_ptr<fsmSYNC_RECORD> record = state->CreateUpdateRecord();
    if (!record || !record->Read(stream, *state) || stream.IsOverflow())
        return;
    // The state's values are applied first, then the property reads on from where the state record
    // ended. A failed state record returns earlier, since the start of the property's bits would
    // be unknown.
    state->RunEventHandlers(fsmGetSyncUpdateEventId(), record.get());
    fsm->ReadPropertyRecord(stream);
}

mpSYNC_INTERFACE* propFSM_SYNC::NODE::GetInterface()
{
    return mpFindSyncableEntity(m_owner.GetOwner()) ? &fsmSyncInterface() : nullptr;
}

mpSYNC_RECORD* propFSM_SYNC::NODE::GetSyncRecord()
{
    // The entity check comes first, so an owner without a network identity gets null and is never
    // looked up in the map.
    iaIACTOR* owner = m_owner.GetOwner();
    if (!mpFindSyncableEntity(owner))
        return nullptr;
    return mpENTITY_MAP::Get().FindByEntity(dynamic_cast<entENTITY*>(owner));
}

propFSM_SYNC* propFindFsmSyncOfScriptObject(const sslOBJ_REF& object, bool entityTree)
{
    void* native = object.GetNative();
    if (!native)
        return nullptr;
    propBASE* root = nullptr;
    // The native is an untyped pointer, and `entityTree` alone decides whether it is cast to an
    // actor or to a property. It must agree with how the script class was built, or the cast
    // yields a wrong object.
    if (entityTree)
        root = static_cast<iaIACTOR*>(native)->GetContainer();
    else
        root = static_cast<propBASE*>(native);
    return dynamic_cast<propFSM_SYNC*>(propFindByMask(root, propFSM_SYNC_DESC::s_classMask));
}

bool propRegisterFsmSync()
{
    BRAND_KIND* brand = propGetBrand();
    // The base class has to be registered before this runs, otherwise nothing is added. A second
    // call finds "fsm_sync_mng" and leaves it alone. The result is true in each case, so it does
    // not tell whether the class was added.
    if (!brand || !brand->FindDesc("prop_syncable") || brand->FindDesc("fsm_sync_mng"))
        return true;
    RegisterKindClass<propFSM_SYNC_DESC, propFSM_SYNC>(
        "fsm_sync_mng", "prop_syncable", brand, propFSM_SYNC_DESC::s_classMask, &propGetKindMask(propKIND_SYNCABLE));
    return true;
}
