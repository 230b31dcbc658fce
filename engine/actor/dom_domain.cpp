/*
 * Turns the changing set of candidates inside a trigger volume into script events, and lets a
 * replaceable network side decide what other machines hear. Update tests each candidate and hands
 * it to OnCandidateInside or OnCandidateOutside, which compare the result with the sorted list
 * m_inside and call Enter, Leave, ObjectEnter and ObjectLeave on a change. Events of the domain as
 * a whole are raised as pending bits, while the object events call the script at once. The lock
 * hooks replay the same four methods. The volume has to be built, at level start or in Init,
 * before its node is released.
 */
#include "engine/actor/dom_domain.h"

#include <algorithm>

#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/level/gs_level.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"

namespace {

// The hide bit (m3dOBJECT::hideFlags) set on a static domain's source node
// once its footprint is built.
constexpr uint32_t kReleasedNodeFlag = 0x8;
// A candidate whose up vector lies farther than this from the volume's up
// axis is outside.
constexpr float kUpCosine = 0.95f;

gsDOMAIN_NET gBaseNet;
// Not owned, and never null: gsSetDomainNet puts gBaseNet back for a null argument, so callers use
// the reference without a test.
gsDOMAIN_NET* gNet = &gBaseNet;
// Unlike gNet this stays null until a link is installed, so users have to test it.
gsDOMAIN_GRID_LINK* gGridLink = nullptr;

// A void pointer carries no type, so it is first taken back to iaIACTOR, the type the script side
// has to pass, and only then checked. An actor that is no domain gives null.
gsDOMAIN* DomainOf(void* owner) { return owner ? dynamic_cast<gsDOMAIN*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

// A missing argument, a null reference or a script object without a native side all answer false
// rather than leaving the result unset.
void NativeIsBelong(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    gsDOMAIN* domain = DomainOf(owner);
    bool belongs = false;
    if (domain) {
        if (const dsDATA* argument = iaArg(count, arguments, 0)) {
            const sslOBJ_REF object = dsDataToSslRef(*argument);
            if (object && object->native)
                belongs = domain->IsBelong(static_cast<iaIACTOR*>(object->native));
        }
    }
    if (result)
        result->AssignBool(belongs);
}

void NativeIsAnyoneInside(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    gsDOMAIN* domain = DomainOf(owner);
    if (result)
        result->AssignBool(domain && domain->IsAnyoneInside());
}

void NativeDomainMPSendEvent(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    if (gsDOMAIN* domain = DomainOf(owner)) {
        const dsSTRING name = iaArgString(count, arguments, 1);
        // The first two arguments are the client and the name, the rest are the event's own
        // parameters. With 5 arguments, 3 are passed on, starting at arguments + 2; with 2 or
        // fewer the pointer is null and the count 0.
        domain->MPSendEvent(iaArgInt(count, arguments, 0), name.CStr(), count > 2 ? arguments + 2 : nullptr,
                            count > 2 ? count - 2 : 0);
    }
}

// The rows are read by gsDOM_MEMBER value, so their order must match that enum. The two object
// events have bit 0 because they are never raised as pending bits; CallObjectEvent calls them
// through their member index.
struct DOM_BINDING {
    const char* signature;
    sslCB_FUNC_MEMBER callback;   // null: an event
    uint32_t bit;                 // the pending bit of an event raised by bit
};

// clang-format off
const DOM_BINDING kDomBindings[gsDOM_MEMBER_COUNT] = {
    {"IsBelong(ent : object) : bool",                          &NativeIsBelong,       0},
    {"IsAnyoneInside() : bool",                                &NativeIsAnyoneInside, 0},
    {"MPSendEvent(clientId : int, name : string, args : params)", &NativeDomainMPSendEvent, 0},
    {"OnEnter()",                                              nullptr,               gsDOM_EVENT_ON_ENTER},
    {"OnLeave()",                                              nullptr,               gsDOM_EVENT_ON_LEAVE},
    {"OnObjectEnter(user : object = null, idx : int = 0)",     nullptr,               0},
    {"OnObjectLeave(user : object = null, idx : int = 0)",     nullptr,               0},
};
// clang-format on

}   // namespace

// --- the multiplayer side -------------------------------------------------------------------

bool gsDOMAIN_NET::IsHost() const { return dsIsHost(); }

void gsDOMAIN_NET::Send(gsDOMAIN& domain, gsDOM_NET_MSG message)
{
    (void)domain;
    (void)message;
}

void gsDOMAIN_NET::BeginContext(const gsDOMAIN& domain, gsDOM_CONTEXT context)
{
    (void)domain;
    (void)context;
}

void gsDOMAIN_NET::EndContext() {}

int32_t gsDOMAIN_NET::GetNetId(const gsDOMAIN& domain) const
{
    (void)domain;
    return -1;
}

gsDOMAIN* gsDOMAIN_NET::FindByNetId(int32_t netId) const
{
    (void)netId;
    return nullptr;
}

void gsDOMAIN_NET::SendEvent(gsDOMAIN& domain, int32_t clientId, const char* name, const dsDATA* params, int count)
{
    (void)domain;
    (void)clientId;
    (void)name;
    (void)params;
    (void)count;
}

bool gsDOMAIN_NET::OnInit(gsDOMAIN& domain)
{
    (void)domain;
    return true;
}

void gsDOMAIN_NET::OnTerm(gsDOMAIN& domain) { (void)domain; }

void gsDOMAIN_NET::OnTermQueued(gsDOMAIN& domain) { (void)domain; }

// False sends gsDOMAIN::Terminate on to the actor's own termination; a side that returns true has
// to end the domain itself.
bool gsDOMAIN_NET::Terminate(gsDOMAIN& domain, float delay)
{
    (void)domain;
    (void)delay;
    return false;
}

gsDOMAIN_NET& gsGetDomainNet() { return *gNet; }

void gsSetDomainNet(gsDOMAIN_NET* net) { gNet = net ? net : &gBaseNet; }

gsDOMAIN_GRID_LINK* gsGetDomainGridLink() { return gGridLink; }

void gsSetDomainGridLink(gsDOMAIN_GRID_LINK* link) { gGridLink = link; }

// --- the description --------------------------------------------------------------------------

dsCLASS_MASK& gsDOMAIN_DESC::ClassMask()
{
    // A function-local static is built on the first call, so the mask is usable even while statics
    // of other source files are being initialised.
    static dsCLASS_MASK mask;
    return mask;
}

gsDOMAIN_DESC::gsDOMAIN_DESC()
{
    // -1 marks a member as unbound; CallObjectEvent skips the script call for such an index.
    std::fill(std::begin(m_domMembers), std::end(m_domMembers), -1);
    SetPriority(gsDOMAIN_PRIORITY);
}

void gsDOMAIN_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

void gsDOMAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    RegisterScriptMethods();
    // SetPriority keeps a priority the class section gave.
    SetPriority(gsDOMAIN_PRIORITY);

