// gsDOMAIN: a trigger volume drawn by a level designer, the actor that owns
// it, and its class description gsDOMAIN_DESC.
//
// Each update the domain asks its domain system (dom_system.h) for the
// candidates (by default the players: a point, an up vector and an object
// each), tests them against its volume (col/cdt_domain_volume.h), keeps the
// sorted list of those inside and turns changes of that list into script
// events: "OnEnter" / "OnLeave" (pending bits 0x200 / 0x400, dispatched after
// the update) when the domain as a whole becomes occupied or empty, and
// "OnObjectEnter(user, idx)" / "OnObjectLeave(user, idx)", called at once,
// for each candidate. A candidate is inside when the volume contains its
// point and its up vector (when it has one) lies within cosine 0.95 of the
// volume's up axis.
//
// Class options (gsDOMAIN_DESC, read from the class section and its "DOMAIN"
// or "DOM_ACTION" subsection): isActOnce (each of the four events at most
// once in the domain's life), isActForEachPlayer ("OnEnter"/"OnLeave" for
// every arrival and departure), isLeaveOnLock (locking makes everyone
// leave), height (the volume's height unless the node's own "DOMAIN"
// section gives one). A locked domain detects nothing.
//
// The multiplayer side plugs in through gsDOMAIN_NET (one program-wide
// object, a do-nothing one until a network layer installs its own): it
// answers whether this machine is the host, sends the lock, unlock, enter
// and leave messages of a synchronised domain, sets the script context
// around the domain's script work, and takes part in the domain's start,
// end and termination. Where the syncMode decides who raises and who sends,
// the domain decides; the hooks only carry it out.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ia_actor.h"
#include "engine/col/cdt_domain_volume.h"
#include "engine/ds/ds_vector.h"

class gsDOMAIN;
class gsDOMAIN_SYS;

// Bits of the domain's state word.
enum : uint32_t {
    gsDOM_OCCUPIED = 0x1,
    gsDOM_ENTERED_ONCE = 0x2,
    gsDOM_LEFT_ONCE = 0x4,
    gsDOM_DROPPED = 0x10,   // its entity was removed; it removes itself on iaMSG_TERM
    gsDOM_OBJECT_ENTER_ACTED = 0x80,
    gsDOM_OBJECT_LEAVE_ACTED = 0x100
};

// Pending script events of a domain (beside the actor's own 0x1 and 0x2).
enum : uint32_t { gsDOM_EVENT_ON_ENTER = 0x200, gsDOM_EVENT_ON_LEAVE = 0x400 };

// Option flags of gsDOMAIN_DESC.
enum : uint32_t { gsDOM_ACT_ONCE = 0x1, gsDOM_LEAVE_ON_LOCK = 0x2, gsDOM_ACT_FOR_EACH_PLAYER = 0x4 };

// The default update priority of a domain class.
inline constexpr int32_t gsDOMAIN_PRIORITY = 81;

// The script members bound on the class "domain", in binding order.
enum gsDOM_MEMBER : int {
    gsDOM_MEMBER_IS_BELONG,
    gsDOM_MEMBER_IS_ANYONE_INSIDE,
    gsDOM_MEMBER_MP_SEND_EVENT,
    gsDOM_MEMBER_ON_ENTER,
    gsDOM_MEMBER_ON_LEAVE,
    gsDOM_MEMBER_ON_OBJECT_ENTER,
    gsDOM_MEMBER_ON_OBJECT_LEAVE,
    gsDOM_MEMBER_COUNT
};

class gsDOMAIN_DESC : public iactor {
public:
    // No options, height 0, update priority 81.
    gsDOMAIN_DESC();

    // The actor keys, then "isActOnce" (class section, else S),
    // "isActForEachPlayer" (S), "isLeaveOnLock" (class section), "height"
    // (S), where S is the subsection "DOM_ACTION", or "DOMAIN" without it.
    // An absent key keeps the inherited value.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The actor members, then the domain's, once per description tree.
    bool RegisterScriptMethods() override;
    // The domain class mask.
    void GetClassMask(dsCLASS_MASK& out) const override;

