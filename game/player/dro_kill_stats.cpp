/*
 * Turns reported kills into counts, reward events and a delayed announcement sound, and offers the
 * manager to scripts through native callbacks. HandleEvent hands a kill to Kill, which sorts it
 * into flag bits, queues it and runs InARow and then Streaks; both fire rewards and put sounds
 * forward through QueueSound. The frame message drives AdvanceSounds, which plays the winning
 * sound once the countdown ends. Kills are ignored until Enable is called, and the reward and
 * sound tables stay empty until Load fills them.
 */
#include "game/player/dro_kill_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_native.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/sndactor/gs_music_sys.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Set only once the actor manager has started the object, and cleared by both the release function
// and the destructor.
droKILL_STAT_MGR* gKillStats = nullptr;

// The order matters: HandleEvent treats index 0 as the kill and the other three as resets, using
// the same indices in m_events.
constexpr const char* kKillStatEvents[4] = {"Stat_KillLocal", "Stat_MapStarted", "Stat_MapFinished", "Stat_Die"};

// A missing key reads as false, and the two readers below likewise give 0 and an empty text, so a
// script may leave out what does not apply.
bool KillStatBool(const dsPARAM_LIST_VIEW& params, const char* key)
{
    const dsPARAM* entry = params.FindByName(key);
    return entry && entry->value.AsBool();
}

int32_t KillStatInt(const dsPARAM_LIST_VIEW& params, const char* key)
{
    const dsPARAM* entry = params.FindByName(key);
    return entry ? entry->value.AsInt() : 0;
}

dsSTRING KillStatText(const dsPARAM_LIST_VIEW& params, const char* key)
{
    const dsPARAM* entry = params.FindByName(key);
    return entry ? entry->value.AsString() : dsSTRING();
}

bool KillStatIs(const dsSTRING& text, const char* value) { return std::strcmp(text.CStr(), value) == 0; }

// A value without a type gives dsTYPE_ID_NONE, so the checks below need no null test of their own.
int KillStatTypeOf(const dsDATA& value) { return value.GetType() ? value.GetType()->GetTypeId() : dsTYPE_ID_NONE; }

bool KillStatIsWhole(const dsDATA& value)
{
    const int type = KillStatTypeOf(value);
    return type >= dsTYPE_ID_CHAR && type <= dsTYPE_ID_DWORD;
}

bool KillStatIsText(const dsDATA& value)
{
    const int type = KillStatTypeOf(value);
    return type == dsTYPE_ID_STRING || type == dsTYPE_ID_STRID;
}

// The whole numbers of the array; others warned and left out.
std::vector<int32_t> KillStatReadRewards(const psARRAY& array, const char* key, const char* where)
{
    // A skipped entry leaves no gap: 100, a text, 300 becomes {100, 300}, so 300 is the entry for
    // 3 kills.
    std::vector<int32_t> out;
    for (int i = 0; i < array.Count(); ++i) {
        const dsDATA value = array.Get(i);
        if (!KillStatIsWhole(value)) {
            std::fprintf(stderr, "%s: %s[%d] is no whole number; skipped\n", where, key, i);
            continue;
        }
        out.push_back(value.AsInt());
    }
    return out;
}

// The texts of the array; others warned and kept empty.
std::vector<dsSTRING> KillStatReadSounds(const psARRAY& array, const char* key, const char* where)
{
    std::vector<dsSTRING> out;
    for (int i = 0; i < array.Count(); ++i) {
        const dsDATA value = array.Get(i);
        if (!KillStatIsText(value)) {
            std::fprintf(stderr, "%s: %s[%d] is no sound name; skipped\n", where, key, i);
            // The empty name holds the index, which stands for a kill count; QueueSound never
            // makes an empty name the pending sound.
            out.emplace_back();
            continue;
        }
        out.push_back(value.AsString());
    }
    return out;
}

// --- the script functions ---------------------------------------------------------------

droKILL_STAT_MGR* KillStatSelf(const sslOBJ_REF& self)
{
    // The cast relies on droCreateKillStatMgr passing the manager as the script object's native.
    // Callers must handle the null result.
    return self.IsNull() ? nullptr : static_cast<droKILL_STAT_MGR*>(self.GetNative());
}