    psSECTION action;
    // A "DOM_ACTION" that is present but null counts as absent, and "DOMAIN" is tried instead. The
    // two are never merged: once "DOM_ACTION" is usable, keys in "DOMAIN" are not looked at.
    if (!section.ReadSection("DOM_ACTION", action) || action.IsNull()) {
        action = psSECTION();
        section.ReadSection("DOMAIN", action);
    }
    // A key that is present with value 0 clears the bit, so a derived class can switch off an
    // option it inherited. With options 0x5, "isActOnce" = 0 leaves 0x4.
    const auto option = [this](uint32_t bit, int value) { m_options = value ? (m_options | bit) : (m_options & ~bit); };
    int flag = 0;
    if (section.GetBool("isActOnce", flag))
        option(gsDOM_ACT_ONCE, flag);
    else if (!action.IsNull() && action.GetBool("isActOnce", flag))
        option(gsDOM_ACT_ONCE, flag);
    if (!action.IsNull() && action.GetBool("isActForEachPlayer", flag))
        option(gsDOM_ACT_FOR_EACH_PLAYER, flag);
    if (section.GetBool("isLeaveOnLock", flag))
        option(gsDOM_LEAVE_ON_LOCK, flag);
    if (!action.IsNull())
        action.GetFloat("height", m_height);
}

