/*
 * Keeps an entity's named units and passes each request, force or release to whichever policy
 * currently decides about them. Script calls find the manager and the unit's index, and the
 * manager fetches its policy through GetSessionPolicy, which is also where a local manager moves
 * to the network once a session allows it. World notices and session messages take the same path,
 * so any of them can trigger that move. The units belong to the manager, not to the policy, and so
 * outlive the change. Decisions come back through the OnUnit methods, which raise script events.
 */
#include "engine/mpactor/prop_ownership_mng.h"

#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_obj_ref.h"

// --- the units ------------------------------------------------------------------------------------

dsSTRID OwnershipStateName(int32_t state)
{
    // The position in the table is the enum value, so a new state needs its name at the matching
    // place and a wider range test below. State 4 gives "OS_GRANTED"; -1 or 6 gives "OS_UNDEF".
    static const dsSTRID names[] = {dsSTRID("OS_UNDEF"),    dsSTRID("OS_AVAILABLE"), dsSTRID("OS_PENDING"),
                                    dsSTRID("OS_OCCUPIED"), dsSTRID("OS_GRANTED"),   dsSTRID("PENDING_RELEASE")};
    return state >= OS_AVAILABLE && state <= PENDING_RELEASE ? names[state] : names[OS_UNDEF];
}

// New units go to the end and existing ones keep their place, so an index stays valid once given
// out. Adding A, B, A to an empty list answers 0, 1, 0 and leaves two units.
int32_t mpOWNERSHIP_UNITS::FindOrAdd(dsSTRID name)
{
    if (!name.IsValid())
        return -1;
    const int32_t found = Find(name);
    if (found >= 0)
        return found;
    m_units.Push(UNIT{name, OS_AVAILABLE, -1, 0});
    return m_units.Count() - 1;
}

int32_t mpOWNERSHIP_UNITS::Find(dsSTRID name) const
{
    for (int32_t i = 0; i < m_units.Count(); ++i)
        if (m_units[i].name == name)
            return i;
    return -1;
}

mpOWNERSHIP_STATE mpOWNERSHIP_UNITS::GetState(int32_t index) const
{
    const UNIT* unit = GetUnit(index);
    return unit ? mpOWNERSHIP_STATE(unit->state) : OS_UNDEF;
}

void mpOWNERSHIP_UNITS::SetState(int32_t index, mpOWNERSHIP_STATE state)
{
    // Only the state changes; owner and opId keep their values, so a caller that needs them to
    // agree has to set them itself.
    if (UNIT* unit = GetUnit(index))
        unit->state = state;
}

void mpOWNERSHIP_UNITS::Dump(dsSTRING& out) const
{
    for (const UNIT& unit : m_units) {
        char line[256];
        std::snprintf(line, sizeof line, "Unit: %s; State: %s; Owner: %d; OpId: %d\n",
                      unit.name.IsValid() ? unit.name.GetStr() : "", OwnershipStateName(unit.state).GetStr(),
                      int(unit.owner), int(unit.opId));
        out += line;
    }
}

// --- the description ------------------------------------------------------------------------------

dsCLASS_MASK propOWNERSHIP_MNG_DESC::s_classMask;

const dsCLASS_MASK& propOWNERSHIP_MNG_DESC::GetClassMask() const { return s_classMask; }

void propOWNERSHIP_MNG_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propNATIVES_DESC<propSYNCABLE_DESC>::ReadParams(section, context);
    if (section.IsNull())
        return;
    psARRAY names;
    if (!section.ReadArray("listOwnershipUnits", names))
        return;
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRING name = names.GetString(i, dsSTRING());
        // Empty entries are skipped and take no index: "a", "", "b" become units 0 and 1 in a
        // fresh manager. Repeated names stay in this list and fall together later in FindOrAdd.
        if (!name.IsEmpty())
            m_unitNames.Push(dsSTRID(name.CStr()));
    }
}

// --- the manager ----------------------------------------------------------------------------------

propOWNERSHIP_MNG::propOWNERSHIP_MNG() = default;

propOWNERSHIP_MNG::~propOWNERSHIP_MNG() = default;

bool propOWNERSHIP_MNG::Init() { return InitOwnership(true); }

