/*
 * Gives scripts a set of global functions that act on the two co-op players, and decides for each
 * call which player runs it here and what is sent to the other machine. Registration binds one
 * native per table row to the global object's class; the native carries its row number and follows
 * the row's rule. The rules read the co-op flags and "SyncContext" from the event manager on each
 * call, since both may change between calls. Where a rule tests for them, the contexts "sync" and
 * "local" keep a call from being sent on again.
 */
#include "game/coop/dro_ssl_helpers.h"

#include <array>
#include <utility>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_script.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "engine/wpn/wpn_list.h"
#include "game/coop/dro_ssl_helpers_mp.h"

namespace {

// --- the co-op state -------------------------------------------------------------------

// A variable's id, looked up once and again only when the event manager
// no longer knows it under that name (a manager made anew).
int32_t SslHelpersVar(int32_t& cached, const char* name, bool changeEvent)
{
    if (!dsEVENT_MGR::IsCreated())
        return -1;
    // The range is tested before the name is asked for, so an id left from a larger table is not
    // looked up. `cached` is the caller's static and is renewed in place.
    if (cached < 0 || cached >= dsEVENT_MGR::GetVarCount() || dsEVENT_MGR::GetVarName(cached) != dsSTRID(name))
        cached = dsEVENT_MGR::RegisterVarByText(name, changeEvent);
    return cached;
}

// The reader of the state and SSL_HELPERS_LOCAL_CONTEXT both come through here, so they share one
// id and register the variable in the same way.
int32_t SslHelpersSyncContextVar()
{
    static int32_t var = -1;
    return SslHelpersVar(var, "SyncContext", true);
}

// `out` keeps the caller's value when the variable is unknown or empty, which lets
// droReadCoopState fall back on the defaults of its struct.
void SslHelpersReadBool(int32_t var, bool& out)
{
    if (var < 0)
        return;
    dsDATA value;
    if (dsEVENT_MGR::GetVarCopy(var, value) && !value.IsEmpty())
        value.GetBool(out, 1);
}

// A context that was never set matches no name. Rules that exclude "sync" and "local" therefore
// still forward without a context, while those that ask for "host" do not.
bool SslHelpersIs(dsSTRID context, const char* name) { return context.IsValid() && context == dsSTRID(name); }

// --- calls on players ------------------------------------------------------------------

// The script object of a player entity (null: none).
sslOBJ_REF SslHelpersScriptObject(const iaIACTOR* player)
{
    if (!player)
        return sslOBJ_REF();
    // The player list's own script object comes first; the entity's is used when the player is not
    // in the list or its record has none.
    const int32_t slot = gsGetPlayerList().IndexOfEntity(player);
    const gsPLAYER* record = slot >= 0 ? gsGetPlayerList().GetPlayer(slot) : nullptr;
    if (record && !record->scriptObject.IsNull())
        return record->scriptObject;
    return player->GetSslObj();
}

// Calls the method on the object with copies of the values; nothing for a
// null object (a missing method is the script system's to report).
void SslHelpersCallOn(const sslOBJ_REF& object, dsSTRID method, const dsDATA* arguments, int count)
{
    if (object.IsNull())
        return;
    // The copies give the call writable values while the caller's stay as they were, so the same
    // arguments can serve the second player and the event afterwards. The method's result is
    // dropped.
    dsVECTOR<dsDATA> values;
    for (int i = 0; i < count; ++i)
        values.Push(arguments[i]);
    dsDATA result;
    object.CallFuncByName(method, values.Data(), values.Count(), &result);
}

void SslHelpersCallPlayer(const iaIACTOR* player, dsSTRID method, const dsDATA* arguments, int count)
{
    SslHelpersCallOn(SslHelpersScriptObject(player), method, arguments, count);
}

// A shared vector holding copies of the values, in order.
dsREF_VECTOR::REF SslHelpersArguments(const dsDATA* arguments, int count)
{
    // The list is shared by reference count, so it can outlive this call and the caller's argument
    // array.
    dsREF_VECTOR::REF list = dsREF_VECTOR::REF::Create();
    for (int i = 0; i < count; ++i)
        list->Append(arguments[i]);
    return list;
}

// The synchronised script event through the player's syncable entity;
// nothing for a player without one.
void SslHelpersIssue(iaIACTOR* player, int32_t target, dsSTRID method, const dsDATA* arguments, int count)
{
    if (propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(player))
        syncable->IssueScriptEvent(target, method.GetStr(), SslHelpersArguments(arguments, count));
}

// While it lives, "SyncContext" is "local"; the earlier value (or none)
// comes back after.
class SSL_HELPERS_LOCAL_CONTEXT {
public:
    SSL_HELPERS_LOCAL_CONTEXT() : m_var(SslHelpersSyncContextVar())
    {
        if (m_var < 0)
            return;
        // An empty value counts as none: the destructor then clears the slot and does not write an
        // empty value back.
        m_had = dsEVENT_MGR::GetVarCopy(m_var, m_previous) && !m_previous.IsEmpty();
        dsDATA local;
        local.AssignStrId(dsSTRID("local"));
        dsEVENT_MGR::SetVar(m_var, local);
    }
    // Objects of this class must end in the reverse order of their making, as scopes do, so that
    // each puts back the value it found.
    ~SSL_HELPERS_LOCAL_CONTEXT()
    {
        if (m_var < 0)
            return;
        if (m_had)
            dsEVENT_MGR::SetVar(m_var, m_previous);
        else
            dsEVENT_MGR::ClearVarSlot(m_var);
    }
    // A copy would put the earlier value back twice, the second time perhaps over a newer one.
    SSL_HELPERS_LOCAL_CONTEXT(const SSL_HELPERS_LOCAL_CONTEXT&) = delete;
    SSL_HELPERS_LOCAL_CONTEXT& operator=(const SSL_HELPERS_LOCAL_CONTEXT&) = delete;

private:
    // Below 0 without an event manager; both ends then do nothing.
    int32_t m_var;
    dsDATA m_previous;
    bool m_had = false;
};

// --- the three forwarding rules ---------------------------------------------------------

void SslHelpersByName(dsSTRID method, const dsDATA* arguments, int count)
{
    // The state is read before any script runs, so a method that changes "SyncContext" does not
    // alter the decision below.
    const droCOOP_STATE state = droReadCoopState();
    iaIACTOR* first = droGetPlayer(0);
    // Without player 0 the call ends here, and player 1 is not reached either.
    if (!first)
        return;
    iaIACTOR* second = droGetPlayer(1);
    SslHelpersCallPlayer(first, method, arguments, count);
    if (state.isSplitScreen && second)
        SslHelpersCallPlayer(second, method, arguments, count);
    // A host may forward, and a client only while "SyncFromClient" is set. The two excluded
    // contexts mark calls that must stay on this machine; forwarding those could send them back
    // and forth.
    const bool forward = state.isCoop && !state.isSplitScreen && (state.isHost || state.syncFromClient) &&
                         !SslHelpersIs(state.syncContext, "sync") && !SslHelpersIs(state.syncContext, "local");
    if (forward && second)
        SslHelpersIssue(second, propSCRIPT_EVENT_OTHERS, method, arguments, count);
}

// `userArg` is the position of the `user` argument.
void SslHelpersHint(dsSTRID method, int userArg, const dsDATA* arguments, int count)
{
    // A call that leaves the optional argument out has a smaller count and is treated like one
    // with a null user.
    const sslOBJ_REF user = userArg < count ? dsDataToSslRef(arguments[userArg]) : sslOBJ_REF();
    auto* userActor = user.IsNull() ? nullptr : static_cast<iaIACTOR*>(user.GetNative());
    if (!userActor) {
        SslHelpersByName(method, arguments, count);
        return;
    }
    iaIACTOR* first = droGetPlayer(0);
    if (first && userActor == first) {
        // The player of this machine: the call stays here and is not forwarded.
        SslHelpersCallOn(user, method, arguments, count);
        return;
    }
    // Another user: only the host of an online game speaks for it; what the
    // other modes should do with it is open, so they do nothing.
    const droCOOP_STATE state = droReadCoopState();
    if (state.isCoop && !state.isSplitScreen && state.isHost && SslHelpersIs(state.syncContext, "host"))
        SslHelpersIssue(userActor, propSCRIPT_EVENT_OTHERS, method, arguments, count);
}

// Finds the player who plays the named character and calls the method on that one only. Online,
// the host also sends it to the other machines.
void SslHelpersPerCharacter(dsSTRID method, bool isRuk, bool isWlnJump, const dsDATA* arguments, int count)
{
    const droCOOP_STATE state = droReadCoopState();
    // Outside co-op the second character is no player but the script object named "MATE". The
    // WlnJump function is exempt and goes on to the player lookup.
    if (isRuk && !isWlnJump && !state.isCoop) {
        if (sslSystem* system = sslGetSystem())
            SslHelpersCallOn(system->FindObject("MATE"), method, arguments, count);
        return;
    }
    // The main character is Kalvo. With "IsMainChar" set, Kalvo gives false == true, so player 0,
    // and Ruk gives player 1; with it clear the two swap.
    iaIACTOR* target = droGetPlayer(isRuk == state.isMainChar ? 1 : 0);
    if (!target)
        return;
    // Stricter than the by-name rule: a client does not forward here, even with "SyncFromClient"
    // set.
    const bool forward = state.isCoop && !state.isSplitScreen && state.isHost &&
                         !SslHelpersIs(state.syncContext, "sync") && !SslHelpersIs(state.syncContext, "local");
    const sslOBJ_REF object = SslHelpersScriptObject(target);
    if (!object.IsNull()) {
        if (forward) {
            // While the method runs, the context reads "local", so helper functions it calls do
            // not forward in their turn; the event below already covers the other machines. The
            // scope ends before that event is issued, which then goes out under the earlier
            // context.
            SSL_HELPERS_LOCAL_CONTEXT local;
            SslHelpersCallOn(object, method, arguments, count);
        } else {
            SslHelpersCallOn(object, method, arguments, count);
        }
    }
    // Sent even when the player has no script object on this machine.
    if (forward)
        SslHelpersIssue(target, propSCRIPT_EVENT_OTHERS, method, arguments, count);
}

// --- the nine functions with their own rules ---------------------------------------------

// "IsCoop", "IsHost", not split screen, "SyncContext" "host".
bool SslHelpersHostCondition(const droCOOP_STATE& state)
{
    return state.isCoop && !state.isSplitScreen && state.isHost && SslHelpersIs(state.syncContext, "host");
}

// This reader and the two below treat an index past the count as an argument left out: the text is
// then empty, and the others give `def`.
dsSTRING SslHelpersArgText(const dsDATA* arguments, int count, int i)
{
    dsSTRING out;
    if (i < count)
        arguments[i].GetString(out, dsCONV_EXPLICIT);
    return out;
}

bool SslHelpersArgBool(const dsDATA* arguments, int count, int i, bool def)
{
    bool out = def;
    if (i < count)
        arguments[i].GetBool(out, dsCONV_EXPLICIT);
    return out;
}

float SslHelpersArgFloat(const dsDATA* arguments, int count, int i, float def)
{
    float out = def;
    if (i < count)
        arguments[i].GetFloat(out, dsCONV_EXPLICIT);
    return out;
}

// Player 0 is equipped here. Player 1 is equipped here in split screen or by message from the
// host; the host condition excludes split screen, so not by both.
void SslHelpersSetupWeapons(const dsDATA* arguments, int count)
{
    const droCOOP_STATE state = droReadCoopState();
    WPN_LIST_DATA data;
    data.slot1 = SslHelpersArgText(arguments, count, 0);
    data.slot2 = SslHelpersArgText(arguments, count, 1);
    data.slot3 = SslHelpersArgText(arguments, count, 2);
    // The default repeats the one in the script signature, for calls that arrive with fewer
    // values.
    data.isGiveGrenade = SslHelpersArgBool(arguments, count, 3, true);
    droPlrSetupWeapons(droGetPlayer(0), data.slot1, data.slot2, data.slot3, data.isGiveGrenade);
    if (state.isSplitScreen)
        droPlrSetupWeapons(droGetPlayer(1), data.slot1, data.slot2, data.slot3, data.isGiveGrenade);
    if (SslHelpersHostCondition(state))
        droSendWpnListData(data);
}

void SslHelpersShowHide(bool show)
{
    const droCOOP_STATE state = droReadCoopState();
    if (show)
        droPlrsShowAll();
    else
        droPlrsHideAll();
    // Does not look at "SyncContext", unlike the host condition: any call on an online host is
    // passed on.
    if (state.isHost && state.isCoop && !state.isSplitScreen)
        droSendShowHide(show ? droMP_SHOW_PLAYERS : droMP_HIDE_PLAYERS);
}

// Mine and the other of a (Kalvo, Ruk) pair.
std::pair<dsSTRING, dsSTRING> SslHelpersMineOther(const droCOOP_STATE& state, const dsDATA* arguments, int count)
{
    dsSTRING kalvo = SslHelpersArgText(arguments, count, 0);
    dsSTRING ruk = SslHelpersArgText(arguments, count, 1);
    return state.isMainChar ? std::make_pair(kalvo, ruk) : std::make_pair(ruk, kalvo);
}

// "TurnOffFalling" and then "Transport" with the placement, as events to
// every machine.
void SslHelpersTransportEvents(iaIACTOR* player, const dsSTRING& placement)
{
    // Falling is turned off first, as in droPlrTransportTo, so the move is not requested while the
    // fall is still on.
    SslHelpersIssue(player, propSCRIPT_EVENT_ALL, dsSTRID("TurnOffFalling"), nullptr, 0);
    const dsDATA name = dsDATA::FromString(placement);
    SslHelpersIssue(player, propSCRIPT_EVENT_ALL, dsSTRID("Transport"), &name, 1);
}

void SslHelpersTransport(const dsDATA* arguments, int count)
{
    const droCOOP_STATE state = droReadCoopState();
    const auto [mine, other] = SslHelpersMineOther(state, arguments, count);
    // An empty placement leaves that player where it is; the two are judged separately.
    if (iaIACTOR* first = droGetPlayer(0); first && !mine.IsEmpty())
        SslHelpersTransportEvents(first, mine);
    iaIACTOR* second = droGetPlayer(1);
    // In split screen both players live on this machine, so the second is moved directly and not
    // through events.
    if (state.isSplitScreen && second && !other.IsEmpty())
        droPlrTransportTo(second, other);
    if (SslHelpersHostCondition(state) && !other.IsEmpty() && second)
        SslHelpersTransportEvents(second, other);
}

void SslHelpersEnterHO(const dsDATA* arguments, int count)
{
    const droCOOP_STATE state = droReadCoopState();
    const auto [mine, other] = SslHelpersMineOther(state, arguments, count);
    const dsSTRID enter("EnterHO");
    dsDATA name;
    // The place goes out as a string id, where Transport sends a string. The same value is
    // refilled for the second player below.
    name.AssignStrId(dsSTRID(mine.CStr()));
    // The method is not called directly on the player here; it reaches this machine too through
    // the event to all.
    if (iaIACTOR* first = droGetPlayer(0))
        SslHelpersIssue(first, propSCRIPT_EVENT_ALL, enter, &name, 1);
    if (state.isCoop && state.isHost && SslHelpersIs(state.syncContext, "host"))
        if (iaIACTOR* second = droGetPlayer(1)) {
            name.AssignStrId(dsSTRID(other.CStr()));
            SslHelpersIssue(second, propSCRIPT_EVENT_ALL, enter, &name, 1);
        }
}

void SslHelpersSetAimable(const dsDATA* arguments, int count)
{
    const droCOOP_STATE state = droReadCoopState();
    const bool isOn = SslHelpersArgBool(arguments, count, 0, true);
    // A missing player, or one that is not an entity, fails the cast and is passed over.
    if (auto* first = dynamic_cast<entENTITY*>(droGetPlayer(0)))
        first->Aimable(isOn);
    if (state.isSplitScreen)
        if (auto* second = dynamic_cast<entENTITY*>(droGetPlayer(1)))
            second->Aimable(isOn);
    if (SslHelpersHostCondition(state))
        droSendAimable(isOn);
}

// The squared distance between the two entities' instances; -1 when either
// has none.
float SslHelpersDistance2(iaIACTOR* a, iaIACTOR* b)
{
    // The square saves a root, and callers compare it with a squared limit. Since -1 is greater
    // than no such limit, a missing position counts as "close by" in droForceTeleport and moves
    // nobody.
    auto* first = dynamic_cast<entENTITY*>(a);
    auto* second = dynamic_cast<entENTITY*>(b);
    if (!first || !second || !first->GetInstance() || !second->GetInstance())
        return -1.0f;
    m3dV p, q;
    first->GetInstance()->GetPos(p);
    second->GetInstance()->GetPos(q);
    const m3dV d{p.x - q.x, p.y - q.y, p.z - q.z};
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The first domain of that name over the domain systems in update order;
// null when none has it.
gsDOMAIN* SslHelpersFindDomain(const dsSTRING& name)
{
    iaMANAGER& manager = iaMANAGER::Get();
    iaPOSITION at;
    // The walk ends when the position holds no object. Objects that are not domain systems fail
    // the cast and are skipped.
    for (manager.First(at); at.object; manager.Next(at))
        if (auto* system = dynamic_cast<gsDOMAIN_SYS*>(at.object))
            if (gsDOMAIN* domain = system->FindDomain(name.CStr()))
                return domain;
    return nullptr;
}

// ForceTeleport and ForceTeleportByDomain: the partner of `player` that
// fell behind goes to `pos`.
void SslHelpersForceTeleport(const dsDATA* arguments, int count, bool byDomain)
{
    const sslOBJ_REF who = count > 0 ? dsDataToSslRef(arguments[0]) : sslOBJ_REF();
    // A null player is passed on as such; droForceTeleport then takes player 0 as the one to move.
    auto* player = who.IsNull() ? nullptr : static_cast<iaIACTOR*>(who.GetNative());
    const dsSTRING pos = SslHelpersArgText(arguments, count, 1);
    // Each form switches the other's test off: a distance of -1 is not compared, and an empty
    // domain name is not looked up.
    if (byDomain)
        droForceTeleport(player, pos, -1.0f, SslHelpersArgText(arguments, count, 2));
    else
        droForceTeleport(player, pos, SslHelpersArgFloat(arguments, count, 2, -1.0f), dsSTRING());
}

void SslHelpersUseSmartObject(const dsDATA* arguments, int count)
{
    const droCOOP_STATE state = droReadCoopState();
    const auto [mine, other] = SslHelpersMineOther(state, arguments, count);
    // Whether the object was found is not reported back to the script. An empty name does nothing
    // for that player.
    if (iaIACTOR* first = droGetPlayer(0))
        droPlrUseSmartObject(first, mine);
    if (state.isSplitScreen)
        if (iaIACTOR* second = droGetPlayer(1))
            droPlrUseSmartObject(second, other);
    if (SslHelpersHostCondition(state))
        droSendPosData(droMP_PLR_ENTER_SO, other);
}

// --- the table ---------------------------------------------------------------------------

enum class SSL_HELPERS_RULE : uint8_t {
    OWN,
    BY_NAME,
    HINT,
    KALVO,
    RUK,
};

struct SSL_HELPERS_FUNCTION {
    // Must be the same name as the one the signature begins with: registration looks for this one
    // to see whether the function exists, while the script system gets the signature.
    const char* name;
    const char* signature;
    SSL_HELPERS_RULE rule;
    const char* method;   // the players' script method (OWN: none)
};

// The 47 functions in registration order.
constexpr SSL_HELPERS_FUNCTION kSslHelpersFunctions[] = {
    {"SetupPlrWeapons",
     "SetupPlrWeapons(slot1 : string = \"\", slot2 : string = \"\", slot3 : string = \"\", isGiveGrenade : bool = "
     "true)",
     SSL_HELPERS_RULE::OWN, nullptr},
    {"ShowPlrs", "ShowPlrs()", SSL_HELPERS_RULE::OWN, nullptr},
    {"HidePlrs", "HidePlrs()", SSL_HELPERS_RULE::OWN, nullptr},
    {"TransportPlrs", "TransportPlrs(posKalvo : string, posRuk : string)", SSL_HELPERS_RULE::OWN, nullptr},
    {"EnterHO", "EnterHO(posKalvo : string, posRuk : string)", SSL_HELPERS_RULE::OWN, nullptr},
    {"KalvoPlayVO",
     "KalvoPlayVO(VO : string, MuteOtherSounds : bool = true, MuteOverTime:float = 0, subtitles:bool = true)",
     SSL_HELPERS_RULE::KALVO, "PlayVO"},
    {"RukPlayVO",
     "RukPlayVO(VO : string, MuteOtherSounds : bool = true, MuteOverTime:float = 0, subtitles:bool = true)",
     SSL_HELPERS_RULE::RUK, "PlayVO"},
    {"KalvoMuteSound", "KalvoMuteSound(VO : string)", SSL_HELPERS_RULE::KALVO, "MuteSound"},
    {"RukMuteSound", "RukMuteSound(VO : string)", SSL_HELPERS_RULE::RUK, "MuteSound"},
    {"KalvoSendFsmEvent", "KalvoSendFsmEvent(name : string)", SSL_HELPERS_RULE::KALVO, "SendFsmEvent"},
    {"RukSendFsmEvent", "RukSendFsmEvent(name : string)", SSL_HELPERS_RULE::RUK, "SendFsmEvent"},
    {"KalvoWlnJump", "KalvoWlnJump(hideout : string)", SSL_HELPERS_RULE::KALVO, "WlnJump"},
    {"RukWlnJump", "RukWlnJump(hideout : string)", SSL_HELPERS_RULE::RUK, "WlnJump"},
    {"PlrsSetAimable", "PlrsSetAimable(isOn : bool)", SSL_HELPERS_RULE::OWN, nullptr},
    {"ForceTeleport", "ForceTeleport(player : object, pos : string, dist : float = -1)", SSL_HELPERS_RULE::OWN,
     nullptr},
    {"ForceTeleportByDomain", "ForceTeleportByDomain(player : object, pos : string, dom_name : string)",
     SSL_HELPERS_RULE::OWN, nullptr},
    {"PlrsUseSmartObject", "PlrsUseSmartObject(smtKalvo : string, smtRuk : string)", SSL_HELPERS_RULE::OWN, nullptr},
    {"PlrsShowHint", "PlrsShowHint(name : string, user : object = null)", SSL_HELPERS_RULE::HINT, "ShowHint"},
    {"PlrsShowHintContinuous", "PlrsShowHintContinuous(name : string, user : object = null)", SSL_HELPERS_RULE::HINT,
     "ShowHintContinuous"},
    {"PlrsHideHint", "PlrsHideHint(user : object = null)", SSL_HELPERS_RULE::HINT, "HideHint"},
    {"KalvoSwitchToClean", "KalvoSwitchToClean()", SSL_HELPERS_RULE::KALVO, "switchToCleanMain"},
    {"RukSwitchToClean", "RukSwitchToClean()", SSL_HELPERS_RULE::RUK, "switchToCleanMate"},
    {"KalvoSwitchToBloody", "KalvoSwitchToBloody()", SSL_HELPERS_RULE::KALVO, "switchToBloodyMain"},
    {"RukSwitchToBloody", "RukSwitchToBloody()", SSL_HELPERS_RULE::RUK, "switchToBloodyMate"},
    {"KalvoSwitchToVBloody", "KalvoSwitchToVBloody()", SSL_HELPERS_RULE::KALVO, "switchToVBloodyMain"},
    {"RukSwitchToVBloody", "RukSwitchToVBloody()", SSL_HELPERS_RULE::RUK, "switchToVBloodyMate"},
    {"KalvoSwitchToWet", "KalvoSwitchToWet()", SSL_HELPERS_RULE::KALVO, "switchToWetMain"},
    {"RukSwitchToWet", "RukSwitchToWet()", SSL_HELPERS_RULE::RUK, "switchToWetMate"},
    {"LeaveHO", "LeaveHO()", SSL_HELPERS_RULE::BY_NAME, "LeaveHO"},
    {"PlrsSetDamageSens", "PlrsSetDamageSens(val : float)", SSL_HELPERS_RULE::BY_NAME, "SetDamageSens"},
    {"PlrsSetInvulnerable", "PlrsSetInvulnerable(is : bool = true)", SSL_HELPERS_RULE::BY_NAME, "SetInvulnerable"},
    {"PlrsClearProperty", "PlrsClearProperty(nameProp : string)", SSL_HELPERS_RULE::BY_NAME, "ClearProperty"},
    {"PlrsSetProperty", "PlrsSetProperty(nameProp : string)", SSL_HELPERS_RULE::BY_NAME, "SetProperty"},
    {"PlrsSetUncontrolled", "PlrsSetUncontrolled(isSet : bool = true)", SSL_HELPERS_RULE::BY_NAME, "SetUncontrolled"},
    {"PlrsSendFsmEvent", "PlrsSendFsmEvent(name : string)", SSL_HELPERS_RULE::BY_NAME, "SendFsmEvent"},
    {"PlrsSetGravlinkUpgrade", "PlrsSetGravlinkUpgrade(nameUpg : string)", SSL_HELPERS_RULE::BY_NAME,
     "SetGravlinkUpgrade"},
    {"PlrsRemoveAllWeapons", "PlrsRemoveAllWeapons()", SSL_HELPERS_RULE::BY_NAME, "RemoveAllWeapons"},
    {"PlrsShowGravlink", "PlrsShowGravlink(show : bool = true)", SSL_HELPERS_RULE::BY_NAME, "ShowGravlink"},
    {"PlrsSetGravlinkState", "PlrsSetGravlinkState(stateName : string)", SSL_HELPERS_RULE::BY_NAME, "SetGravlinkState"},
    {"PlrsSetFovScale", "PlrsSetFovScale(scale : float)", SSL_HELPERS_RULE::BY_NAME, "SetFovScale"},
    {"PlrsHeal", "PlrsHeal()", SSL_HELPERS_RULE::BY_NAME, "Heal"},
    {"PlrsStartVibration", "PlrsStartVibration(nameEffect : string)", SSL_HELPERS_RULE::BY_NAME, "StartVibration"},
    {"PlrsAddGravlinkBattery", "PlrsAddGravlinkBattery(ammoCount : int)", SSL_HELPERS_RULE::BY_NAME,
     "AddGravlinkBattery"},
    {"ShakeCamera",
     "ShakeCamera(tGrow : float = null, tMax : float = null, tReduce : float = null, scale : float = 1, "
     "useCustomVibration : bool = true)",
     SSL_HELPERS_RULE::BY_NAME, "ShakeCamera"},
    {"StartCamera", "StartCamera(posTrk : string = \"null\", intTrk : string = \"null\", speedTrk : float = -1)",
     SSL_HELPERS_RULE::BY_NAME, "StartCamera"},
    {"StopCamera", "StopCamera(speed : float = -1, isRestore : bool = false)", SSL_HELPERS_RULE::BY_NAME, "StopCamera"},
    {"StartShakeCamera", "StartShakeCamera(shakename: string, label: string = \"\", scale: float = 1.0)",
     SSL_HELPERS_RULE::BY_NAME, "StartShakeCamera"},
};
// The shared count also sizes the array of natives and the registration loop, so adding a row
// means raising it as well.
static_assert(sizeof(kSslHelpersFunctions) / sizeof(kSslHelpersFunctions[0]) == droSSL_HELPERS_FUNCTION_COUNT);

// A name without a branch does nothing, so a new OWN row needs its branch here too.
void SslHelpersRunOwn(const char* name, const dsDATA* arguments, int count)
{
    const dsSTRID id(name);
    if (id == dsSTRID("SetupPlrWeapons"))
        SslHelpersSetupWeapons(arguments, count);
    else if (id == dsSTRID("ShowPlrs"))
        SslHelpersShowHide(true);
    else if (id == dsSTRID("HidePlrs"))
        SslHelpersShowHide(false);
    else if (id == dsSTRID("TransportPlrs"))
        SslHelpersTransport(arguments, count);
    else if (id == dsSTRID("EnterHO"))
        SslHelpersEnterHO(arguments, count);
    else if (id == dsSTRID("PlrsSetAimable"))
        SslHelpersSetAimable(arguments, count);
    else if (id == dsSTRID("ForceTeleport"))
        SslHelpersForceTeleport(arguments, count, false);
    else if (id == dsSTRID("ForceTeleportByDomain"))
        SslHelpersForceTeleport(arguments, count, true);
    else if (id == dsSTRID("PlrsUseSmartObject"))
        SslHelpersUseSmartObject(arguments, count);
}

// One instance per table row: the row number is part of the function itself, so a plain function
// pointer is enough to find the row.
template <int INDEX>
void SslHelpersNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    const SSL_HELPERS_FUNCTION& function = kSslHelpersFunctions[INDEX];
    // With no argument array the count must be 0, since the rules read every index below it.
    if (count > 0 && !arguments)
        count = 0;
    switch (function.rule) {
    case SSL_HELPERS_RULE::OWN: SslHelpersRunOwn(function.name, arguments, count); break;
    case SSL_HELPERS_RULE::BY_NAME: SslHelpersByName(dsSTRID(function.method), arguments, count); break;
    case SSL_HELPERS_RULE::HINT:
        // The user is the second argument of the show functions, the only
        // one of the hide function.
        SslHelpersHint(dsSTRID(function.method), dsSTRID(function.method) == dsSTRID("HideHint") ? 0 : 1, arguments,
                       count);
        break;
    case SSL_HELPERS_RULE::KALVO:
    case SSL_HELPERS_RULE::RUK:
        // Both characters share the method name "WlnJump", so the exemption is recognised by the
        // function's name and not by its method.
        SslHelpersPerCharacter(dsSTRID(function.method), function.rule == SSL_HELPERS_RULE::RUK,
                               dsSTRID(function.name) == dsSTRID("RukWlnJump"), arguments, count);
        break;
    }
}

// Entry i of the array is the instance for row i; registration relies on that when it pairs
// kNatives[i] with the signature of row i.
template <int... INDEX>
constexpr auto SslHelpersNatives(std::integer_sequence<int, INDEX...>)
{
    return std::array<sslCB_FUNC_EX, sizeof...(INDEX)>{&SslHelpersNative<INDEX>...};
}

}   // namespace

