// The platform side of one leaderboard: its description as the statistics
// file declares it, and the requests for rows, the user's own row and the
// write of the user's statistics, over the store layer's local
// leaderboards (platform/plt_store_leaderboard.h).
//
// Load reads a section {"name", "durations", "columns"}; each column
// {"name", "type", "dataType", "ui_entry", "item"}: "type" "prop" or empty
// (kind 0), "rank" (1), "rating" (2), "gamertag" (3); "dataType" empty or
// "int32" keeps the kind's default (prop int32, rank and rating int64,
// gamertag string), "int64", "float", "string" set it; rank and gamertag
// columns drop their item. A column without a name or UI entry, or with a
// type or data type outside these, fails the load at that column (the
// columns read so far, that one included, stay).
//
// A request starts at once and answers on the store's next callback run
// (pltStoreRunCallbacks); IsFinished holds from the answer on, and the
// state reads 0 after success, 1 after a failure. A row request fetches
// the ranks first..last; the rows are then GetFirstRow (1) to GetLastRow
// (the count fetched). Row values hold one entry per column, by name: prop
// columns the stored value in the column's data type, rank the rank,
// rating the score, gamertag the name; the gamer list {"name", "id"}.
// A write stores one row of the user: prop columns take the column-value
// callback's value for the column's item (duration 0, the first entry of
// the final stat table as "stat"), the rating column's value is the score.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"
#include "engine/user/sys_user.h"
#include "platform/plt_store.h"
#include "platform/plt_store_leaderboard.h"

class gsSESSION;

enum : int32_t {
    sysSCOREBOARD_PROP = 0,
    sysSCOREBOARD_RANK = 1,
    sysSCOREBOARD_RATING = 2,
    sysSCOREBOARD_GAMERTAG = 3,
};

enum : int32_t {
    sysSCOREBOARD_INT32 = 0,
    sysSCOREBOARD_INT64 = 1,
    sysSCOREBOARD_FLOAT = 2,
    sysSCOREBOARD_STRING = 3,
};

// The value of one column for a write: `result` receives it; `function`
// is the column's item, `stat` the final stat table's entry.
using sysSCOREBOARD_COLUMN_VALUE = void (*)(dsDATA& result, int drtIdx, dsSTRID function,
                                            const dsVECTOR_PARAM_LIST::REF& stat);

class sysUSER_SCOREBOARD {
public:
    struct COLUMN {
        dsSTRID name;
        dsSTRID uiEntry;
        dsSTRID item;
        int32_t kind = sysSCOREBOARD_PROP;
        int32_t dataType = sysSCOREBOARD_INT32;
    };

    sysUSER_SCOREBOARD();
    sysUSER_SCOREBOARD(const sysUSER_SCOREBOARD&) = delete;
    sysUSER_SCOREBOARD& operator=(const sysUSER_SCOREBOARD&) = delete;
    virtual ~sysUSER_SCOREBOARD();

    virtual bool Load(const psSECTION& section);
    // Forgets the rows and the own row fetched.
    virtual void ResetView();
    virtual void SetUser(const sysUSER::REF& user);
    virtual void RequestOwnRows();
    // Ranks first..last of the board; the view keys name no other period
    // here (one is kept).
    virtual void RequestRows(dsSTRID view, dsSTRID second, int first, int last);
    virtual bool IsFinished() const { return m_request == 0; }
    virtual int GetUserRank() const;
    // The own row's values in column order (empty without one).
    virtual dsREF_VECTOR::REF GetOwnValues() const;
    virtual int GetTotalRowNum() const { return m_totalRows; }
    virtual bool HasOwnScore() const { return m_hasOwn; }
    // Nothing: answers come on the store's callback run.
    virtual void Update() {}
    // Drops the running request: it finishes as failed on the next
    // callback run.
    virtual void Cancel();
    virtual bool IsTimeout() const { return m_state == 2; }
    virtual int GetFirstRow() const { return 1; }
    virtual dsVECTOR_PARAM_LIST::REF GetRowValues(int row) const;
    virtual dsVECTOR_PARAM_LIST::REF GetRowGamer(int row) const;
    virtual int GetLastRow() const { return int(m_rows.size()); }
    virtual void WriteStats(const sysUSER::REF& user, const gsSESSION* session, const dsREF_VECTOR::REF& stats,
                            sysSCOREBOARD_COLUMN_VALUE columnValue);
    // Empties the board on the store.
    virtual void DebugReset();

    const dsVECTOR<COLUMN>& GetColumns() const { return m_columns; }
    const dsVECTOR<dsSTRING>& GetDurations() const { return m_durations; }
    const dsSTRING& GetName() const { return m_name; }
    int32_t GetState() const { return m_state; }

private:
    // The store's answer to the running request.
    struct ANSWER final : pltSTORE_CALLBACK {
        void Run(const void* data, int size) override;
        sysUSER_SCOREBOARD* owner = nullptr;
    };

    void Start(int callbackId, int32_t request);
    void Finish(int32_t request, bool success);
    dsVECTOR_PARAM_LIST::REF Values(const pltLEADERBOARD_ROW& row) const;
    uint64_t UserId() const;

    dsVECTOR<COLUMN> m_columns;
    dsVECTOR<dsSTRING> m_durations;
    int32_t m_state = 0;
    dsSTRING m_name;
    sysUSER::REF m_user;
    ANSWER m_answer;
    int32_t m_request = 0;
    int m_requestKind = 0;
    bool m_cancelled = false;
    std::vector<pltLEADERBOARD_ROW> m_rows;
    pltLEADERBOARD_ROW m_own;
    bool m_hasOwn = false;
    int m_totalRows = 0;
};
