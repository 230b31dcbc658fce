// Trophies: statistic items (stat_item.h) with an unlock rule, of five kinds.
//
// The trophy system (stat_trophy_sys.h) makes one per trophy section, of the
// kind its "type" names: a counter (statTROPHY_COUNTER: unlocks when the
// value reaches "unlock"; "milestoneStep" fires "OnTrophyMilestoneReached"
// at every multiple), a timed counter (statTROPHY_TIMED_COUNTER: "unlock"
// events within "timer_interval" ms of the game clock, a sliding window or,
// with "expandable_interval", one that restarts after a longer gap), a timer
// (statTROPHY_TIMER: a counting event starts a game timer of
// "timer_interval" ms, a submit while it runs unlocks, and with
// "is_auto_unlock" so does its expiry), a record counter
// (statTROPHY_RECORD_COUNTER: keeps the value of the last submit, never
// unlocks) and a set (statTROPHY_SET: unlocks when all of "set" are
// unlocked, or, with "levels", its members one after the other).
//
// A trophy counts only while enabled (its rules subscribe on the first
// Enable and stay subscribed; while disabled Apply ignores everything). At
// a first unlock it tells its observers (action 4 with its id), announces
// its reward points ("Stat_AddReward") and fires "OnTrophyUnlocked"
// {"id"}; at every unlock "OnTrophyUnlockedEventOnly" {"id"}. Observers are
// the trophy system's listener and, for a member, its set.
//
// Saved values (little-endian, in the trophy system's data): counters in
// 1, 2 or 4 bytes as "unlock" is below 256, at most 65535, or more (a value
// past the width's range is saved as the range's top, which still reads as
// unlocked); a timer 1 byte; a record counter the value and the record, 4
// bytes each; a set nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/mpgame/mpg_game_timer.h"
#include "engine/user/stat_item.h"

class fioFILE;

class statTROPHY : public statCOUNTER {
public:
    // statCOUNTER::Load, then "params" and "ui".
    bool Load(const psSECTION& section, statITEM_SET& owner) override;

    // Reads the kind's saved value only when all of it is left in the file
    // (else false, nothing read); with apply false the value is dropped.
    virtual bool ReadValue(fioFILE& file, bool apply) = 0;
    // False when the file refuses the room.
    virtual bool WriteValue(fioFILE& file) const = 0;

    // Subscribes the rules not yet subscribed; active.
    virtual void Enable();
    virtual void Disable() { m_active = false; }
    virtual bool IsUnlocked() const = 0;
    virtual dsDATA GetValue() const = 0;
    virtual int GetScores() const { return IsUnlocked() ? 1 : 0; }
    virtual int GetScoresMax() const { return 1; }
    // After the saved data was read.
    virtual void AfterLoad() {}
    // A member; null outside the members.
    virtual statTROPHY* GetChild(int index) const
    {
        (void)index;
        return nullptr;
    }
    virtual int GetChildrenCount() const { return 0; }
    // A new list: the "ui" texts, "id", "childrenCount", "scores",
    // "scoresMax", "locked", "reward".
    dsVECTOR_PARAM_LIST::REF GetUIInfo() const;
    // A new list of the "params" entries.
    dsVECTOR_PARAM_LIST::REF GetParams() const;

    virtual void DBG_Unlock() = 0;
    virtual void DBG_Clear() = 0;
    // DBG_Clear, then the value.
    virtual void DBG_SetValue(int value);
    virtual int DBG_GetUnlockValue() const { return -1; }

    // The common unlock step: observers, reward and events.
    void OnUnlocked(bool again);
    // An object told of this trophy's changes (weakly held).
    void AddObserver(statITEM* observer) { m_observers.emplace_back(observer); }
    bool IsActive() const { return m_active; }

protected:
    // Apply(action, id) on every live observer.
    void Notify(int action);

    dsVECTOR_PARAM_LIST m_params;
    dsVECTOR_PARAM_LIST m_ui;
    std::vector<dsWEAK_REF<statITEM>> m_observers;
    bool m_active = false;
};