// --- the co-op state and the players ---------------------------------------------------------

droCOOP_STATE droReadCoopState()
{
    // Only the ids are kept between calls; the values are read anew each time. A variable that is
    // missing or empty leaves the struct's default.
    static int32_t host = -1, coop = -1, split = -1, mainChar = -1, fromClient = -1;
    droCOOP_STATE state;
    SslHelpersReadBool(SslHelpersVar(host, "IsHost", false), state.isHost);
    SslHelpersReadBool(SslHelpersVar(coop, "IsCoop", false), state.isCoop);
    SslHelpersReadBool(SslHelpersVar(split, "IsSplitScreen", false), state.isSplitScreen);
    SslHelpersReadBool(SslHelpersVar(mainChar, "IsMainChar", false), state.isMainChar);
    SslHelpersReadBool(SslHelpersVar(fromClient, "SyncFromClient", false), state.syncFromClient);
    if (const int32_t var = SslHelpersSyncContextVar(); var >= 0) {
        dsDATA value;
        if (dsEVENT_MGR::GetVarCopy(var, value) && !value.IsEmpty())
            value.GetStrId(state.syncContext, 1);
    }
    return state;
}

iaIACTOR* droGetPlayer(int32_t index)
{
    // Null both for a place without a record and for a record without an entity, so callers need
    // one test.
    const gsPLAYER* player = gsGetPlayerList().GetPlayer(index);
    return player ? player->entity : nullptr;
}

