/*
 * Keeps the single statistics manager and drives its scoreboards. Creation loads items and boards
 * from a section, subscribes to user events and installs two hooks: a poll that completes board
 * requests, and helper services that pass on the session and the active user. A mode chosen by
 * RequestOwnStat decides which board Update later writes the final table to. Destruction removes
 * the hooks before the manager, as they reach it through the same global pointer.
 */
#include "engine/user/gs_user_stat.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "engine/online/gs_stats_helper.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/session/gs_session.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/stat_trophy_sys.h"
#include "engine/user/sys_user_startup.h"

namespace {

constexpr char kStatFileName[] = "user_stat.ps";

// Set by CreateFrom and cleared by Destroy. The free functions below test it because they are
// handed out as callbacks and can run without a manager.
sslUserStat* gUserStat = nullptr;

constexpr const char* kHeardEvents[] = {
    "gsUserSignedIn", "gsUserSignedOut", "gsUserPrimaryChanged", "gsUserOffline", "dbgResetScoreboards",
};

// The key is the address of the name's text, not its spelling. The board order is therefore not
// alphabetical and can differ from one run to the next.
uintptr_t BoardKey(const statSCOREBOARD::REF& board) { return reinterpret_cast<uintptr_t>(board->GetName().GetStr()); }

// Gives -1, not user 0, when there is no user manager.
int ActiveUser()
{
    const sslUserMng* users = sslUserMng::Get();
    return users ? users->GetPrimaryUserIdx() : -1;
}

void ColumnValue(dsDATA& result, int drtIdx, dsSTRID function, const dsVECTOR_PARAM_LIST::REF& stat)
{
    if (gUserStat)
        gUserStat->GetPropertyValue(result, function, drtIdx, stat);
}

void SetHelperSession(gsSESSION* session)
{
    if (gUserStat)
        gUserStat->SetSession(session);
}

void UpdateHelperUser()
{
    if (gUserStat)
        gUserStat->UpdateActiveUser();
}

// It has static storage because its address is handed out in CreateFrom and must stay valid after
// that call returns.
const STATS_HELPER_SERVICES kHelperServices{&SetHelperSession, &UpdateHelperUser};

}   // namespace

bool sslUserStat::Create()
{
    if (gUserStat)
        return true;
    psLOADER* loader = psLOADER::Get();
    // Without a loader an empty section is used, which still gives a manager, only with no items
    // or boards.
    return CreateFrom(loader ? loader->LoadPakRecord(kStatFileName, nullptr, nullptr) : psSECTION());
}

bool sslUserStat::CreateFrom(const psSECTION& file)
{
    if (gUserStat)
        return true;
    if (sslSystem* system = sslGetSystem()) {
        // The types are registered before Init, since the script compiled there may name them.
        system->RegisterType(dsSTRID("refUSER_SCOREBOARD"), &statGetRefScoreboardType());
        system->RegisterType(dsSTRID("refTROPHY_SYS"), &statGetRefTrophySysType());
    }
    gUserStat = new sslUserStat;
    gUserStat->Init(file);
    sysSetStatisticsPoll(&Poll);
    gsSetStatsHelperServices(&kHelperServices);
    return true;
}

void sslUserStat::Destroy()
{
    // Both hooks are cleared before the delete, so neither can be called on a manager that is
    // going away. With no manager this is harmless, as deleting null does nothing.
    sysSetStatisticsPoll(nullptr);
    gsSetStatsHelperServices(nullptr);
    delete gUserStat;
    gUserStat = nullptr;
}

sslUserStat* sslUserStat::Get() { return gUserStat; }

sslUserStat::~sslUserStat()
{
    Listen(false);
    RemoveScriptObject();
}