bool gsDOMAIN_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    // Guards against adding the same members to the class a second time, since DeclareFields also
    // comes through here.
    if (m_domBound)
        return true;
    m_domBound = 1;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    for (int i = 0; i < gsDOM_MEMBER_COUNT; ++i) {
        const DOM_BINDING& b = kDomBindings[i];
        int index = -1;
        const sslRESULT result = b.callback ? cls.AddCbFunc(b.signature, b.callback, "domain", &index)
                                            : cls.AddEvent(b.signature, b.bit, "domain", &index);
        if (!result.IsOk())
            return false;
        m_domMembers[i] = index;
    }
    return true;
}

// --- the domain -------------------------------------------------------------------------------

gsDOMAIN::gsDOMAIN() = default;

gsDOMAIN::~gsDOMAIN() { m_volume.Clear(); }

const gsDOMAIN_DESC* gsDOMAIN::GetDomainDesc() const { return dynamic_cast<const gsDOMAIN_DESC*>(GetClassDesc()); }

uint32_t gsDOMAIN::GetOptions() const
{
    const gsDOMAIN_DESC* desc = GetDomainDesc();
    return desc ? desc->GetOptions() : 0;
}

// Without a description the mode is iaSYNC_OTHER, which RaisesHere and the lock hooks treat as
// purely local.
int32_t gsDOMAIN::SyncMode() const
{
    const iactor* desc = GetClassDesc();
    return desc ? desc->GetSyncMode() : iaSYNC_OTHER;
}

// In the two local modes each machine raises for itself. In the remaining modes only the host
// does, so a client tracks occupancy without raising the event.
bool gsDOMAIN::RaisesHere() const
{
    const int32_t mode = SyncMode();
    return mode == iaSYNC_OTHER || mode == iaSYNC_LOCAL_PLAYER || gsGetDomainNet().IsHost();
}

void gsDOMAIN::RaiseEvents(uint32_t bits) { RaisePending(bits); }

int gsDOMAIN::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_TERM) {
        m_volume.Clear();
        m_extraVolumes.Clear();
        m_system = nullptr;
    } else if (id == iaMSG_LEVEL_STARTED) {
        BuildVolume();
        m3dOBJECT* node = m_volume.sourceObject;
        // A source node without an instance marks a static domain. The enrolment needs
        // sourceObject, which ReleaseStaticNode sets to null, so it has to come before the
        // release.
        if (node && !node->instance && gGridLink && UsesActivationGrid())
            gGridLink->AddDomain(this, m_system ? m_system->GetGridKind() : 0);
    }
    return iaIACTOR::DefaultMessage(id, data, sender);
}

void gsDOMAIN::PostMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // Only a domain flagged gsDOM_DROPPED removes itself here, and only while it is bucketed and
    // not yet dead, which keeps it from being removed twice.
    if (id == iaMSG_TERM && (m_state & gsDOM_DROPPED) && (GetFlags() & iaFLAG_BUCKETED) && !(GetFlags() & iaFLAG_DEAD))
        iaMANAGER::Get().RemoveObject(this, sender);
    else if (id == iaMSG_LEVEL_STARTED)
        ReleaseStaticNode();
    iaIACTOR::PostMessage(id, data, sender);
}

void gsDOMAIN::OnTermQueued(iaOBJECT* sender)
{
    iaIACTOR::OnTermQueued(sender);
    gsGetDomainNet().OnTermQueued(*this);
}

void gsDOMAIN::Terminate(float delay)
{
    if (!gsGetDomainNet().Terminate(*this, delay))
        iaIACTOR::Terminate(delay);
}

void gsDOMAIN::BuildVolume()
{
    const gsDOMAIN_DESC* desc = GetDomainDesc();
    // The default height has to be set before Build, which makes the footprint. A height of 1e-6
    // or less counts as not given and leaves the volume's own default.
    if (desc && desc->GetHeight() > 1e-6f)
        m_volume.defaultHeight = desc->GetHeight();
    if (m_volume.Build())
        OnVolumeBuilt();
}