// --- the per-player operations ------------------------------------------------------------------

void droPlrSetupWeapons(iaIACTOR* player, const dsSTRING& slot1, const dsSTRING& slot2, const dsSTRING& slot3,
                        bool isGiveGrenade)
{
    wpnLIST* list = player ? wpnFindList(player) : nullptr;
    if (!list)
        return;
    // The old weapons go first, so the result depends only on the arguments and not on what the
    // player carried.
    list->RemoveAllWeapons();
    list->CreateWeapon(dsSTRING("gravlink"), false, false);
    // The equipment's own script function selects the upgrade (a name it
    // does not list changes nothing; without the equipment nothing).
    const dsDATA upgrade[2] = {dsDATA::FromString(dsSTRING("gravlink_lvl3")), dsDATA::FromBool(false)};
    // Has to follow the creation of "gravlink" above, because it acts on that equipment.
    SslHelpersCallPlayer(player, dsSTRID("SetGravlinkUpgrade"), upgrade, 2);
    // An empty name leaves the slot out. Only the first slot passes true as the second argument.
    if (!slot1.IsEmpty())
        list->CreateWeapon(slot1, true, false);
    if (!slot2.IsEmpty())
        list->CreateWeapon(slot2, false, false);
    if (!slot3.IsEmpty())
        list->CreateWeapon(slot3, false, false);
    if (isGiveGrenade)
        list->CreateWeapon(dsSTRING("grenade"), false, false);
    // Comes last, so that a player who is hidden or has no instance does not show the weapons just
    // created.
    auto* entity = dynamic_cast<entENTITY*>(player);
    if (entity && (!entity->GetInstance() || (entity->GetEntityFlags() & entFLAG_HIDDEN)))
        list->OnHide();
}

