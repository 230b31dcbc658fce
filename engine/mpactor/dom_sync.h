// The multiplayer side of domains (actor/dom_domain.h): who raises a
// domain's events, how the host mirrors them and the lock state to the
// other machines, each domain's network identity and replicated lock count,
// and the event variable "SyncContext" that tells scripts where they run.
//
// Every machine builds the same domains from the same level and entity
// geometry and detects membership itself. The domain's iactor syncMode
// decides the rest: 0 (none) and 3 ("local_player") act locally everywhere;
// 1 ("host") acts only on the host; 2 ("sync") acts on the host, which sends
// "MP_DOM_ON_ENTER", "MP_DOM_ON_LEAVE", "MP_DOM_LOCK" and "MP_DOM_UNLOCK" of
// the sync interface "gsDOMAIN" to the other machines; they raise the events
// and apply the lock when the message arrives. The messages name the domain
// by its network id, which each machine registers under the domain's name;
// a message whose id is unknown on the receiving machine is dropped. A
// machine that joins receives each domain's lock count with the world
// state and applies a lock once.
//
// gsDomainInstallSync installs this side in place of the single-machine one
// (gsSetDomainNet) and builds the interfaces it sends through. A domain's
// script can send a script call to the other machines' copies
// (MPSendEvent, mp/mp_ssl_sync_object.h). A domain belongs to the machine (mp/mp_machine.h) that
// was current when it started; its messages go out from there.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/mpactor/mp_sync_startup.h"

class mpMACHINE;
class mpSYNC_INTERFACE;

// Local indices of the "gsDOMAIN" messages.
enum : int32_t { gsMP_DOM_LOCK = 0, gsMP_DOM_UNLOCK = 1, gsMP_DOM_ON_ENTER = 2, gsMP_DOM_ON_LEAVE = 3 };

// The "gsDOMAIN" interface, built on first use.
mpSYNC_INTERFACE& gsDomainSyncInterface();
// Its id in the dispatchers (-1 until a dispatcher registered it).
int32_t gsDomainInterfaceId();

// "SyncContext" from the domain's syncMode: 0 and 3 "local", 1 "host",
// 2 "sync".
void gsDomainSetSyncContext(const gsDOMAIN& domain);
// "SyncContext" is "local".
void gsSetSyncContextLocal();
// "SyncContext" is "sync" (scripts run the same on every machine).
void gsSetSyncContextSync();
// "SyncContext" has no value.
void gsClearSyncContext();

// The clients a host's domain message goes to: every client but the local
// one; none (0) while the session has given the local client no index;
// every client but client 0 when no session runs. 64 bits: client 32 and
// beyond have bits of their own.
uint64_t gsDomainOtherClients();

// A domain's network side: its replicated state (network id, lock count)
// and the handle the dispatcher addresses it by.
class gsDOMAIN_SYNC_STATE final : public gsDOMAIN_NET_STATE {
public:
    explicit gsDOMAIN_SYNC_STATE(gsDOMAIN& domain);

    // The replicated-object state of a domain: replicated, its form the
    // lock count (32 bits, signed); the script events sent to the domain
    // (MPSendEvent) go to its script object.
    class REPLICATED final : public mpSYNC_STATE, public mpSCRIPT_EVENT_TARGET {
    public:
        explicit REPLICATED(gsDOMAIN& domain) : m_domain(domain) {}
        bool Serialize(ds::BIT_STREAM& stream) override;
        // The count becomes the domain's; above 0 the lock applies.
        void Deserialize(ds::BIT_STREAM& stream) override;
        bool IsReplicated() const override { return true; }
        // Every machine makes the level's domains: they take farm ids.
        bool GetRegistrationOption() const override { return true; }
        sslOBJ_REF GetScriptObject() const override { return m_domain.GetSslObj(); }
        gsDOMAIN& GetDomain() const { return m_domain; }

    private:
        gsDOMAIN& m_domain;
    };

    gsDOMAIN& GetDomain() const { return m_domain; }
    REPLICATED& GetReplicated() { return m_replicated; }
    const REPLICATED& GetReplicated() const { return m_replicated; }
    mpMACHINE* GetMachine() const { return m_machine; }
    void SetMachine(mpMACHINE* machine) { m_machine = machine; }

    // The domain's network side; null for a domain without one.
    static gsDOMAIN_SYNC_STATE* Of(const gsDOMAIN& domain);

private:
    gsDOMAIN& m_domain;
    REPLICATED m_replicated;
    mpMACHINE* m_machine = nullptr;
};

// What a receiving machine does with the messages (also what the handlers
// call). OnMpLock: "OnLocked" when the count was 0, the count rises by one
// (not clamped), and the lock applies when it was 0. OnMpUnlock: the count
// drops by one; "OnUnlocked" when it was 1; the unlock applies when it is
// now 0 (below 0 nothing happens). OnMpEnter / OnMpLeave raise "OnEnter" /
// "OnLeave".
void gsDomainOnMpLock(gsDOMAIN& domain);
void gsDomainOnMpUnlock(gsDOMAIN& domain);
void gsDomainOnMpEnter(gsDOMAIN& domain);
void gsDomainOnMpLeave(gsDOMAIN& domain);

// The synchronised side of domains.
class gsDOMAIN_SYNC : public gsDOMAIN_NET {
public:
    // The current machine's host role while it runs a session; else the
    // event variable "IsHost" (true while unset).
    bool IsHost() const override;
    // The id of the domain's replicated state (-1 without a network side).
    int32_t GetNetId(const gsDOMAIN& domain) const override;
    // The domain whose replicated state is registered under the id with
    // the current machine's network manager.
    gsDOMAIN* FindByNetId(int32_t netId) const override;
    // From the domain's machine to gsDomainOtherClients().
    void Send(gsDOMAIN& domain, gsDOM_NET_MSG message) override;
    // From the domain's machine, "MP_SSL_EVENT" of "SSL_SYNC_OBJECT" to the
    // client (or, negative, as mpScriptEventMask says): that machine calls
    // the script function of the name on its copy of the domain with the
    // parameter list (the first of the parameters, a "params" value).
    void SendEvent(gsDOMAIN& domain, int32_t clientId, const char* name, const dsDATA* params, int count) override;
    void BeginContext(const gsDOMAIN& domain, gsDOM_CONTEXT context) override;
    void EndContext() override;
    // Gives the domain its network side and registers its identity under
    // its name on the current machine.
    bool OnInit(gsDOMAIN& domain) override;
    // The identity is unregistered once.
    void OnTerm(gsDOMAIN& domain) override;
    // The id is released unless it was already.
    void OnTermQueued(gsDOMAIN& domain) override;
    // A registered domain: without delay, a destroy request to the network
    // manager while the synchronised world runs (and no received state is
    // being applied), else termination next frame; with a delay, the
    // delayed network-wide termination (message 1017) after it.
    bool Terminate(gsDOMAIN& domain, float delay) override;
};

// Puts the single-machine side back (gsDomainInstallSync, in
// mp/mp_sync_startup.h, installs the synchronised one).
void gsDomainUninstallSync();