bool gsDOMAIN::Init(intptr_t data)
{
    // The network side is asked first, so a refused domain builds no volume and never reaches the
    // actor's start.
    if (!gsGetDomainNet().OnInit(*this))
        return false;
    // A domain made while a level runs (an entity's, started mid-level)
    // sees no level start: without its footprint it would hold every point.
    if (apTestState(APP_LEVEL_RUNNING) && m_volume.sourceObject)
        BuildVolume();
    return iaIACTOR::Init(data);
}

void gsDOMAIN::Term()
{
    gsGetDomainNet().OnTerm(*this);
    iaIACTOR::Term();
}

void gsDOMAIN::BeginUpdateScripts() { gsGetDomainNet().BeginContext(*this, gsDOM_CONTEXT_FROM_SYNC_MODE); }

void gsDOMAIN::EndUpdateScripts() { gsGetDomainNet().EndContext(); }

void gsDOMAIN::SetDormant(bool dormant)
{
    if (dormant) {
        SetFlags(iaFLAG_NO_UPDATE);
    } else {
        ClearFlags(iaFLAG_NO_UPDATE);
        WakeUpdate();
    }
}

// The position of the game-info property wins; the instance's position is used only when there is
// no such property or it gives none. An entity without an instance is outside in either case.
bool gsDOMAIN::IsBelong(iaIACTOR* object)
{
    entENTITY* entity = object ? dynamic_cast<entENTITY*>(object) : nullptr;
    if (!entity || !entity->GetInstance())
        return false;
    m3dV point = {0.0f, 0.0f, 0.0f};
    const propGAME_INFO_IFACE* info = propGetGameInfo(entity);
    if (!info || !info->GetPosition(point, nullptr))
        entity->GetInstance()->GetPos(point);
    return m_volume.ContainsPoint(point, nullptr);
}

void gsDOMAIN::MPSendEvent(int32_t clientId, const char* name, const dsDATA* params, int count)
{
    gsGetDomainNet().SendEvent(*this, clientId, name, params, count);
}

bool gsDOMAIN::IsCandidateInside(int32_t index) const
{
    return std::binary_search(m_inside.begin(), m_inside.end(), index);
}

void gsDOMAIN::InsertInside(int32_t index)
{
    // The search finds the first entry not below the index, which keeps the list sorted for the
    // binary searches. In {2, 5, 9}, 7 lands at position 2 and gives {2, 5, 7, 9}; inserting 5
    // changes nothing.
    int32_t* at = std::lower_bound(m_inside.begin(), m_inside.end(), index);
    if (at == m_inside.end() || *at != index)
        m_inside.Insert(static_cast<int32_t>(at - m_inside.begin()), index);
}

void gsDOMAIN::RemoveInside(int32_t index)
{
    int32_t* at = std::lower_bound(m_inside.begin(), m_inside.end(), index);
    if (at != m_inside.end() && *at == index)
        m_inside.Erase(static_cast<int32_t>(at - m_inside.begin()));
}

void gsDOMAIN::UpdateVolumes()
{
    m_volume.Rebuild();
    for (cdtDOMAIN_VOLUME* volume : m_extraVolumes)
        if (volume)
            volume->Rebuild();
}

void gsDOMAIN::Update()
{
    // A locked domain skips the whole update: no candidate is tested, the volumes do not follow
    // their instances and the actor's own update does not run. The inside list stays as it was.
    if (GetLockCount() > 0)
        return;
    if (m_system) {
        // The count is asked again after every candidate: a candidate's
        // events may change it.
        for (int32_t i = 0; i < m_system->GetCandidateCount(); ++i) {
            m3dV point = {0.0f, 0.0f, 0.0f};
            m3dV up = {0.0f, 0.0f, 0.0f};
            if (!m_system->GetCandidate(i, point, up, this))
                continue;   // it keeps its membership
            // An up vector shorter than 1e-6 counts as none and skips the tilt test, which is why
            // up starts at zero. Otherwise the tilt may reach about 18 degrees: 10 degrees (cosine
            // 0.985) passes, 30 degrees (0.866) does not.
            const bool upOk = up.LengthSq() < 1e-12f || m3dV::CosAngle(m_volume.normal, up) >= kUpCosine;
            if (upOk && m_volume.ContainsPoint(point, nullptr))
                OnCandidateInside(i);
            else
                OnCandidateOutside(i);
        }
    }
    // The volumes move after the tests, so the candidates above were measured against the
    // footprint left by the previous rebuild.
    UpdateVolumes();
    iaIACTOR::Update();
}