namespace {

// Goes through both player places whatever the game mode and skips those without an entity. The
// call goes through the entity's script member, as a script's own call would.
void SslHelpersShowHideAll(entMEMBER member)
{
    for (int32_t i = 0; i < 2; ++i)
        if (auto* entity = dynamic_cast<entENTITY*>(droGetPlayer(i)))
            entCallScript(*entity, member);
}

}   // namespace

void droPlrsShowAll() { SslHelpersShowHideAll(entMEMBER_SHOW); }

void droPlrsHideAll() { SslHelpersShowHideAll(entMEMBER_HIDE); }

// Moves a player on this machine directly, without events. SslHelpersTransportEvents is the
// counterpart that reaches every machine.
void droPlrTransportTo(iaIACTOR* player, const dsSTRING& placement)
{
    auto* entity = dynamic_cast<entENTITY*>(player);
    if (!entity)
        return;
    const dsDATA noTime = dsDATA::FromFloat(0.0f);
    SslHelpersCallPlayer(player, dsSTRID("TurnOffFalling"), &noTime, 1);
    entCallScript(*entity, entMEMBER_TRANSPORT, nullptr, placement.CStr(), true);
}

void droForceTeleport(iaIACTOR* player, const dsSTRING& pos, float dist, const dsSTRING& domainName)
{
    const droCOOP_STATE state = droReadCoopState();
    // Only the host decides, and only in a game with two players; elsewhere the call does nothing.
    if (!state.isHost || !(state.isCoop || state.isSplitScreen))
        return;
    iaIACTOR* first = droGetPlayer(0);
    // The one to move is the partner of `player`: player 1 when `player` is player 0 of a co-op
    // game, and otherwise player 0, also for null.
    const bool partnerIsSecond = player && player == first && state.isCoop;
    iaIACTOR* target = partnerIsSecond ? droGetPlayer(1) : first;
    // Player 0 is always moved here. Player 1 is on this machine only in split screen; online the
    // host sends a message.
    const bool local = partnerIsSecond ? state.isSplitScreen : true;
    if (!target)
        return;
    // Stays true when neither a distance nor a known domain is given, so the move then happens
    // without a condition.
    bool teleport = true;
    // A partner still close by stays where it is.
    if (dist > 0.0f)
        teleport = SslHelpersDistance2(player, target) > dist * dist;
    // A domain that is found overrides the distance: the target moves only when it is outside. A
    // name that no domain system knows leaves the decision as it was.
    if (!domainName.IsEmpty())
        if (gsDOMAIN* domain = SslHelpersFindDomain(domainName))
            teleport = !domain->IsBelong(target);
    if (!teleport)
        return;
    if (local)
        droPlrTransportTo(target, pos);
    else
        droSendPosData(droMP_PLR_TRANSPORT, pos);
}

