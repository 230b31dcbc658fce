// The user statistics manager "sslUserStat": the scoreboards of
// "user_stat.ps", the game session's statistics, the active user's own
// scores, and each signed-in user's trophy system.
//
// Create registers the script types "refUSER_SCOREBOARD" and
// "refTROPHY_SYS" (stat_trophy_sys.h), makes the one manager and reads
// "user_stat.ps": "ssl" (compiled into the object's class), "items" (the
// user counters, stat_user_item_set.h) and "scoreboards" (each loaded as a
// statSCOREBOARD, stat_scoreboard.h; one that fails or repeats a name is
// dropped; kept sorted by name identity).
//
// A session (SetSession) activates the items and raises "OnSessionStart()";
// stopping it raises "OnSessionEnd()" and deactivates them; a second start
// and a stop without a session are ignored. RequestOwnStat reads the event
// variable "CurrentMode" upper-cased as the current mode, empties the
// final stat table and starts the own-score request of the scoreboard
// named like it. Update (its user id unused) writes the final stat table
// for the active user to that scoreboard; nothing while the table is empty
// or no scoreboard matches. Poll, once a frame, finishes the scoreboards'
// finished requests.
//
// Events heard: "gsUserSignedOut" {"userID"} drops that user's
// "trophy_sys"; "gsUserPrimaryChanged" drops every other user's;
// "gsUserOffline" cancels the running requests; "dbgResetScoreboards"
// empties every board.
//
// LoadUserTrophySystem, which the saves manager calls for each user whose
// trophies it installs, builds a signed-in user's trophy system from
// "trophies.ps" (statCreateUserTrophySys), keeps it in the user's data
// list under "trophy_sys" (replacing an older one) and fires
// "gsUserTrophySysChanged" {"userID"}; false, nothing changed or fired,
// for a user not signed in or a file that does not load. It needs no
// manager.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_string.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/user/stat_scoreboard.h"
#include "engine/user/stat_user_item_set.h"

class gsSESSION;

class sslUserStat {
public:
    sslUserStat(const sslUserStat&) = delete;
    sslUserStat& operator=(const sslUserStat&) = delete;

    // Makes the manager from "user_stat.ps" when none exists; true.
    static bool Create();
    // The same from a section already read (tools and tests).
    static bool CreateFrom(const psSECTION& file);
    // Adds Poll to the frame's callbacks; true.
    static bool RegisterPoll();
    static void Destroy();
    static sslUserStat* Get();
    // Per frame, when the manager exists.
    static void Poll();

    void SetSession(gsSESSION* session);
    bool HasSession() const { return m_session != nullptr; }
    void Update(int userId);
    void UpdateActiveUser();
    bool RequestOwnStat();
    // Empties `result` and calls the script function with {"drtIdx",
    // "stat"}; its return value becomes the result.
    void GetPropertyValue(dsDATA& result, dsSTRID function, int drtIdx, const dsVECTOR_PARAM_LIST::REF& stat) const;
    static bool LoadUserTrophySystem(int userIdx);

    // The scoreboard of that name; a new empty one for an unknown name.
    statSCOREBOARD::REF GetScoreboard(dsSTRID name) const;
    const std::vector<statSCOREBOARD::REF>& GetScoreboards() const { return m_scoreboards; }
    const statUSER_ITEM_SET& GetItems() const { return m_items; }
    // Shares the vector as the final stat table.
    void SetFinalStatTable(const dsREF_VECTOR::REF& table);
    const dsREF_VECTOR::REF& GetFinalStatTable() const { return m_finalStats; }
    const dsSTRING& GetCurrentMode() const { return m_currentMode; }
    const sslOBJ_REF& GetScriptObject() const { return m_object; }

private:
    class RECEIVER final : public dsEVENT_HANDLER {
    public:
        void HandleEvent(const dsEVENT* event) override;
        sslUserStat* owner = nullptr;
    };

    sslUserStat() = default;
    ~sslUserStat();

    void Init(const psSECTION& file);
    // The script class and the object "sslUserStat" (gs_user_stat_script.cpp).
    void CreateScriptObject(const psSECTION& file);
    void RemoveScriptObject();
    void RaiseSessionEvent(int which);
    void HandleEvent(const dsEVENT& event);
    // The scoreboard whose name text equals the current mode, or null.
    statSCOREBOARD* FindCurrent() const;
    void Listen(bool on);

    RECEIVER m_receiver;
    sslCLASS_REF m_class;
    sslOBJ_REF m_object;
    int m_sessionEvents[2] = {-1, -1};
    std::vector<statSCOREBOARD::REF> m_scoreboards;
    statUSER_ITEM_SET m_items;
    gsSESSION* m_session = nullptr;
    dsREF_VECTOR::REF m_finalStats;
    dsSTRING m_currentMode;
    std::vector<int32_t> m_events;
};
