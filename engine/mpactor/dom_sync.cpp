/*
 * Connects domains to the multiplayer layer: lock, unlock, enter and leave travel as messages, and
 * the lock count is replicated as state. OnInit attaches a sync state to each domain and registers
 * it by name; that state's network id is what messages carry. Send turns a domain into its id, and
 * on the receiving machine the interface looks the id up in the entity map and a handler applies
 * the message to the domain found. gsDomainInstallSync must run before domains use any of this,
 * since it sets the object through which they reach it.
 */
#include "engine/mpactor/dom_sync.h"

#include <memory>

#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/os/os_log_output.h"

namespace {

// Terminate treats any delay below this, zero and negative values included, as immediate.
constexpr float kNoDelay = 1e-6f;
// The actor object's own pending events, raised by the lock messages.
constexpr uint32_t kEventOnLocked = 0x1;
constexpr uint32_t kEventOnUnlocked = 0x2;

// --- "SyncContext" ---------------------------------------------------------------

int32_t SyncContextVar()
{
    // Answers -1 while there is no event manager; setting and clearing the context then do
    // nothing.
    return dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true) : -1;
}

void SetSyncContext(const char* value)
{
    const int32_t var = SyncContextVar();
    if (var < 0)
        return;
    dsDATA data;
    data.AssignStrId(dsSTRID(value));
    dsEVENT_MGR::SetVar(var, data);
}

// --- the interface -----------------------------------------------------------------

// A message handler: resolves the domain from the payload's network id and
// applies the message; an unknown id does nothing.
class DOM_HANDLER final : public mpMSG_HANDLER {
public:
    explicit DOM_HANDLER(void (*apply)(gsDOMAIN&)) : m_apply(apply) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // FindTarget returns an untyped pointer, so this cast holds only while it returns a
        // gsDOMAIN_SYNC_STATE; change the two together.
        if (auto* state = static_cast<gsDOMAIN_SYNC_STATE*>(iface.FindTarget(payload)))
            m_apply(state->GetDomain());
    }

private:
    void (*m_apply)(gsDOMAIN&);
};

class DOMAIN_INTERFACE final : public mpSYNC_INTERFACE {
public:
    DOMAIN_INTERFACE() : mpSYNC_INTERFACE("gsDOMAIN") {}

    // A client's messages count while it has joined the session.
    bool IsClientActive(int32_t client) override
    {
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0;
    }
    // The object is the domain's sync state; the payload is its network id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        // The object must be the sync state, as Send passes it, and not the domain itself. A null
        // object yields mpENTITY_ID_NONE.
        const auto* state = static_cast<const gsDOMAIN_SYNC_STATE*>(object);
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = state ? state->GetReplicated().GetNetId() : mpENTITY_ID_NONE;
        return 0;
    }
    // The sync state of the domain registered under the id on this
    // machine; null when the id is unknown or not a domain's.
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
        // The entity map can hold records of other kinds, so the dynamic cast is what turns an id
        // that is not a domain's into null.
        const auto* replicated = record ? dynamic_cast<const gsDOMAIN_SYNC_STATE::REPLICATED*>(record->state) : nullptr;
        return replicated ? gsDOMAIN_SYNC_STATE::Of(replicated->GetDomain()) : nullptr;
    }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        // Static because the interface is given their addresses, which have to stay valid after
        // this method returns.
        static DOM_HANDLER lockHandler(&gsDomainOnMpLock);
        static DOM_HANDLER unlockHandler(&gsDomainOnMpUnlock);
        static DOM_HANDLER enterHandler(&gsDomainOnMpEnter);
        static DOM_HANDLER leaveHandler(&gsDomainOnMpLeave);
        RegisterMessage(gsMP_DOM_LOCK, 2, &lockHandler, 1, "MP_DOM_LOCK");
        RegisterMessage(gsMP_DOM_UNLOCK, 2, &unlockHandler, 1, "MP_DOM_UNLOCK");
        RegisterMessage(gsMP_DOM_ON_ENTER, 2, &enterHandler, 1, "MP_DOM_ON_ENTER");
        RegisterMessage(gsMP_DOM_ON_LEAVE, 2, &leaveHandler, 1, "MP_DOM_ON_LEAVE");
    }
};

gsDOMAIN_SYNC gSyncNet;

}   // namespace

mpSYNC_INTERFACE& gsDomainSyncInterface()
{
    static DOMAIN_INTERFACE iface;
    return iface;
}

int32_t gsDomainInterfaceId() { return gsDomainSyncInterface().GetId(); }

void gsDomainSetSyncContext(const gsDOMAIN& domain)
{
    const iactor* desc = domain.GetClassDesc();
    // A domain without a class description, or with any mode other than host or sync, runs as
    // "local".
    switch (desc ? desc->GetSyncMode() : iaSYNC_OTHER) {
    case iaSYNC_HOST: SetSyncContext("host"); break;
    case iaSYNC_SYNC: SetSyncContext("sync"); break;
    default: SetSyncContext("local"); break;
    }
}