bool propOWNERSHIP_MNG::InitOwnership(bool requireIdentity)
{
    if (!propSYNCABLE::Init())
        return false;
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (!entity && requireIdentity)
        return false;
    // The variable's index is looked up once and kept.
    static const dsVAR_INDEX isMp("IsMP", false);
    // A negative index means the variable is not there, so GetVar is not asked and only the
    // running session counts.
    const int32_t mpIndex = isMp.Get();
    const bool multiplayer =
        entity && ((mpIndex >= 0 && dsEVENT_MGR::GetVar(mpIndex).AsBool()) || mpENTITY_MAP::Get().IsSessionRunning());
    SetPolicy(multiplayer ? NetworkPolicyKind() : propOWNERSHIP_POLICY_KIND::LOCAL);
    // Has to follow SetPolicy, which clears this flag. Without an entity the flag stays false, and
    // the manager remains local even when a session starts later.
    m_awaitingSession = !multiplayer && entity != nullptr;
    if (m_policy->GetKind() == propOWNERSHIP_POLICY_KIND::MANAGED)
        propInstallOwnershipEvents();
    if (const auto* desc = dynamic_cast<const propOWNERSHIP_MNG_DESC*>(GetDesc()))
        for (const dsSTRID name : desc->GetUnitNames())
            m_units.FindOrAdd(name);
    return true;
}

propOWNERSHIP_POLICY_KIND propOWNERSHIP_MNG::NetworkPolicyKind() const
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    // An owner without a syncable entity falls to ARBITRATED here; both callers have dealt with
    // that case before they use the answer.
    return entity && entity->IsMPManaged() ? propOWNERSHIP_POLICY_KIND::MANAGED : propOWNERSHIP_POLICY_KIND::ARBITRATED;
}

propOWNERSHIP_POLICY* propOWNERSHIP_MNG::GetSessionPolicy()
{
    // Requests held back at the move go out at the first call or message
    // once the sync ended, also where the end of the sync was not heard.
    if (!m_heldRequests.empty())
        AskHeldRequests();
    // The session test first: in single play every call passes here.
    if (!m_awaitingSession || !m_policy || !mpENTITY_MAP::Get().IsSessionRunning())
        return m_policy.get();
    // Until the owner has a network id, messages could not name it, so the local policy goes on
    // answering and the next call tries again.
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    if (!entity || entity->GetUniqueId() == mpENTITY_ID_NONE)
        return m_policy.get();
    // Another machine waits for its own world join, after which the
    // owner's host has told it the holders and executes what it issues
    // after that.
    if (!IsArbiterHere() && !m_worldJoined)
        return m_policy.get();
    // Destroys the local policy and clears m_awaitingSession, so the move happens once. A policy
    // pointer fetched before this call must not be used afterwards.
    SetPolicy(NetworkPolicyKind());
    if (m_policy->GetKind() == propOWNERSHIP_POLICY_KIND::MANAGED)
        propInstallOwnershipEvents();
    // What this machine took alone: kept on the owner's host, asked for
    // again elsewhere once the session's order runs here.
    for (int32_t i = 0; i < m_units.Count(); ++i)
        if (m_units.GetState(i) == OS_GRANTED && m_policy->ResumeSoloGrant(i))
            m_heldRequests.push_back(i);
    // Sends at once if the event domain is ready; otherwise the list stays as it is, and later
    // calls of this method try again.
    AskHeldRequests();
    return m_policy.get();
}

void propOWNERSHIP_MNG::AskHeldRequests()
{
    // The host's holders come before the end of this machine's sync, so
    // the requests go after them, into the shared order.
    mpMANAGED_EVENT_DOMAIN& domain = mpENTITY_MAP::Get().GetEventDomain();
    if (m_heldRequests.empty() || !m_policy ||
        (domain.GetState() != mpEVENT_DOMAIN::STATE_SYNCED && domain.GetState() != mpEVENT_DOMAIN::STATE_HOST))
        return;
    // The list is emptied before the first request goes out. If a request leads back into
    // GetSessionPolicy, it finds nothing held, so no unit is asked for twice and this loop's list
    // does not change under it.
    const std::vector<int32_t> held = std::move(m_heldRequests);
    m_heldRequests.clear();
    for (const int32_t index : held)
        m_policy->AskHeldRequest(index);
}

void propOWNERSHIP_MNG::OnManagedSyncEnd()
{
    propSYNCABLE::OnManagedSyncEnd();
    // Set before GetSessionPolicy, which would otherwise keep a machine that does not host the
    // owner on its local policy.
    m_worldJoined = true;
    // Taking the session's policy asks the requests held until now.
    GetSessionPolicy();
}