class statTROPHY_COUNTER : public statTROPHY {
public:
    void Apply(int action, const dsDATA& amount) override;
    // statTROPHY::Load, "unlock" (1) and "milestoneStep" (0).
    bool Load(const psSECTION& section, statITEM_SET& owner) override;
    bool ReadValue(fioFILE& file, bool apply) override;
    bool WriteValue(fioFILE& file) const override;
    // Only while locked.
    void Enable() override;
    bool IsUnlocked() const override { return m_value >= m_unlock; }
    dsDATA GetValue() const override { return dsDATA(m_value); }
    int GetScores() const override { return m_value; }
    int GetScoresMax() const override { return m_unlock; }
    void DBG_Unlock() override;
    void DBG_Clear() override;
    int DBG_GetUnlockValue() const override { return m_unlock; }

    // The saved value's width in bytes: 1, 2 or 4.
    int GetValueBytes() const;

protected:
    int m_unlock = 1;
    int m_milestoneStep = 0;
};

class statTROPHY_TIMED_COUNTER : public statTROPHY_COUNTER {
public:
    void Apply(int action, const dsDATA& amount) override;
    // The counter's Load with aggregation "last", "timer_interval" (60000)
    // and "expandable_interval" (false).
    bool Load(const psSECTION& section, statITEM_SET& owner) override;

private:
    bool m_expandable = false;
    int m_window = 60000;
    std::deque<uint32_t> m_timestamps;
};

class statTROPHY_TIMER : public statTROPHY {
public:
    void Apply(int action, const dsDATA& amount) override;
    // statTROPHY::Load, "timer_interval" (60000) and "is_auto_unlock".
    bool Load(const psSECTION& section, statITEM_SET& owner) override;
    bool ReadValue(fioFILE& file, bool apply) override;
    bool WriteValue(fioFILE& file) const override;
    bool IsUnlocked() const override { return m_unlocked; }
    dsDATA GetValue() const override { return dsDATA(1); }
    void DBG_Unlock() override { Unlock(); }
    void DBG_Clear() override;

    bool IsStarted() const { return m_started; }
    const GAME_TIMER& GetTimer() const { return m_timer; }

private:
    void Unlock();
    static void OnExpired(void* self);

    int m_interval = 60000;
    GAME_TIMER m_timer;
    bool m_unlocked = false;
    bool m_started = false;
};

class statTROPHY_RECORD_COUNTER : public statTROPHY {
public:
    void Apply(int action, const dsDATA& amount) override;
    bool ReadValue(fioFILE& file, bool apply) override;
    bool WriteValue(fioFILE& file) const override;
    bool IsUnlocked() const override { return false; }
    dsDATA GetValue() const override { return dsDATA(m_record); }
    int GetScores() const override { return m_record; }
    int GetScoresMax() const override { return m_record; }
    void DBG_Unlock() override {}
    void DBG_Clear() override;

private:
    int m_record = 0;
};

class statTROPHY_SET : public statTROPHY {
public:
    void Apply(int action, const dsDATA& amount) override;
    // statTROPHY::Load, then the members of "set" or else "levels", each
    // made by the owner (a member that fails is left out); false with
    // neither key.
    bool Load(const psSECTION& section, statITEM_SET& owner) override;
    bool ReadValue(fioFILE&, bool) override { return true; }
    bool WriteValue(fioFILE&) const override { return true; }
    void Enable() override;
    void Disable() override;
    bool IsUnlocked() const override { return m_completed; }
    dsDATA GetValue() const override { return dsDATA(m_completed ? 1 : 0); }
    void AfterLoad() override;
    statTROPHY* GetChild(int index) const override;
    int GetChildrenCount() const override { return int(m_members.size()); }
    void DBG_Unlock() override;
    void DBG_Clear() override;

    int GetCurrentLevel() const { return m_current; }

private:
    // Enable or Disable members [from, to) that still exist.
    void EnableMembers(int from, int to, bool enable) const;
    void Complete();

    std::vector<dsWEAK_REF<statTROPHY>> m_members;
    bool m_completed = false;
    bool m_levels = false;
    int m_current = 0;
};