void gsDOMAIN::OnCandidateInside(int32_t index)
{
    // Reported on each update in which the candidate is inside, not just on arrival, so this
    // stands before the early return.
    if (m_system)
        m_system->MarkInside(this, index);
    if (IsCandidateInside(index))
        return;
    const bool forEach = (GetOptions() & gsDOM_ACT_FOR_EACH_PLAYER) != 0;
    // Has to be decided before ObjectEnter adds the index, because an empty list is what marks the
    // first arrival. If candidates 0 and 3 arrive in turn, 0 causes Enter and 3 does not, unless
    // isActForEachPlayer is set. The lock count is read again because object events run script in
    // the middle of the update's loop.
    if ((forEach || m_inside.IsEmpty()) && !(ActOnce() && (m_state & gsDOM_ENTERED_ONCE)) && GetLockCount() <= 0)
        Enter();
    ObjectEnter(index);
}

void gsDOMAIN::OnCandidateOutside(int32_t index)
{
    if (!IsCandidateInside(index))
        return;
    const bool forEach = (GetOptions() & gsDOM_ACT_FOR_EACH_PLAYER) != 0;
    // The leaving candidate is still listed here, so a count of 1 means it is the last one.
    // ObjectLeave takes it out afterwards; the other order would break this test.
    if ((forEach || m_inside.Count() == 1) && !(ActOnce() && (m_state & gsDOM_LEFT_ONCE)) && GetLockCount() <= 0)
        Leave();
    ObjectLeave(index);
}

// The state bits change on whichever machine runs this, but the script event needs RaisesHere, and
// the message goes out only in iaSYNC_SYNC mode, where RaisesHere has already limited it to the
// host.
void gsDOMAIN::Enter()
{
    m_state |= gsDOM_OCCUPIED;
    if (RaisesHere()) {
        RaisePending(gsDOM_EVENT_ON_ENTER);
        if (SyncMode() == iaSYNC_SYNC)
            gsGetDomainNet().Send(*this, gsDOM_NET_ON_ENTER);
    }
    if (ActOnce())
        m_state |= gsDOM_ENTERED_ONCE;
}

void gsDOMAIN::Leave()
{
    m_state &= ~gsDOM_OCCUPIED;
    if (RaisesHere()) {
        RaisePending(gsDOM_EVENT_ON_LEAVE);
        if (SyncMode() == iaSYNC_SYNC)
            gsGetDomainNet().Send(*this, gsDOM_NET_ON_LEAVE);
    }
    if (ActOnce())
        m_state |= gsDOM_LEFT_ONCE;
}

void gsDOMAIN::CallObjectEvent(gsDOM_MEMBER member, int32_t index)
{
    const gsDOMAIN_DESC* desc = GetDomainDesc();
    const int memberIndex = desc ? desc->GetDomMemberIndex(member) : -1;
    gsDOMAIN_NET& net = gsGetDomainNet();
    // The context is opened and closed even when there is no handler to call, so the Begin and End
    // calls stay paired on every path.
    net.BeginContext(*this, gsDOM_CONTEXT_LOCAL);
    if (memberIndex >= 0 && GetSslObj()) {
        iaIACTOR* user = m_system ? m_system->GetCandidateObject(index) : nullptr;
        dsDATA arguments[2];
        dsDataFromObjectRef(arguments[0], user ? user->GetSslObj() : sslOBJ_REF());
        arguments[1] = dsMakeIntData(index);
        GetSslObj().HandleEvent(memberIndex, 2, arguments);
    }
    net.EndContext();
}

void gsDOMAIN::ObjectEnter(int32_t index)
{
    // The index is listed before the script runs, so a handler already finds the candidate inside.
    // With isActOnce later arrivals are still listed, just without an event.
    InsertInside(index);
    if (ActOnce() && (m_state & gsDOM_OBJECT_ENTER_ACTED))
        return;
    CallObjectEvent(gsDOM_MEMBER_ON_OBJECT_ENTER, index);
    m_state |= gsDOM_OBJECT_ENTER_ACTED;
}