propOWNERSHIP_POLICY* propOWNERSHIP_MNG::GetMessagePolicy()
{
    // A message of the session's machines: this one takes part.
    m_worldJoined = true;
    return GetSessionPolicy();
}

void propOWNERSHIP_MNG::OnWorldJoined(uint64_t clientMask)
{
    propSYNCABLE::OnWorldJoined(clientMask);
    m_worldJoined = true;
    GetSessionPolicy();
}

void propOWNERSHIP_MNG::OnClientSynchronised(int32_t client)
{
    propSYNCABLE::OnClientSynchronised(client);
    propOWNERSHIP_POLICY* policy = GetSessionPolicy();
    // Only the owner's host answers, so the newcomer hears the holders from one machine. A local
    // policy has no session to tell.
    if (policy && policy->GetKind() != propOWNERSHIP_POLICY_KIND::LOCAL && IsArbiterHere())
        policy->SendUnitStatesTo(client);
}

void propOWNERSHIP_MNG::OnManagedClientLeft(int32_t client)
{
    propSYNCABLE::OnManagedClientLeft(client);
    OnClientLeft(client);
}

void propOWNERSHIP_MNG::OnClientLeft(int32_t client)
{
    if (propOWNERSHIP_POLICY* policy = GetSessionPolicy())
        policy->ClientLeft(client);
}

int32_t propOWNERSHIP_MNG::RequestUnit(int32_t index)
{
    propOWNERSHIP_POLICY* policy = GetSessionPolicy();
    // The index goes to the policy unchecked; script calls have already turned unknown names away.
    // OS_UNDEF here means that Init never chose a policy.
    return policy ? policy->Request(index) : OS_UNDEF;
}

int32_t propOWNERSHIP_MNG::ForceUnit(int32_t index)
{
    propOWNERSHIP_POLICY* policy = GetSessionPolicy();
    return policy ? policy->Force(index) : OS_UNDEF;
}

int32_t propOWNERSHIP_MNG::ReleaseUnit(int32_t index)
{
    propOWNERSHIP_POLICY* policy = GetSessionPolicy();
    return policy ? policy->Release(index) : OS_UNDEF;
}

void propOWNERSHIP_MNG::RaiseUnitEvent(const char* event, int32_t index) const
{
    // A handler may replace the script object: the call keeps its own
    // reference.
    const sslOBJ_REF object = GetSslObj();
    const mpOWNERSHIP_UNITS::UNIT* unit = m_units.GetUnit(index);
    // A property without a script object raises nothing, and neither does an index that names no
    // unit.
    if (!object || !unit)
        return;
    dsDATA argument;
    // The name is taken before the handler runs. The unit pointer leads into the manager's own
    // list, which a handler may extend, so it is not used after the event.
    argument.AssignString(dsSTRING(unit->name.IsValid() ? unit->name.GetStr() : ""));
    object.HandleEventByName(dsSTRID(event), 1, &argument);
}

void propOWNERSHIP_MNG::OnUnitGranted(int32_t index) { RaiseUnitEvent("OnOwnershipGranted", index); }

void propOWNERSHIP_MNG::OnUnitDenied(int32_t index) { RaiseUnitEvent("OnOwnershipDenied", index); }

void propOWNERSHIP_MNG::OnUnitRequested(int32_t index) { RaiseUnitEvent("OnOwnershipRequested", index); }

void propOWNERSHIP_MNG::OnUnitReleased(int32_t index) { RaiseUnitEvent("OnOwnershipReleased", index); }

// --- the script functions -------------------------------------------------------------------------