void sslUserStat::Init(const psSECTION& file)
{
    m_finalStats = dsREF_VECTOR::REF::Create();
    CreateScriptObject(file);
    if (!file.IsNull() && !file.IsEmpty()) {
        const psARRAY items = file.GetArray("items");
        for (int i = 0; i < items.Count(); ++i)
            m_items.CreateItem(items.GetSection(i));
        const psARRAY boards = file.GetArray("scoreboards");
        for (int i = 0; i < boards.Count(); ++i) {
            statSCOREBOARD::REF board = statSCOREBOARD::REF::Create();
            if (!board->Load(boards.GetSection(i)))
                continue;
            // Finds the first held board whose key is not below the new one. With keys 10 and 30
            // held, a key of 20 lands on 30 and is inserted before it, while a second 30 lands on
            // its twin and is dropped by the next test. The first board of a name wins.
            const auto place =
                std::lower_bound(m_scoreboards.begin(), m_scoreboards.end(), BoardKey(board),
                                 [](const statSCOREBOARD::REF& held, uintptr_t key) { return BoardKey(held) < key; });
            if (place != m_scoreboards.end() && (*place)->GetName() == board->GetName())
                continue;
            m_scoreboards.insert(place, board);
        }
    }
    // The owner is set before subscribing, because the receiver ignores events while it has none.
    m_receiver.owner = this;
    Listen(true);
}

void sslUserStat::Listen(bool on)
{
    if (on) {
        for (const char* name : kHeardEvents) {
            const int32_t event = dsEVENT_MGR::RegisterEventByText(name);
            dsEVENT_MGR::Subscribe(event, &m_receiver, 0);
            // The numbers are kept so that unsubscribing uses exactly the ones subscribed with.
            m_events.push_back(event);
        }
        return;
    }
    for (const int32_t event : m_events)
        dsEVENT_MGR::Unsubscribe(event, &m_receiver, 0);
    m_events.clear();
    m_receiver.owner = nullptr;
}

void sslUserStat::RECEIVER::HandleEvent(const dsEVENT* event)
{
    if (owner)
        owner->HandleEvent(*event);
}

void sslUserStat::HandleEvent(const dsEVENT& event)
{
    sslUserMng* users = sslUserMng::Get();
    const dsSTRID name = dsEVENT_MGR::GetEventName(event.eventIndex);
    if (name.EqualsText("gsUserSignedOut")) {
        static const dsSTRID userKey("userID");
        const dsDATA* user = event.FindParam(userKey);
        int userIdx = -1;
        // An event without a usable "userID" leaves the index at -1 and so removes nothing. The
        // range test guards the calls that take the index.
        if (users && user && user->GetInt(userIdx, 1) && userIdx >= 0 && userIdx < users->GetUserCount() &&
            users->HasData(userIdx, statTrophySysKey()))
            users->RemoveData(userIdx, statTrophySysKey());
    } else if (name.EqualsText("gsUserPrimaryChanged")) {
        // The primary user's trophy system is kept. Without a user manager the loop ends at its
        // first test.
        for (int user = 0; users && user < users->GetUserCount(); ++user)
            if (user != users->GetPrimaryUserIdx())
                users->RemoveData(user, statTrophySysKey());
    } else if (name.EqualsText("gsUserOffline")) {
        for (const statSCOREBOARD::REF& board : m_scoreboards)
            if (board->IsBusy() && board->GetPlatform())
                board->GetPlatform()->Cancel();
    } else if (name.EqualsText("dbgResetScoreboards")) {
        for (const statSCOREBOARD::REF& board : m_scoreboards)
            if (board->GetPlatform())
                board->GetPlatform()->DebugReset();
    }
}

void sslUserStat::SetSession(gsSESSION* session)
{
    if (session) {
        if (m_session)
            return;
        // Start and stop mirror each other. The items are active before the start event is raised
        // and stay active until the end event has been raised. m_session is set after the first
        // event and cleared after the second.
        m_items.Activate(true);
        RaiseSessionEvent(0);
        m_session = session;
        return;
    }
    if (!m_session)
        return;
    RaiseSessionEvent(1);
    m_items.Activate(false);
    m_session = nullptr;
}