// Sets both players on this machine in any mode and sends nothing, whereas SslHelpersSetAimable
// touches the second only in split screen.
void droPlrsSetAimableAll(bool isOn)
{
    for (int32_t i = 0; i < 2; ++i)
        if (auto* entity = dynamic_cast<entENTITY*>(droGetPlayer(i)))
            entity->Aimable(isOn);
}

bool droPlrUseSmartObject(iaIACTOR* player, const dsSTRING& objectName)
{
    sslSystem* system = sslGetSystem();
    // True tells that the attachment was requested. Any missing link gives false and changes
    // nothing: player, script system, name, object, its actor, the container or the smart
    // property.
    if (!player || !system || objectName.IsEmpty())
        return false;
    const sslOBJ_REF object = system->FindObject(objectName);
    auto* actor = object.IsNull() ? nullptr : static_cast<iaIACTOR*>(object.GetNative());
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    auto* smart = container ? dynamic_cast<propSMT*>(propFindSmt(container)) : nullptr;
    if (!smart)
        return false;
    smart->AttachUserToSmt(player, true, false, dsSTRID(), false);
    return true;
}

// --- registration ---------------------------------------------------------------------------------

const char* droSslHelpersFunctionName(int32_t index)
{
    // Null outside the table, so a caller can count up from 0 until it meets null.
    return index >= 0 && index < droSSL_HELPERS_FUNCTION_COUNT ? kSslHelpersFunctions[index].name : nullptr;
}