namespace {

template <bool OWNER_TREE>
propOWNERSHIP_MNG* OwnershipNativeTarget(const sslOBJ_REF& self)
{
    // The flag is handed on to propNativeTarget. Each native exists for both values, and
    // sslAddNative receives the pair.
    return propNativeTarget<propOWNERSHIP_MNG, OWNER_TREE>(self, propOWNERSHIP_MNG_DESC::s_classMask);
}

// The unit a call names: looked up by the exact name, never added; -1 for
// an unknown name (or a name never interned).
int32_t OwnershipNativeUnit(const propOWNERSHIP_MNG& manager, int count, const dsDATA* arguments)
{
    if (count < 1 || !arguments)
        return -1;
    const dsSTRING name = arguments[0].AsString();
    // Asks the string table without interning, so scripts that pass made-up names do not make it
    // grow.
    const dsSTRID id = dsSTRID_TABLE::Get().Find(name.CStr());
    return id.IsValid() ? manager.FindUnit(id) : -1;
}

// One body serves the three calls that change a unit, with the member function as a template
// argument. The answer starts as OS_UNDEF, so a missing manager, a missing argument or an unknown
// name gives 0 without calling the member.
template <bool E, int32_t (propOWNERSHIP_MNG::*F)(int32_t)>
void OwnershipNativeCall(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    propOWNERSHIP_MNG* manager = OwnershipNativeTarget<E>(self);
    int32_t answer = OS_UNDEF;
    if (manager) {
        const int32_t unit = OwnershipNativeUnit(*manager, count, arguments);
        if (unit >= 0)
            answer = (manager->*F)(unit);
    }
    if (result)
        result->AssignInt(answer);
}

template <bool E>
void OwnershipNativeState(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propOWNERSHIP_MNG* manager = OwnershipNativeTarget<E>(self);
    const int32_t unit = manager ? OwnershipNativeUnit(*manager, count, arguments) : -1;
    // Reads the stored state directly and does not go through GetSessionPolicy, so asking for a
    // state neither moves the manager to the network nor sends held requests.
    if (result)
        result->AssignInt(manager && unit >= 0 ? manager->GetUnitState(unit) : int32_t(OS_UNDEF));
}

// Expects a variable named list where it is used, and registers the true and false forms under one
// signature.
#define TVX_OWNERSHIP_CALL(member, signature)                                                                          \
    sslAddNative(list, &OwnershipNativeCall<true, &propOWNERSHIP_MNG::member>,                                         \
                 &OwnershipNativeCall<false, &propOWNERSHIP_MNG::member>, 0, signature)

void FillOwnershipNatives(sslNATIVE_LIST& list)
{
    TVX_OWNERSHIP_CALL(RequestUnit, "RequestOwnership(nameUnit : string) : int");
    TVX_OWNERSHIP_CALL(ForceUnit, "ForceOwnership(nameUnit : string) : int");
    sslAddNative(list, &OwnershipNativeState<true>, &OwnershipNativeState<false>, 0,
                 "GetOwnershipState(nameUnit : string) : int");
    TVX_OWNERSHIP_CALL(ReleaseUnit, "ReleaseOwnership(nameUnit : string) : int");
    // The four events have a signature but no function, since the manager raises them and scripts
    // handle them. Their names must match the strings given to RaiseUnitEvent.
    sslAddNative(list, nullptr, nullptr, 0, "OnOwnershipGranted(nameUnit : string)");
    sslAddNative(list, nullptr, nullptr, 0, "OnOwnershipDenied(nameUnit : string)");
    sslAddNative(list, nullptr, nullptr, 0, "OnOwnershipRequested(nameUnit : string)");
    sslAddNative(list, nullptr, nullptr, 0, "OnOwnershipReleased(nameUnit : string)");
}

#undef TVX_OWNERSHIP_CALL

// constinit makes the list ready before any dynamic initialiser runs. FillOwnershipNatives is only
// stored at that point, since it cannot run in a constant initialisation.
constinit sslNATIVE_LIST gOwnershipNatives{&FillOwnershipNatives};

}   // namespace

sslNATIVE_LIST& propOWNERSHIP_MNG_DESC::Natives() const { return gOwnershipNatives; }

bool propRegisterOwnershipMng()
{
    // Comes before the early returns, so the sync interface is built even without a property
    // registry.
    propOwnershipMngInterface();
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // A repeated registration ends here with success and leaves the existing class alone.
    if (brand->FindDesc("prop_ownership_mng"))
        return true;
    // The parent has to be known first, because the class is registered below under its name and
    // with its kind mask.
    if (!brand->FindDesc("prop_syncable"))
        propRegisterSyncable();
    return RegisterKindClass<propOWNERSHIP_MNG_DESC, propOWNERSHIP_MNG>("prop_ownership_mng", "prop_syncable", brand,
                                                                        propOWNERSHIP_MNG_DESC::s_classMask,
                                                                        &propGetKindMask(propKIND_SYNCABLE)) != nullptr;
}