void gsSetSyncContextLocal() { SetSyncContext("local"); }

void gsSetSyncContextSync() { SetSyncContext("sync"); }

void gsClearSyncContext()
{
    const int32_t var = SyncContextVar();
    if (var >= 0)
        dsEVENT_MGR::ClearVarSlot(var);
}

// The mask of clients a domain message goes to. With local id 2 in a running session it is every
// bit but bit 2; without a session, every bit but bit 0; in a session that has not yet given a
// local id it is 0, so no client is addressed.
uint64_t gsDomainOtherClients()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!network.IsSessionRunning())
        return ~mpClientBit(0);
    const int32_t local = network.GetLocalClientId();
    if (local < 0)
        return 0;
    return ~mpClientBit(local);
}

// --- a domain's network side -----------------------------------------------------------

gsDOMAIN_SYNC_STATE::gsDOMAIN_SYNC_STATE(gsDOMAIN& domain) : m_domain(domain), m_replicated(domain) {}

gsDOMAIN_SYNC_STATE* gsDOMAIN_SYNC_STATE::Of(const gsDOMAIN& domain)
{
    // Null both for a domain with no network state and for one whose state is of another type;
    // callers treat the two alike.
    return dynamic_cast<gsDOMAIN_SYNC_STATE*>(domain.GetNetState());
}

bool gsDOMAIN_SYNC_STATE::REPLICATED::Serialize(ds::BIT_STREAM& stream)
{
    // The whole state is the lock count as one 32-bit word, swapped before writing in swapping
    // streams. Deserialize undoes this step for step, so the width and the swap must change in
    // both.
    uint32_t count = uint32_t(m_domain.GetLockCount());
    if (stream.GetByteSwap())
        count = __builtin_bswap32(count);
    stream.Write(count, 32);
    return true;
}

void gsDOMAIN_SYNC_STATE::REPLICATED::Deserialize(ds::BIT_STREAM& stream)
{
    uint32_t count = 0;
    // A short stream leaves the domain untouched.
    if (!stream.Read(count, 32))
        return;
    if (stream.GetByteSwap())
        count = __builtin_bswap32(count);
    // The count is stored before the lock is applied, as in gsDomainOnMpLock. Unlike there, no
    // locked event is raised, and the count replaces the old one instead of adding to it.
    m_domain.SetLockCount(int32_t(count));
    if (int32_t(count) > 0)
        m_domain.ApplyLock();
}

// --- receiving ----------------------------------------------------------------------------

void gsDomainOnMpLock(gsDOMAIN& domain)
{
    // Locks nest: going from 0 to 1 raises the event and applies the lock, while going from 1 to 2
    // just counts.
    const int32_t count = domain.GetLockCount();
    if (count == 0)
        domain.RaiseEvents(kEventOnLocked);
    domain.SetLockCount(count + 1);
    // The count is already 1: the occupants leave without the domain's own
    // "OnLeave", which the host sends when it raises it.
    if (count == 0)
        domain.ApplyLock();
}

void gsDomainOnMpUnlock(gsDOMAIN& domain)
{
    // The reverse of locking: from 2 to 1 the domain stays locked, and from 1 to 0 the event is
    // raised and the lock lifted. The new count is stored before either happens.
    const int32_t count = domain.GetLockCount();
    domain.SetLockCount(count - 1);
    if (count == 1)
        domain.RaiseEvents(kEventOnUnlocked);
    if (count - 1 == 0)
        domain.ApplyUnlock();
}

void gsDomainOnMpEnter(gsDOMAIN& domain) { domain.RaiseEvents(gsDOM_EVENT_ON_ENTER); }
void gsDomainOnMpLeave(gsDOMAIN& domain) { domain.RaiseEvents(gsDOM_EVENT_ON_LEAVE); }

// --- gsDOMAIN_SYNC -----------------------------------------------------------------------

int32_t gsDOMAIN_SYNC::GetNetId(const gsDOMAIN& domain) const
{
    const gsDOMAIN_SYNC_STATE* state = gsDOMAIN_SYNC_STATE::Of(domain);
    return state ? state->GetReplicated().GetNetId() : mpENTITY_ID_NONE;
}

gsDOMAIN* gsDOMAIN_SYNC::FindByNetId(int32_t netId) const
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    const auto* replicated = record ? dynamic_cast<const gsDOMAIN_SYNC_STATE::REPLICATED*>(record->state) : nullptr;
    return replicated ? &replicated->GetDomain() : nullptr;
}

bool gsDOMAIN_SYNC::IsHost() const
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // A running session decides who hosts; outside one the base class answers.
    if (network.IsSessionRunning())
        return network.IsHost();
    return gsDOMAIN_NET::IsHost();
}