void gsDOMAIN::ObjectLeave(int32_t index)
{
    if (!(ActOnce() && (m_state & gsDOM_OBJECT_LEAVE_ACTED))) {
        CallObjectEvent(gsDOM_MEMBER_ON_OBJECT_LEAVE, index);
        m_state |= gsDOM_OBJECT_LEAVE_ACTED;
    }
    // Removed after the event, so the handler still finds the candidate in the list, and removed
    // even when isActOnce suppresses the event.
    RemoveInside(index);
}

// The two local modes apply the lock on the spot. In other modes a client does nothing here, and
// the host applies it and, in iaSYNC_SYNC mode with a level loaded, sends it on.
void gsDOMAIN::OnLockedHook()
{
    const int32_t mode = SyncMode();
    if (mode == iaSYNC_OTHER || mode == iaSYNC_LOCAL_PLAYER) {
        ApplyLock();
        return;
    }
    if (!gsGetDomainNet().IsHost())
        return;
    ApplyLock();
    if (mode == iaSYNC_SYNC && gsIsLevelLoaded())
        gsGetDomainNet().Send(*this, gsDOM_NET_LOCK);
}

void gsDOMAIN::OnUnlockedHook()
{
    const int32_t mode = SyncMode();
    if (mode == iaSYNC_OTHER || mode == iaSYNC_LOCAL_PLAYER) {
        ApplyUnlock();
        return;
    }
    if (!gsGetDomainNet().IsHost())
        return;
    ApplyUnlock();
    if (mode == iaSYNC_SYNC)
        gsGetDomainNet().Send(*this, gsDOM_NET_UNLOCK);
}

void gsDOMAIN::ApplyLock()
{
    // Without isLeaveOnLock the list and gsDOM_OCCUPIED survive the lock, and ApplyUnlock later
    // picks them up.
    if (!(GetOptions() & gsDOM_LEAVE_ON_LOCK) || !(m_state & gsDOM_OCCUPIED))
        return;
    if (!(ActOnce() && (m_state & gsDOM_LEFT_ONCE)) && GetLockCount() <= 0)
        Leave();
    // Each leave takes its index out of the list.
    while (!m_inside.IsEmpty()) {
        const int32_t index = m_inside[0];
        ObjectLeave(index);
        // ObjectLeave is virtual; removing the index here as well makes the loop end even if an
        // override leaves it in the list.
        RemoveInside(index);
    }
}

void gsDOMAIN::ApplyUnlock()
{
    // Still occupied means nobody was made to leave at the lock, so the arrival is played again
    // for the domain and for each listed candidate. InsertInside ignores an index that is already
    // there, so no duplicates arise.
    if (m_state & gsDOM_OCCUPIED) {
        if (!(ActOnce() && (m_state & gsDOM_ENTERED_ONCE)) && GetLockCount() <= 0)
            Enter();
        // The loop walks a separate vector because ObjectEnter calls script and works on m_inside,
        // which could change under the iteration.
        const dsVECTOR<int32_t> inside = m_inside;
        for (int32_t index : inside)
            ObjectEnter(index);
    } else if (m_state & gsDOM_ENTERED_ONCE) {
        // Enter sets gsDOM_ENTERED_ONCE only with isActOnce, so this branch serves such a domain
        // once it is no longer occupied.
        if (!(ActOnce() && (m_state & gsDOM_LEFT_ONCE)) && GetLockCount() <= 0)
            Leave();
        while (!m_inside.IsEmpty()) {
            const int32_t index = m_inside[0];
            ObjectLeave(index);
            RemoveInside(index);
        }
    }
}

void gsDOMAIN::ReleaseStaticNode()
{
    m3dOBJECT* node = m_volume.sourceObject;
    // A node with an instance is left alone, since the volume goes on following it in
    // UpdateVolumes.
    if (!node || node->instance || KeepsStaticNode())
        return;
    m3dOBJECT::SetFlagsOn(node, kReleasedNodeFlag);
    // From here on Init and DefaultMessage no longer see a source node; work that needs it belongs
    // in OnVolumeBuilt, or the kind overrides KeepsStaticNode.
    m_volume.sourceObject = nullptr;
}