void KillStatEnable(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // arguments[0] is read below, so the call is refused before any state changes when no argument
    // came.
    if (!arguments || count < 1) {
        ds_data_call::ReportMissingArguments(1);
        return;
    }
    if (droKILL_STAT_MGR* manager = KillStatSelf(self))
        manager->Enable(arguments[0].AsBool());
}
void KillStatDisable(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (droKILL_STAT_MGR* manager = KillStatSelf(self))
        manager->Disable();
}
void KillStatResetQueue(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (droKILL_STAT_MGR* manager = KillStatSelf(self))
        manager->ResetQueue();
}
// Makes one callback per getter by taking the getter as a template argument; without a manager the
// script receives 0.
template <int32_t (droKILL_STAT_MGR::*COUNT)() const>
void KillStatCount(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const droKILL_STAT_MGR* manager = KillStatSelf(self);
    if (result)
        result->AssignInt(manager ? (manager->*COUNT)() : 0);
}

struct KILL_STAT_NATIVE {
    const char* signature;
    sslCB_FUNC_EX callback;
};
// Each signature must agree with what its callback reads and returns, since the callbacks take
// their arguments by position.
const KILL_STAT_NATIVE kKillStatNatives[] = {
    {"Enable(enable_rewards : bool)", &KillStatEnable},
    {"Disable()", &KillStatDisable},
    {"ResetQueue()", &KillStatResetQueue},
    {"Stat_GetBestStreak() : int", &KillStatCount<&droKILL_STAT_MGR::GetBestStreak>},
    {"Stat_GetHeadshotsCount() : int", &KillStatCount<&droKILL_STAT_MGR::GetHeadshots>},
    {"Stat_GetFinishingMovesCount() : int", &KillStatCount<&droKILL_STAT_MGR::GetFinishingMoves>},
};

}   // namespace

droKILL_STAT_MGR::droKILL_STAT_MGR() : iaOBJECT(0) {}

droKILL_STAT_MGR::~droKILL_STAT_MGR()
{
    // The event manager may no longer exist when this runs, so it is asked for first.
    if (m_subscribed && dsEVENT_MGR::IsCreated())
        for (int32_t event : m_events)
            dsEVENT_MGR::Unsubscribe(event, this, 0);
    // An instance that was never registered, such as one that failed to start, must leave the
    // pointer alone.
    if (gKillStats == this)
        gKillStats = nullptr;
}

bool droKILL_STAT_MGR::Subscribe()
{
    if (m_subscribed)
        return true;
    if (!dsEVENT_MGR::IsCreated())
        return false;
    bool all = true;
    for (int i = 0; i < 4; ++i) {
        m_events[i] = dsEVENT_MGR::RegisterEventByText(kKillStatEvents[i]);
        // The call stands before "&& all" so that one failure does not short-circuit the remaining
        // subscriptions.
        all = dsEVENT_MGR::Subscribe(m_events[i], this, 0) && all;
    }
    // Set even if a subscription failed, so the destructor still removes those that succeeded.
    m_subscribed = true;
    return all;
}

int droKILL_STAT_MGR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_UPDATE) {
        AdvanceSounds(gsFRAME_STATE::GetFrameTime());
        return iaREPLY_CONTINUE;
    }
    return iaOBJECT::DefaultMessage(id, data, sender);
}

void droKILL_STAT_MGR::HandleEvent(const dsEVENT* event)
{
    if (!event)
        return;
    if (event->eventIndex == m_events[0]) {
        // The event carries a plain array, while Kill looks its keys up by name through a list
        // view.
        dsVECTOR_PARAM_LIST params;
        for (int32_t i = 0; i < event->paramCount; ++i)
            params.Add(event->params[i].name, event->params[i].value);
        Kill(params, gsFRAME_STATE::GetGameTime());
    } else if (event->eventIndex == m_events[1] || event->eventIndex == m_events[2] ||
               event->eventIndex == m_events[3]) {
        Reset();
    }
}

// Clears the totals as well, so enabling again starts a fresh count. Disable keeps them, which
// lets scripts read the results afterwards.
void droKILL_STAT_MGR::Enable(bool rewards)
{
    m_bestStreak = 0;
    m_headshots = 0;
    m_finishingMoves = 0;
    m_rewards = rewards;
    Reset();
    m_enabled = true;
}

