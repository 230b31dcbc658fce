// A scoreboard: the game's view of one leaderboard, and the script type
// "refUSER_SCOREBOARD" that carries one.
//
// statSCOREBOARD pairs the leaderboard's platform side
// (sys_user_scoreboard.h) with the rows last fetched, the view and one
// running request (kind 1 rows, 2 own score, 3 write). Row and own-score
// requests need the active user's "sysref" to be online; a start while
// busy, without a platform side or without such a user is refused (false,
// nothing changed). The statistics' per-frame poll (stat_user_stat.h)
// finishes a request once the platform reports it finished, firing
// "onPrepareRowsFinished" {"success"}, "Stat_OwnStatRetrieved" {"oldValues",
// "success": true} (nothing after a failure) or "Stat_WriteStatsFinished"
// {"success"}. A row request drops the rows first, so a failed one leaves
// none.
//
// "refUSER_SCOREBOARD" values hold a shared handle; "ref_New" and the
// default value give a new empty scoreboard (no name, no platform side:
// "HasOwnScore" true, "GetUserRank" -1, "GetColNum" 0, requests false).
// Methods: "ResetView", "SetView", "PrepareRows", "PrepareUserRows",
// "GetRow", "GetGamerIDByRank", "GetRowNum", "GetColName", "GetColNum",
// "GetTotalRowNum", "HasOwnScore", "GetUserRank", "IsTimeout", "Cancel".
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_strid.h"
#include "engine/ps/ps_section.h"
#include "engine/user/sys_user_scoreboard.h"

class statSCOREBOARD {
public:
    using REF = ds_data::REF_TYPE<statSCOREBOARD>;

    enum : int {
        REQUEST_ROWS = 1,
        REQUEST_OWN = 2,
        REQUEST_WRITE = 3,
    };

    struct ROW {
        int index;
        dsVECTOR_PARAM_LIST::REF values;
        dsVECTOR_PARAM_LIST::REF gamer;
    };

    statSCOREBOARD() = default;
    statSCOREBOARD(const statSCOREBOARD&) = delete;
    statSCOREBOARD& operator=(const statSCOREBOARD&) = delete;

    // "name", "defaultView", and the platform side's description.
    bool Load(const psSECTION& section);

    bool PrepareRows(int first, int second);
    bool PrepareUserRows();
    void WriteStats(const sysUSER::REF& user, const gsSESSION* session, const dsREF_VECTOR::REF& stats,
                    sysSCOREBOARD_COLUMN_VALUE columnValue);
    void FinishRows();
    void FinishOwnStat();
    void FinishWrite();

    void ResetView();
    void SetView(dsSTRID view, dsSTRID second);
    void Cancel();
    // The values of the row at that position; a new empty list outside.
    dsVECTOR_PARAM_LIST::REF GetRow(int index) const;
    dsVECTOR_PARAM_LIST::REF GetGamerIDByRank(int rank) const;
    int GetRowNum() const { return int(m_rows.size()); }
    dsSTRID GetColName(int index) const;
    int GetColNum() const;
    int GetTotalRowNum() const;
    bool HasOwnScore() const;
    int GetUserRank() const;
    bool IsTimeout() const;

    dsSTRID GetName() const { return m_name; }
    bool IsBusy() const { return m_busy; }
    int GetRequestKind() const { return m_requestKind; }
    sysUSER_SCOREBOARD* GetPlatform() const { return m_platform.get(); }

private:
    bool CanStart(sysUSER::REF& user) const;

    dsSTRID m_name;
    std::vector<ROW> m_rows;
    dsSTRID m_view;
    dsSTRID m_secondView;
    std::unique_ptr<sysUSER_SCOREBOARD> m_platform;
    bool m_busy = false;
    int m_requestKind = 0;
};

namespace ds_data {

template <>
struct REF_TRAITS<statSCOREBOARD> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refUSER_SCOREBOARD";
};

}   // namespace ds_data

// The value type with its methods, put in the type table on first use.
const dsDATA_TYPE& statGetRefScoreboardType();
dsDATA statDataFromScoreboard(const statSCOREBOARD::REF& scoreboard);