bool droSslHelpersRegister()
{
    // The data types and the interface come before the functions and do not depend on a script run
    // time.
    for (droSSL_HELPERS_TYPE kind :
         {droSSL_HELPERS_TYPE::WPN_LIST, droSSL_HELPERS_TYPE::POS, droSSL_HELPERS_TYPE::MUTE, droSSL_HELPERS_TYPE::AIM})
        droSslHelpersDataType(kind);
    droSslHelpersInterface();
    sslSystem* system = sslGetSystem();
    const sslOBJ_REF global = system ? system->GetGlobalObject() : sslOBJ_REF();
    // Without a script run time (tools, tests of the registration list)
    // there is nothing to bind the functions to; the interface and the
    // helper object are made all the same.
    const sslCLASS_REF cls = global.IsNull() ? sslCLASS_REF() : global.GetClass();
    static constexpr auto kNatives =
        SslHelpersNatives(std::make_integer_sequence<int, droSSL_HELPERS_FUNCTION_COUNT>());
    // A null class skips the loop, and the function still reaches the helper object and returns
    // true.
    for (int32_t i = 0; !cls.IsNull() && i < droSSL_HELPERS_FUNCTION_COUNT; ++i) {
        // A run time that has the functions already (a second start-up)
        // keeps them.
        if (cls.FindMember(dsSTRID(kSslHelpersFunctions[i].name)) >= 0)
            continue;
        int index = -1;
        // The first function that cannot be bound ends the registration: those before it stay
        // bound, and the helper object is not made. A repeated call skips the bound ones and goes
        // on from there.
        if (!cls.AddCbFuncEx(kSslHelpersFunctions[i].signature, kNatives[size_t(i)], nullptr, &index).IsOk())
            return false;
    }
    droSslHelpersCreateObject();
    return true;
}
