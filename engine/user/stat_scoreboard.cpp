/*
 * Runs leaderboard requests and keeps the rows they bring back. A Prepare call or WriteStats marks
 * the board busy, notes the kind of request and hands the work to the platform side; the matching
 * Finish call clears the mark and fires the event that carries the outcome. The row getters read
 * the copied rows, while the column, total and rank getters ask the platform side and give a fixed
 * answer without one.
 */
#include "engine/user/stat_scoreboard.h"

#include "engine/ds/ds_event.h"
#include "engine/user/gs_user_mng.h"

namespace {

void FireFinished(const char* name, dsVECTOR_PARAM_LIST& params)
{
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(name), &params);
}

}   // namespace

bool statSCOREBOARD::Load(const psSECTION& section)
{
    m_name = section.GetStrIdDef("name", dsSTRID());
    m_view = section.GetStrIdDef("defaultView", dsSTRID());
    m_platform = std::make_unique<sysUSER_SCOREBOARD>();
    return m_platform->Load(section);
}

// Fills user only once the busy, platform and index checks have passed, and tests the handle for
// null before calling IsOnline through it.
bool statSCOREBOARD::CanStart(sysUSER::REF& user) const
{
    if (m_busy || !m_platform)
        return false;
    const sslUserMng* users = sslUserMng::Get();
    if (!users)
        return false;
    const int active = users->GetPrimaryUserIdx();
    if (active < 0 || active >= users->GetUserCount())
        return false;
    user = sslUserMng::GetUserDataObject<sysUSER>(active, sysUserRefKey());
    return user.Get() && user->IsOnline();
}

bool statSCOREBOARD::PrepareRows(int first, int second)
{
    sysUSER::REF user;
    if (!CanStart(user))
        return false;
    // Reached only after CanStart agreed, so a refused start keeps the rows of the earlier fetch.
    m_busy = true;
    m_requestKind = REQUEST_ROWS;
    m_platform->SetUser(user);
    m_rows.clear();
    m_platform->RequestRows(m_view, m_secondView, first, second);
    return true;
}

bool statSCOREBOARD::PrepareUserRows()
{
    sysUSER::REF user;
    if (!CanStart(user))
        return false;
    m_busy = true;
    m_requestKind = REQUEST_OWN;
    m_platform->SetUser(user);
    m_platform->RequestOwnRows();
    return true;
}

void statSCOREBOARD::WriteStats(const sysUSER::REF& user, const gsSESSION* session, const dsREF_VECTOR::REF& stats,
                                sysSCOREBOARD_COLUMN_VALUE columnValue)
{
    m_busy = true;
    m_requestKind = REQUEST_WRITE;
    if (m_platform)
        m_platform->WriteStats(user, session, stats, columnValue);
}

void statSCOREBOARD::FinishRows()
{
    // Cleared before the event fires, so a handler that answers it with a new request is not
    // refused as busy.
    m_busy = false;
    const bool success = m_platform && m_platform->GetState() == 0;
    if (success) {
        // Both ends are included: rows 11 to 13 give three entries, and row 11 is then found at
        // GetRow(0), since GetRow counts positions.
        for (int i = m_platform->GetFirstRow(); i <= m_platform->GetLastRow(); ++i) {
            ROW row{i, m_platform->GetRowValues(i), m_platform->GetRowGamer(i)};
            // The gamer's entries join the row's values, so one GetRow list carries both; the
            // gamer list is also kept on its own for GetGamerIDByRank.
            for (const dsPARAM& entry : *row.gamer)
                row.values->SetValue(entry.name, entry.value);
            m_rows.push_back(row);
        }
    }
    dsVECTOR_PARAM_LIST params;
    params.AddBool(dsSTRID("success"), success);
    FireFinished("onPrepareRowsFinished", params);
}

void statSCOREBOARD::FinishOwnStat()
{
    m_busy = false;
    if (!m_platform || m_platform->GetState() != 0)
        return;
    dsVECTOR_PARAM_LIST params;
    params.AddRefVector(dsSTRID("oldValues"), m_platform->GetOwnValues());
    params.AddBool(dsSTRID("success"), true);
    FireFinished("Stat_OwnStatRetrieved", params);
}

void statSCOREBOARD::FinishWrite()
{
    m_busy = false;
    dsVECTOR_PARAM_LIST params;
    params.AddBool(dsSTRID("success"), m_platform && m_platform->GetState() == 0);
    FireFinished("Stat_WriteStatsFinished", params);
}

void statSCOREBOARD::ResetView()
{
    if (m_platform)
        m_platform->ResetView();
}

void statSCOREBOARD::SetView(dsSTRID view, dsSTRID second)
{
    m_view = view;
    m_secondView = second;
}

void statSCOREBOARD::Cancel()
{
    // The busy mark stays set until a Finish call clears it, so no new Prepare is accepted before
    // that.
    if (m_busy && m_platform)
        m_platform->Cancel();
}

dsVECTOR_PARAM_LIST::REF statSCOREBOARD::GetRow(int index) const
{
    if (index < 0 || index >= int(m_rows.size()))
        return dsVECTOR_PARAM_LIST::REF::Create();
    return m_rows[size_t(index)].values;
}

dsVECTOR_PARAM_LIST::REF statSCOREBOARD::GetGamerIDByRank(int rank) const
{
    static const dsSTRID rankKey("rank");
    for (const ROW& row : m_rows) {
        // Rows without a rank entry are passed over; with equal ranks the first row wins.
        const dsPARAM* entry = row.values->FindEntry(rankKey);
        if (entry && entry->value.AsInt() == rank)
            return row.gamer;
    }
    return dsVECTOR_PARAM_LIST::REF::Create();
}

dsSTRID statSCOREBOARD::GetColName(int index) const
{
    if (!m_platform || index < 0 || index >= m_platform->GetColumns().Count())
        return dsSTRID();
    return m_platform->GetColumns()[index].name;
}

int statSCOREBOARD::GetColNum() const { return m_platform ? m_platform->GetColumns().Count() : 0; }

int statSCOREBOARD::GetTotalRowNum() const { return m_platform ? m_platform->GetTotalRowNum() : 0; }

bool statSCOREBOARD::HasOwnScore() const { return m_platform ? m_platform->HasOwnScore() : true; }

int statSCOREBOARD::GetUserRank() const { return m_platform ? m_platform->GetUserRank() : -1; }

bool statSCOREBOARD::IsTimeout() const { return m_platform && m_platform->IsTimeout(); }