void gsDOMAIN_SYNC::Send(gsDOMAIN& domain, gsDOM_NET_MSG message)
{
    gsDOMAIN_SYNC_STATE* state = gsDOMAIN_SYNC_STATE::Of(domain);
    if (!state)
        return;
    // Prefers the machine recorded in OnInit and falls back on the current one. The scope is
    // opened before the mask is computed and stays open through the send, so both happen under the
    // same machine.
    mpMACHINE& machine = state->GetMachine() ? *state->GetMachine() : mpMACHINE::GetCurrent();
    mpMACHINE_SCOPE scope(machine);
    const uint64_t mask = gsDomainOtherClients();
    mpSendInterfaceMessage(mask, mpTARGET{gsDomainInterfaceId(), state}, int32_t(message));
}

void gsDOMAIN_SYNC::SendEvent(gsDOMAIN& domain, int32_t clientId, const char* name, const dsDATA* params, int count)
{
    gsDOMAIN_SYNC_STATE* state = gsDOMAIN_SYNC_STATE::Of(domain);
    if (!state)
        return;
    mpMACHINE& machine = state->GetMachine() ? *state->GetMachine() : mpMACHINE::GetCurrent();
    mpMACHINE_SCOPE scope(machine);
    // The parameter count is not passed on; a count of 0 or less is expressed as null parameters.
    // A refused event is logged and otherwise dropped.
    if (!mpSendObjectScriptEvent(state->GetReplicated(), clientId, name, count > 0 ? params : nullptr))
        osLogOutput("domain %s: MPSendEvent('%s') not sent (no network id, no session, or a name or parameters "
                    "that do not travel)",
                    domain.GetName().CStr(), name ? name : "");
}

void gsDOMAIN_SYNC::BeginContext(const gsDOMAIN& domain, gsDOM_CONTEXT context)
{
    if (context == gsDOM_CONTEXT_LOCAL)
        gsSetSyncContextLocal();
    else
        gsDomainSetSyncContext(domain);
}

void gsDOMAIN_SYNC::EndContext() { gsClearSyncContext(); }

bool gsDOMAIN_SYNC::OnInit(gsDOMAIN& domain)
{
    // Registration needs the state while this function still holds it; SetNetState then takes
    // ownership and leaves the local pointer null.
    auto state = std::make_unique<gsDOMAIN_SYNC_STATE>(domain);
    state->SetMachine(&mpMACHINE::GetCurrent());
    // A name the manager refuses leaves the domain without an id: it still
    // works on this machine, and no message can name it.
    state->GetReplicated().Register(domain.GetName().CStr());
    domain.SetNetState(std::move(state));
    return true;
}

void gsDOMAIN_SYNC::OnTerm(gsDOMAIN& domain)
{
    // Takes the domain out of the entity map but leaves the state object attached to it.
    if (gsDOMAIN_SYNC_STATE* state = gsDOMAIN_SYNC_STATE::Of(domain))
        state->GetReplicated().Unregister();
}

void gsDOMAIN_SYNC::OnTermQueued(gsDOMAIN& domain)
{
    gsDOMAIN_SYNC_STATE* state = gsDOMAIN_SYNC_STATE::Of(domain);
    // The check keeps the id from being released twice. From then on Terminate returns false for
    // this domain.
    if (state && !state->GetReplicated().IsReleased())
        state->GetReplicated().ReleaseId();
}

// False means nothing was queued or destroyed here, because the domain has no usable network id.
// True means termination is under way by one of three routes: a delayed message, destruction
// through the network, or a message queued on this machine.
bool gsDOMAIN_SYNC::Terminate(gsDOMAIN& domain, float delay)
{
    gsDOMAIN_SYNC_STATE* state = gsDOMAIN_SYNC_STATE::Of(domain);
    if (!state || state->GetReplicated().IsReleased() || state->GetReplicated().GetNetId() == mpENTITY_ID_NONE)
        return false;
    if (delay >= kNoDelay) {
        iaQueueDelayedMessage(&domain, iaMSG_DELAYED_TERM, delay, &domain);
        return true;
    }
    // In a synchronised world the entity is destroyed by its id through the network. While the
    // host's state is being applied, the domain gets the plain local message instead.
    if (apTestState(APP_SYNC_WORLD) && !apTestState(APP_APPLYING_HOST_STATE)) {
        mpMACHINE& machine = state->GetMachine() ? *state->GetMachine() : mpMACHINE::GetCurrent();
        machine.GetNetwork().DestroyEntity(state->GetReplicated().GetNetId());
        return true;
    }
    iaMANAGER::Get().QueueMessage(&domain, iaMSG_TERM, &domain);
    return true;
}

bool gsDomainInstallSync()
{
    // These two calls are made for their effect: the first constructs the static domain interface,
    // and both come before domains can reach the sync object.
    gsDomainSyncInterface();
    mpSslSyncObjectInterface();
    gsSetDomainNet(&gSyncNet);
    return true;
}

// Detaches the sync object from domains; the interface built at install stays in place.
void gsDomainUninstallSync() { gsSetDomainNet(nullptr); }
