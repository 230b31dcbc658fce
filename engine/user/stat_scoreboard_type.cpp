// The script type "refUSER_SCOREBOARD" (stat_scoreboard.h): scoreboard
// handles as values, with the methods scripts call on them.
#include "engine/user/stat_scoreboard.h"

namespace {

template <bool isConst, class R, class... A>
using BOARD_METHOD = ds_data_call::FreeHandler<isConst, statSCOREBOARD, R, A...>;

// Wraps a shared list handle as a script value; the type passed to AssignTyped has to match the
// handle pointed to.
dsDATA ListData(const dsVECTOR_PARAM_LIST::REF& list)
{
    dsDATA value;
    value.AssignTyped(&dsGetRefParamListType(), &list);
    return value;
}

// The board's own call returns nothing, so the script gets true even when there is no platform
// side to reset.
bool ResetView(statSCOREBOARD& board)
{
    board.ResetView();
    return true;
}

// The views are only stored here; the next PrepareRows passes them on, so rows already fetched do
// not change.
bool SetView(statSCOREBOARD& board, dsSTRID view, dsSTRID second)
{
    board.SetView(view, second);
    return true;
}

// True means that the request was started, not that rows are there: the outcome comes with
// onPrepareRowsFinished.
bool PrepareRows(statSCOREBOARD& board, int first, int second) { return board.PrepareRows(first, second); }
bool PrepareUserRows(statSCOREBOARD& board) { return board.PrepareUserRows(); }
// A position outside the rows still gives the script a list, an empty one, rather than an empty
// value.
dsDATA GetRow(statSCOREBOARD& board, int index) { return ListData(board.GetRow(index)); }
dsDATA GetGamerIDByRank(statSCOREBOARD& board, int rank) { return ListData(board.GetGamerIDByRank(rank)); }
int GetRowNum(statSCOREBOARD& board) { return board.GetRowNum(); }
dsSTRID GetColName(statSCOREBOARD& board, int index) { return board.GetColName(index); }
int GetColNum(statSCOREBOARD& board) { return board.GetColNum(); }
int GetTotalRowNum(statSCOREBOARD& board) { return board.GetTotalRowNum(); }
bool HasOwnScore(statSCOREBOARD& board) { return board.HasOwnScore(); }
int GetUserRank(statSCOREBOARD& board) { return board.GetUserRank(); }
bool IsTimeout(statSCOREBOARD& board) { return board.IsTimeout(); }
void Cancel(statSCOREBOARD& board) { board.Cancel(); }

// The handlers of the method table; the table does not own them.
struct BOARD_METHODS {
    BOARD_METHOD<false, bool> resetView{&ResetView};
    BOARD_METHOD<false, bool, dsSTRID, dsSTRID> setView{&SetView};
    BOARD_METHOD<false, bool, int, int> prepareRows{&PrepareRows};
    BOARD_METHOD<false, bool> prepareUserRows{&PrepareUserRows};
    BOARD_METHOD<false, dsDATA, int> getRow{&GetRow};
    BOARD_METHOD<false, dsDATA, int> getGamerIDByRank{&GetGamerIDByRank};
    BOARD_METHOD<true, int> getRowNum{&GetRowNum};
    BOARD_METHOD<true, dsSTRID, int> getColName{&GetColName};
    BOARD_METHOD<true, int> getColNum{&GetColNum};
    BOARD_METHOD<false, int> getTotalRowNum{&GetTotalRowNum};
    BOARD_METHOD<false, bool> hasOwnScore{&HasOwnScore};
    BOARD_METHOD<false, int> getUserRank{&GetUserRank};
    BOARD_METHOD<false, bool> isTimeout{&IsTimeout};
    BOARD_METHOD<false, void> cancel{&Cancel};
};

int RegisterScoreboardType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<statSCOREBOARD::REF>;
    const int index = TYPE::Register();
    // Static because the method table keeps the addresses of these handlers: they have to outlive
    // this function.
    static const BOARD_METHODS methods;
    auto& table = ds_data::RefMethods<statSCOREBOARD>();
    // These texts are the names scripts call, so changing one breaks the scripts that use it.
    table.Add(dsSTRID("ResetView"), &methods.resetView);
    table.Add(dsSTRID("SetView"), &methods.setView);
    table.Add(dsSTRID("PrepareRows"), &methods.prepareRows);
    table.Add(dsSTRID("PrepareUserRows"), &methods.prepareUserRows);
    table.Add(dsSTRID("GetRow"), &methods.getRow);
    table.Add(dsSTRID("GetGamerIDByRank"), &methods.getGamerIDByRank);
    table.Add(dsSTRID("GetRowNum"), &methods.getRowNum);
    table.Add(dsSTRID("GetColName"), &methods.getColName);
    table.Add(dsSTRID("GetColNum"), &methods.getColNum);
    table.Add(dsSTRID("GetTotalRowNum"), &methods.getTotalRowNum);
    table.Add(dsSTRID("HasOwnScore"), &methods.hasOwnScore);
    table.Add(dsSTRID("GetUserRank"), &methods.getUserRank);
    table.Add(dsSTRID("IsTimeout"), &methods.isTimeout);
    table.Add(dsSTRID("Cancel"), &methods.cancel);
    return index;
}

}   // namespace

const dsDATA_TYPE& statGetRefScoreboardType()
{
    // The local static runs the registration once, on the first call, so type and methods are in
    // place before Instance hands the type out.
    static const int index = RegisterScoreboardType();
    (void)index;
    return ds_data::dsDATA_TYPE_IMPL<statSCOREBOARD::REF>::Instance();
}

dsDATA statDataFromScoreboard(const statSCOREBOARD::REF& scoreboard)
{
    dsDATA value;
    // An empty handle gives an empty value rather than a typed one with no board behind it. Going
    // through statGetRefScoreboardType also registers the type if this is its first use.
    if (!scoreboard.IsEmpty())
        value.AssignTyped(&statGetRefScoreboardType(), &scoreboard);
    return value;
}
