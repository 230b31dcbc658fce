// Kill statistics: the manager behind the global script object
// "droKillStatMgr". Scripts report each kill of the local player with the
// event "Stat_KillLocal" {"IsSuicide", "sameTeam", "fragsForKill",
// "dmgtype", "type", "VictimGravity", "headshot"} and end a run with
// "Stat_Die", "Stat_MapStarted" or "Stat_MapFinished".
//
// While enabled, a kill that is no suicide, no team kill and worth frags
// counts a head shot and a finishing move ("type" "fatality_g0" or
// "fatality_g2"); unless its damage type is "pcvVectorChange" it joins the
// kill queue with its flags (bit 0 every kill, 1 not melee, 2 melee, 3
// "VictimGravity" "low", 4 "hi", 5 "fatality_g0", 6 "fatality_g2", 7
// "explosive_grenade", 8 "grap_wave_hg", 9 "grap_wave", 10 "dro_contact" or
// "dro_contact_heavy") and the game clock, then:
//   - the run: from 2 kills in a row, with rewards on, "Stat_AddReward"
//     {"RP"} (when the reward is not 0) and "Stat_KillInARow" {"value"};
//   - the streaks: kills older than the longest interval leave the queue;
//     for each streak kind k whose bit the newest kill has, the newest
//     kills with bit k each less than the kind's interval after the one
//     before make a streak; from 2, with rewards on, "Stat_AddReward" and
//     "Stat_KillStreak" {"value", "streakType"}.
// A list entry for n kills sits at index n - 2, its last entry covering
// longer runs. The run's and kind 0's sounds queue by rank (the highest
// since the last sound wins, the earlier on a tie); each queueing restarts
// a 0.5 s countdown, at whose end the pending sound plays once on the music
// actor, with or without rewards.
//
// The record "user_kill_stat" (the game data's "user_kill_stat.ps") holds "kill_in_a_row_rewards" (ints),
// "kill_in_a_row_sounds", "kill_streak_sounds" (strings) and
// "kill_streak_params" (sections {"name", "timer_interval", "reward"}, in
// kill-flag bit order). An entry of the wrong type (a reward that is no
// whole number, a sound name that is no text), a kind with a negative
// interval and kinds beyond the 32 flag bits are warned on stderr and
// skipped (a skipped sound name stays empty, so the later ones keep their
// places).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"

class psSECTION;

inline constexpr const char droKILL_STAT_OBJECT[] = "droKillStatMgr";
inline constexpr const char droKILL_STAT_RECORD[] = "user_kill_stat";
inline constexpr const char droKILL_STAT_FILE[] = "user_kill_stat.ps";

class droKILL_STAT_MGR final : public iaOBJECT, public dsEVENT_HANDLER {
public:
    static constexpr float SOUND_DELAY = 0.5f;
    static constexpr int32_t MAX_KINDS = 32;

    struct STREAK_KIND {
        dsSTRING name;
        float interval = 0.0f;
        std::vector<int32_t> rewards;
    };

    droKILL_STAT_MGR();
    // Unsubscribes the four events.
    ~droKILL_STAT_MGR() override;

    // The frame: the sound countdown.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void HandleEvent(const dsEVENT* event) override;
    // Subscribes the four events for the calling thread (once).
    bool Subscribe();

    // --- the script functions ---
    void Enable(bool rewards);
    void Disable();
    void ResetQueue();
    int32_t GetBestStreak() const { return m_bestStreak; }
    int32_t GetHeadshots() const { return m_headshots; }
    int32_t GetFinishingMoves() const { return m_finishingMoves; }

    // A kill at the game time `now` (see the top).
    void Kill(const dsPARAM_LIST_VIEW& params, float now);
    // The kill queue, the run and the sound queue emptied.
    void Reset();
    // The record's lists and kinds (see the top); a null section leaves
    // them empty. Warnings go to stderr, each naming `where`.
    void Load(const psSECTION& record, const char* where);
    // The sound countdown by dt; the pending sound plays when it ends.
    void AdvanceSounds(float dt);

    bool IsEnabled() const { return m_enabled; }
    bool AreRewardsEnabled() const { return m_rewards; }
    int32_t GetKillsInARow() const { return m_killsInARow; }
    int32_t GetQueuedKills() const { return int32_t(m_kills.size()); }
    const std::vector<STREAK_KIND>& GetKinds() const { return m_kinds; }
    float GetLongestInterval() const { return m_longestInterval; }
    const std::vector<int32_t>& GetInARowRewards() const { return m_inARowRewards; }
    const std::vector<dsSTRING>& GetInARowSounds() const { return m_inARowSounds; }
    const std::vector<dsSTRING>& GetStreakSounds() const { return m_streakSounds; }
    const dsSTRING& GetPendingSound() const { return m_pendingSound; }
    // The sounds played so far, oldest first.
    const std::vector<std::string>& GetPlayedSounds() const { return m_played; }

    const sslOBJ_REF& GetScriptObject() const { return m_script; }
    void SetScriptObject(const sslOBJ_REF& object) { m_script = object; }

private:
    struct KILL {
        uint32_t flags;
        float time;
    };
    void InARow();
    void Streaks(float now);
    void QueueSound(const dsSTRING& name, int32_t rank);
    void FireReward(int32_t reward);

    // The kill queue: newest last; the oldest leave from the front.
    std::vector<KILL> m_kills;
    int32_t m_killsInARow = 0;
    int32_t m_bestStreak = 0;
    int32_t m_headshots = 0;
    int32_t m_finishingMoves = 0;
    std::vector<int32_t> m_inARowRewards;
    std::vector<dsSTRING> m_inARowSounds;
    std::vector<dsSTRING> m_streakSounds;
    std::vector<STREAK_KIND> m_kinds;
    float m_longestInterval = 0.0f;
    bool m_rewards = false;
    bool m_enabled = false;
    dsSTRING m_pendingSound;
    int32_t m_pendingRank = 0;
    float m_countdown = 0.0f;
    bool m_counting = false;
    std::vector<std::string> m_played;
    sslOBJ_REF m_script;
    int32_t m_events[4] = {-1, -1, -1, -1};
    bool m_subscribed = false;
};

// The entry of a list for n (index n - 2, the last for longer; the
// fallback for an empty list or n below 2).
template <class T>
T droKillStatEntry(const std::vector<T>& list, int32_t n, const T& fallback)
{
    if (list.empty() || n < 2)
        return fallback;
    const size_t index = size_t(n) - 2 < list.size() ? size_t(n) - 2 : list.size() - 1;
    return list[index];
}

// Makes the manager (once): its script object "droKillStatMgr", the four
// events, the record "user_kill_stat"; true.
bool droCreateKillStatMgr();
// The game's registration of it.
bool droRegisterKillStats();
// Removes the manager and its script object.
void droReleaseKillStatMgr();
droKILL_STAT_MGR* droGetKillStatMgr();