void droKILL_STAT_MGR::Disable()
{
    m_rewards = false;
    Reset();
    m_enabled = false;
}

void droKILL_STAT_MGR::ResetQueue() { Reset(); }

// Leaves the three totals, the loaded tables and the enabled and rewards flags as they are. The
// pending rank must drop together with the sound, or the next run's lower ranks would lose to a
// sound that is gone.
void droKILL_STAT_MGR::Reset()
{
    m_kills.clear();
    m_killsInARow = 0;
    m_pendingSound = dsSTRING();
    m_pendingRank = 0;
    m_counting = false;
    m_countdown = 0.0f;
}

void droKILL_STAT_MGR::Kill(const dsPARAM_LIST_VIEW& params, float now)
{
    // A report without "fragsForKill" reads as 0 and is ignored too.
    if (!m_enabled || KillStatBool(params, "IsSuicide") || KillStatBool(params, "sameTeam") ||
        KillStatInt(params, "fragsForKill") <= 0)
        return;
    const dsSTRING damage = KillStatText(params, "dmgtype");
    const dsSTRING type = KillStatText(params, "type");
    const dsSTRING gravity = KillStatText(params, "VictimGravity");
    if (KillStatBool(params, "headshot"))
        ++m_headshots;
    if (KillStatIs(type, "fatality_g2") || KillStatIs(type, "fatality_g0"))
        ++m_finishingMoves;
    const bool melee = KillStatIs(damage, "melee");
    // Bit k is matched with m_kinds[k] in Streaks, so these values and the record's order must
    // change together. A melee "fatality_g0" kill with "low" gravity gives 1 + 4 + 8 + 32 = 45.
    uint32_t flags = 1u;
    flags |= melee ? 4u : 2u;
    flags |= KillStatIs(gravity, "low") ? 8u : 0u;
    flags |= KillStatIs(gravity, "hi") ? 16u : 0u;
    flags |= KillStatIs(type, "fatality_g0") ? 32u : 0u;
    flags |= KillStatIs(type, "fatality_g2") ? 64u : 0u;
    flags |= KillStatIs(damage, "explosive_grenade") ? 128u : 0u;
    flags |= KillStatIs(damage, "grap_wave_hg") ? 256u : 0u;
    flags |= KillStatIs(damage, "grap_wave") ? 512u : 0u;
    flags |= KillStatIs(damage, "dro_contact") || KillStatIs(damage, "dro_contact_heavy") ? 1024u : 0u;
    // Comes after the head shot and finishing move counts, so such a kill still raises those but
    // neither lengthens a run nor queues a sound.
    if (KillStatIs(damage, "pcvVectorChange"))
        return;
    // Must precede Streaks, which takes the last queue element as the newest kill.
    m_kills.push_back(KILL{flags, now});
    InARow();
    Streaks(now);
}

void droKILL_STAT_MGR::FireReward(int32_t reward)
{
    // 0 is also the fallback for an empty reward list, so a missing table sends no event. Negative
    // rewards do go out.
    if (reward == 0 || !dsEVENT_MGR::IsCreated())
        return;
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("RP"), reward);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("Stat_AddReward"), &params);
}

// The run has no time limit; only Reset ends it. With rewards {50, 100}, the second kill pays 50,
// and the third and every later one 100.
void droKILL_STAT_MGR::InARow()
{
    ++m_killsInARow;
    // Updated before the early return, so a single kill already gives a best streak of 1.
    m_bestStreak = std::max(m_bestStreak, m_killsInARow);
    const int32_t n = m_killsInARow;
    if (n < 2)
        return;
    if (m_rewards) {
        FireReward(droKillStatEntry(m_inARowRewards, n, 0));
        if (dsEVENT_MGR::IsCreated()) {
            dsVECTOR_PARAM_LIST params;
            params.AddInt(dsSTRID("value"), n);
            dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("Stat_KillInARow"), &params);
        }
    }
    QueueSound(droKillStatEntry(m_inARowSounds, n, dsSTRING()), n);
}