    uint32_t GetOptions() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }
    float GetHeight() const { return m_height; }
    void SetHeight(float height) { m_height = height; }
    // The member index of a domain member; -1 before binding.
    int GetDomMemberIndex(gsDOM_MEMBER member) const { return m_domMembers[member]; }

    // The mask of the class "domain" and every class derived from it; zero
    // until the first domain class is registered.
    static dsCLASS_MASK& ClassMask();

private:
    uint8_t m_domBound = 0;
    int m_domMembers[gsDOM_MEMBER_COUNT];
    uint32_t m_options = 0;
    float m_height = 0.0f;
};

// What a network layer keeps per domain (its identity, its replicated
// state); owned by the domain.
class gsDOMAIN_NET_STATE {
public:
    virtual ~gsDOMAIN_NET_STATE() = default;
};

// The synchronised messages of a domain.
enum gsDOM_NET_MSG : int { gsDOM_NET_LOCK = 0, gsDOM_NET_UNLOCK = 1, gsDOM_NET_ON_ENTER = 2, gsDOM_NET_ON_LEAVE = 3 };

// Script contexts of domain code.
enum gsDOM_CONTEXT : int { gsDOM_CONTEXT_LOCAL, gsDOM_CONTEXT_FROM_SYNC_MODE };

// The multiplayer side of domains. The base is the single-machine one: the
// host is read from the event variable "IsHost" (true while unset), nothing
// is sent, no context is set, start and end do nothing, and termination
// takes the actor's local path.
class gsDOMAIN_NET {
public:
    virtual ~gsDOMAIN_NET() = default;
    virtual bool IsHost() const;
    // Sends the message of the domain to every other machine.
    virtual void Send(gsDOMAIN& domain, gsDOM_NET_MSG message);
    // Around the domain's script work: gsDOM_CONTEXT_LOCAL around a direct
    // "OnObjectEnter"/"OnObjectLeave" call, gsDOM_CONTEXT_FROM_SYNC_MODE
    // around the scripts of an update.
    virtual void BeginContext(const gsDOMAIN& domain, gsDOM_CONTEXT context);
    virtual void EndContext();
    // Hands a script event with its parameters to the machine of a client;
    // nothing in the base.
    virtual void SendEvent(gsDOMAIN& domain, int32_t clientId, const char* name, const dsDATA* params, int count);
    // At the domain's start (false refuses it) and end.
    virtual bool OnInit(gsDOMAIN& domain);
    virtual void OnTerm(gsDOMAIN& domain);
    virtual void OnTermQueued(gsDOMAIN& domain);
    // True when the network layer took care of the termination.
    virtual bool Terminate(gsDOMAIN& domain, float delay);
    // The domain's network id on this machine; -1 in the base.
    virtual int32_t GetNetId(const gsDOMAIN& domain) const;
    // The domain registered under the network id on the current machine;
    // null in the base and for an unknown id.
    virtual gsDOMAIN* FindByNetId(int32_t netId) const;
};

// The installed side; never null (the base when none is installed).
gsDOMAIN_NET& gsGetDomainNet();
// Installs a side (null: the base again); the caller keeps it alive.
void gsSetDomainNet(gsDOMAIN_NET* net);

// Where static domains enrol for sleeping (the activation grid,
// mpgame/dom_sleep_grid.h).
class gsDOMAIN_GRID_LINK {
public:
    virtual ~gsDOMAIN_GRID_LINK() = default;
    // Enrols the domain with the kind (0 players, 1 views) when it may sleep.
    virtual void AddDomain(gsDOMAIN* domain, int32_t kind) = 0;
};
gsDOMAIN_GRID_LINK* gsGetDomainGridLink();
void gsSetDomainGridLink(gsDOMAIN_GRID_LINK* link);

class gsDOMAIN : public iaIACTOR {
public:
    gsDOMAIN();
    ~gsDOMAIN() override;

    // --- actor operations ---
    // iaMSG_TERM: the volume forgets its footprint and node, the extra
    // volumes are dropped and the system forgotten. iaMSG_LEVEL_STARTED: the
    // volume is built; a static domain enrols in the activation grid.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // iaMSG_TERM of a dropped domain removes it; iaMSG_LEVEL_STARTED
    // releases a static node.
    void PostMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void OnTermQueued(iaOBJECT* sender) override;
    void Terminate(float delay) override;
    bool Init(intptr_t data) override;
    void Update() override;
    void Term() override;
    void OnLockedHook() override;
    void OnUnlockedHook() override;
    // The domain sends its own lock messages.
    void mpLock_() override {}
    void mpUnlock_() override {}