statSCOREBOARD* sslUserStat::FindCurrent() const
{
    // The list is ordered by the address of the names, so a search by spelling has to walk it.
    for (const statSCOREBOARD::REF& board : m_scoreboards)
        if (board->GetName().EqualsString(m_currentMode))
            return board.Get();
    return nullptr;
}

bool sslUserStat::RequestOwnStat()
{
    // Looked up each time: an event manager made again numbers its
    // variables anew.
    const int32_t modeVar = dsEVENT_MGR::RegisterVarByText("CurrentMode", false);
    const dsSTRING mode = dsEVENT_MGR::GetVar(modeVar).AsString();
    std::string upper = mode.CStr() ? mode.CStr() : "";
    // The cast matters because toupper is undefined for a negative char. A mode of "ctf" becomes
    // "CTF".
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    m_currentMode = dsSTRING(upper.c_str());
    // This empties the table in place, so a caller that shared its vector through
    // SetFinalStatTable sees it emptied too.
    m_finalStats->Clear();
    statSCOREBOARD* board = FindCurrent();
    return board && board->PrepareUserRows();
}

void sslUserStat::Update(int)
{
    statSCOREBOARD* board = FindCurrent();
    if (m_finalStats->GetCount() == 0 || !board)
        return;
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(ActiveUser(), sysUserRefKey());
    board->WriteStats(user, m_session, m_finalStats, &ColumnValue);
}

void sslUserStat::UpdateActiveUser() { Update(ActiveUser()); }

void sslUserStat::GetPropertyValue(dsDATA& result, dsSTRID function, int drtIdx,
                                   const dsVECTOR_PARAM_LIST::REF& stat) const
{
    // Cleared first, so a missing script object gives an empty result rather than the caller's old
    // value.
    result = dsDATA();
    if (m_object.IsNull())
        return;
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("drtIdx"), drtIdx);
    params.AddRefParams(dsSTRID("stat"), stat);
    m_object.CallFuncByNameParams(function, params, &result);
}

void sslUserStat::Poll()
{
    if (!gUserStat)
        return;
    for (const statSCOREBOARD::REF& board : gUserStat->m_scoreboards) {
        sysUSER_SCOREBOARD* platform = board->GetPlatform();
        if (!board->IsBusy() || !platform)
            continue;
        // The platform is advanced before it is asked whether it has finished, so a request that
        // ends in this step is completed in the same frame.
        platform->Update();
        if (!platform->IsFinished())
            continue;
        // The kind of request picks the matching finish step; anything other than rows or an own
        // score is treated as a write.
        switch (board->GetRequestKind()) {
        case statSCOREBOARD::REQUEST_ROWS: board->FinishRows(); break;
        case statSCOREBOARD::REQUEST_OWN: board->FinishOwnStat(); break;
        default: board->FinishWrite(); break;
        }
    }
}

statSCOREBOARD::REF sslUserStat::GetScoreboard(dsSTRID name) const
{
    for (const statSCOREBOARD::REF& board : m_scoreboards)
        if (board->GetName() == name)
            return board;
    return statSCOREBOARD::REF::Create();
}

void sslUserStat::SetFinalStatTable(const dsREF_VECTOR::REF& table)
{
    // An empty reference is ignored because RequestOwnStat and Update use the table without
    // testing it. A table with no rows is accepted.
    if (!table.IsEmpty())
        m_finalStats = table;
}

bool sslUserStat::LoadUserTrophySystem(int userIdx)
{
    sslUserMng* users = sslUserMng::Get();
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(userIdx, sysUserRefKey());
    if (!users || !user.Get() || !user->IsSignedIn())
        return false;
    const statTROPHY_SYS::REF trophies = statCreateUserTrophySys(userIdx);
    if (!trophies.Get())
        return false;
    // The new trophy system is stored before the event is fired, so a handler that looks it up
    // finds the new one.
    users->SetData(userIdx, statTrophySysKey(), statDataFromTrophySys(trophies));
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("userID"), userIdx);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserTrophySysChanged"), &params);
    return true;
}