void droKILL_STAT_MGR::Streaks(float now)
{
    // Nothing older than the longest interval can belong to a streak.
    const auto kept = std::find_if(m_kills.begin(), m_kills.end(),
                                   [&](const KILL& kill) { return now - kill.time < m_longestInterval; });
    // Kills are queued in time order, so all the stale ones lie in front. Age is measured from
    // now, so a streak also spans less than m_longestInterval as a whole. With a longest interval
    // of 0 even the newest kill goes, and the size check below ends the work.
    m_kills.erase(m_kills.begin(), kept);
    if (m_kills.size() < 2)
        return;
    const uint32_t newest = m_kills.back().flags;
    // The MAX_KINDS bound keeps the shift below within the 32 bits of the flags.
    for (size_t k = 0; k < m_kinds.size() && k < size_t(MAX_KINDS); ++k) {
        const uint32_t bit = 1u << k;
        if (!(newest & bit))
            continue;
        const STREAK_KIND& kind = m_kinds[k];
        int32_t length = 1;
        // Holds the time of the later neighbour, so gaps are measured between adjacent kills, not
        // from now. With an interval of 4 and a longest interval of 10, kills at 10, 13 and 16
        // have gaps of 3 and 3 and make a streak of 3.
        float after = now;
        for (size_t i = m_kills.size() - 1; i-- > 0;) {
            const KILL& kill = m_kills[i];
            // A kill without the bit ends the streak instead of being passed over: melee, shot,
            // melee is a melee streak of 1. A gap equal to the interval ends it as well.
            if (!(kill.flags & bit) || !(after - kill.time < kind.interval))
                break;
            ++length;
            after = kill.time;
        }
        if (length < 2)
            continue;
        if (m_rewards) {
            FireReward(droKillStatEntry(kind.rewards, length, 0));
            if (dsEVENT_MGR::IsCreated()) {
                dsVECTOR_PARAM_LIST params;
                params.AddInt(dsSTRID("value"), length);
                params.Add(dsSTRID("streakType"), dsDATA::FromString(kind.name));
                dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("Stat_KillStreak"), &params);
            }
        }
        // Only kind 0 has sounds, as there is one sound list for all kinds. The length cannot
        // exceed m_killsInARow and QueueSound wants a higher rank, so this sound can win only
        // where the run's entry is empty.
        if (k == 0)
            QueueSound(droKillStatEntry(m_streakSounds, length, dsSTRING()), length);
    }
}

void droKILL_STAT_MGR::QueueSound(const dsSTRING& name, int32_t rank)
{
    if (!name.IsEmpty() && rank > m_pendingRank) {
        m_pendingSound = name;
        m_pendingRank = rank;
    }
    // Restarts even when the name is empty or loses on rank, so quick kills keep delaying the
    // sound. Ranks 2 and 3 queued 0.3 s apart play only the sound of rank 3, 0.5 s after the
    // second.
    m_countdown = SOUND_DELAY;
    m_counting = true;
}

void droKILL_STAT_MGR::AdvanceSounds(float dt)
{
    if (!m_counting)
        return;
    m_countdown -= dt;
    if (m_countdown > 0.0f)
        return;
    m_counting = false;
    if (!m_pendingSound.IsEmpty()) {
        // Recorded before the lookups, so the list also holds names that found no sound or no
        // music actor.
        m_played.emplace_back(m_pendingSound.CStr());
        // Looked up, not made: a name no sound data knows plays nothing.
        const dsSTRID id(m_pendingSound.CStr(), true);
        sslSystem* scripts = sslGetSystem();
        const sslOBJ_REF music = scripts ? scripts->FindObject(gsMUSIC_NAME) : sslOBJ_REF();
        void* native = music.IsNull() ? nullptr : music.GetNative();
        if (native && id.IsValid()) {
            sndPLAY_PARAMS params;
            static_cast<iaIACTOR*>(native)->PlaySoundEx(id, &params, "", false);
        }
    }
    // Cleared whether or not anything played, so that the next run can start again from rank 2.
    m_pendingSound = dsSTRING();
    m_pendingRank = 0;
}