    // --- the domain's own operations ---
    virtual bool UsesActivationGrid() const { return true; }
    // Sets or clears the no-update bit.
    virtual void SetDormant(bool dormant);
    // An entity with a 3D instance whose position (its game-info property's,
    // else its instance's) the volume contains; the up vector is not tested.
    virtual bool IsBelong(iaIACTOR* object);
    virtual bool IsAnyoneInside() const { return (m_state & gsDOM_OCCUPIED) != 0; }
    // Hands a script event to the machine of a client (the network side).
    virtual void MPSendEvent(int32_t clientId, const char* name, const dsDATA* params, int count);
    virtual bool IsCandidateInside(int32_t index) const;
    // The main volume follows its instance, then each extra one.
    virtual void UpdateVolumes();
    virtual void Enter();
    virtual void Leave();
    virtual void ReleaseStaticNode();
    virtual bool KeepsStaticNode() const { return false; }
    virtual void ApplyLock();
    virtual void ApplyUnlock();
    virtual void ObjectEnter(int32_t index);
    virtual void ObjectLeave(int32_t index);

    // Builds the volume from its node, with the description's height when
    // it has one (above 1e-6) and the node's own "DOMAIN" section gives none,
    // then OnVolumeBuilt when the build succeeded. At level start, and at
    // the start of a domain made while a level runs.
    void BuildVolume();
    // A kind's work once its volume exists (before a static node is
    // released); nothing in the base.
    virtual void OnVolumeBuilt() {}
    void OnCandidateInside(int32_t index);
    void OnCandidateOutside(int32_t index);

    // Raises pending script events (dispatched after the next update).
    void RaiseEvents(uint32_t bits);
    // Options of the description (0 without one).
    uint32_t GetOptions() const;
    const gsDOMAIN_DESC* GetDomainDesc() const;

    cdtDOMAIN_VOLUME& GetVolume() { return m_volume; }
    const cdtDOMAIN_VOLUME& GetVolume() const { return m_volume; }
    dsVECTOR<cdtDOMAIN_VOLUME*>& GetExtraVolumes() { return m_extraVolumes; }
    const dsVECTOR<cdtDOMAIN_VOLUME*>& GetExtraVolumes() const { return m_extraVolumes; }
    uint32_t GetState() const { return m_state; }
    void SetStateFlags(uint32_t bits) { m_state |= bits; }
    void ClearStateFlags(uint32_t bits) { m_state &= ~bits; }
    gsDOMAIN_SYS* GetSystem() const { return m_system; }
    void SetSystem(gsDOMAIN_SYS* system) { m_system = system; }
    const dsVECTOR<int32_t>& GetInsideList() const { return m_inside; }
    gsDOMAIN_NET_STATE* GetNetState() const { return m_netState.get(); }
    void SetNetState(std::unique_ptr<gsDOMAIN_NET_STATE> state) { m_netState = std::move(state); }

protected:
    // The script work after an update runs in the domain's script context.
    void BeginUpdateScripts() override;
    void EndUpdateScripts() override;

private:
    bool ActOnce() const { return (GetOptions() & gsDOM_ACT_ONCE) != 0; }
    int32_t SyncMode() const;
    // Whether events of the domain as a whole are raised on this machine.
    bool RaisesHere() const;
    void CallObjectEvent(gsDOM_MEMBER member, int32_t index);
    void InsertInside(int32_t index);
    void RemoveInside(int32_t index);

    cdtDOMAIN_VOLUME m_volume;
    std::unique_ptr<gsDOMAIN_NET_STATE> m_netState;
    uint32_t m_state = 0;
    dsVECTOR<cdtDOMAIN_VOLUME*> m_extraVolumes;   // not owned
    gsDOMAIN_SYS* m_system = nullptr;
    dsVECTOR<int32_t> m_inside;   // sorted, no duplicates
};