void droKILL_STAT_MGR::Load(const psSECTION& record, const char* where)
{
    // Everything is emptied before the null check, so a failed reload leaves no old tables behind.
    Reset();
    m_inARowRewards.clear();
    m_inARowSounds.clear();
    m_streakSounds.clear();
    m_kinds.clear();
    m_longestInterval = 0.0f;
    if (record.IsNull())
        return;
    psARRAY array;
    if (record.ReadArray("kill_in_a_row_rewards", array))
        m_inARowRewards = KillStatReadRewards(array, "kill_in_a_row_rewards", where);
    if (record.ReadArray("kill_in_a_row_sounds", array))
        m_inARowSounds = KillStatReadSounds(array, "kill_in_a_row_sounds", where);
    if (record.ReadArray("kill_streak_sounds", array))
        m_streakSounds = KillStatReadSounds(array, "kill_streak_sounds", where);
    // Without this list there are no kinds and the longest interval stays 0, so only the run gives
    // rewards and sounds.
    if (!record.ReadArray("kill_streak_params", array))
        return;
    for (int i = 0; i < array.Count(); ++i) {
        if (int32_t(m_kinds.size()) >= MAX_KINDS) {
            std::fprintf(stderr, "%s: kill_streak_params has more than %d kinds; the rest are skipped\n", where,
                         int(MAX_KINDS));
            break;
        }
        const psSECTION section = array.GetSection(i);
        if (section.IsNull()) {
            std::fprintf(stderr, "%s: kill_streak_params[%d] is no section; skipped\n", where, i);
            continue;
        }
        STREAK_KIND kind;
        kind.name = section.GetStringDef("name", dsSTRING());
        kind.interval = section.GetFloatDef("timer_interval", 0.0f);
        // Written as a negation so that NaN is refused too. An interval of 0 is accepted but
        // yields no streak, since no gap is less than it.
        if (!(kind.interval >= 0.0f)) {
            std::fprintf(stderr, "%s: kill_streak_params[%d] has the interval %g; skipped\n", where, i,
                         double(kind.interval));
            continue;
        }
        psARRAY rewards;
        if (section.ReadArray("reward", rewards))
            kind.rewards = KillStatReadRewards(rewards, "reward", where);
        // Taken over accepted kinds only; Streaks prunes the queue by it, so it must cover the
        // longest of them.
        m_longestInterval = std::max(m_longestInterval, kind.interval);
        m_kinds.push_back(std::move(kind));
    }
}

// --- creation -----------------------------------------------------------------------------

bool droCreateKillStatMgr()
{
    if (gKillStats)
        return true;
    auto* manager = new (std::nothrow) droKILL_STAT_MGR();
    if (!manager)
        return false;
    // Until the start succeeds the object belongs to this function, which therefore deletes it on
    // failure.
    if (!iaMANAGER::Get().StartObject(manager, 0)) {
        delete manager;
        return false;
    }
    gKillStats = manager;
    // Without a script system, or with the name already taken, the manager still runs on events
    // alone.
    if (sslSystem* scripts = sslGetSystem(); scripts && !scripts->HasObject(droKILL_STAT_OBJECT)) {
        const sslCLASS_REF cls = scripts->CreateClass(sslCLASS_REF());
        if (!cls.IsNull()) {
            for (const KILL_STAT_NATIVE& native : kKillStatNatives) {
                int index = -1;
                cls.AddCbFuncEx(native.signature, native.callback, "", &index);
            }
            // The natives are added to the class before the object is made from it.
            manager->SetScriptObject(scripts->CreateObject(cls, droKILL_STAT_OBJECT, manager));
        }
    }
    manager->Subscribe();
    // Without a loader the section is null, and Load then leaves the tables empty; creation still
    // returns true.
    const psSECTION record =
        psLOADER::Get() ? psLOADER::Get()->LoadPakRecord(droKILL_STAT_FILE, "", droKILL_STAT_RECORD) : psSECTION();
    manager->Load(record, droKILL_STAT_RECORD);
    return true;
}

bool droRegisterKillStats() { return droCreateKillStatMgr(); }

void droReleaseKillStatMgr()
{
    droKILL_STAT_MGR* manager = gKillStats;
    if (!manager)
        return;
    // Cleared first, so droGetKillStatMgr returns null during the teardown.
    gKillStats = nullptr;
    if (sslSystem* scripts = sslGetSystem(); scripts && !manager->GetScriptObject().IsNull())
        scripts->RemoveObject(manager->GetScriptObject());
    // Drops the manager's own reference once the script system has removed the object, before the
    // manager itself goes.
    manager->SetScriptObject(sslOBJ_REF());
    iaMANAGER::Get().RemoveObject(manager, nullptr);
}

droKILL_STAT_MGR* droGetKillStatMgr() { return gKillStats; }
