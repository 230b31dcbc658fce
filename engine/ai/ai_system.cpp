/*
 * Advances the AI once per frame and keeps the lists of units, players, squads and navigation
 * systems that the rest of the AI works from. A unit comes in through RegisterUnit, is counted for
 * its team by ActivateUnit, and leaves through UnregisterUnit, which undoes both. Update hands the
 * shared unit entries to the time slicer, the pressure and the perception test. Squads, speakers
 * and watched objects are held by weak references, so lookups must expect a null and some removals
 * sweep out dead entries. The danger map is lent to the navigation manager by pointer, and
 * SetNavManager and the destructor take it back.
 */
#include "engine/ai/ai_system.h"

#include "engine/ai/ai_ns_record.h"
#include "engine/ai/ai_squad.h"
#include "engine/ai/ai_teams.h"

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/level/gs_level.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_crash.h"

namespace {
// Weak: the actor manager may destroy the system first (RemoveAll).
dsWEAK_REF<aiSYSTEM> gSystem;
}   // namespace

aiSYSTEM* aiGetSystem() { return gSystem.Get(); }
void aiSetSystem(aiSYSTEM* system)
{
    // Both records change together: a null system also leaves navigation without a host.
    gSystem.Set(system);
    navSetAiHost(system);
}

aiSYSTEM::aiSYSTEM() : m_exclamations(std::make_unique<aiEXCLAMATIONS>())
{
    m_exclamations->Load();
    m_workingUnits.Reserve(4);
    // Goes through the setter rather than assigning the member, so the new manager gets the danger
    // map as its penalty map and is flushed.
    SetNavManager(std::make_unique<navMANAGER>());
}

void aiSYSTEM::SetExclamations(std::unique_ptr<aiEXCLAMATIONS> exclamations)
{
    // Refusing null keeps m_exclamations non-null for the whole life of the system; Update,
    // OnLevelStarted and IsExclaiming use it without a test.
    if (exclamations)
        m_exclamations = std::move(exclamations);
}

aiSYSTEM::~aiSYSTEM()
{
    // Another system may have become the host since; only this one's own registration is
    // withdrawn.
    if (navGetAiHost() == this)
        navSetAiHost(nullptr);
    if (m_navManager)
        m_navManager->SetPenaltyMap(nullptr);
}

void aiSYSTEM::Update()
{
    iaIACTOR::Update();
    const bool paused = gsFRAME_STATE::TestMode(gsMODE_PAUSE) != 0;
    // DebugPause is called on the change only, not on each paused frame. The steps below run in
    // either state.
    if (paused != m_debugPaused) {
        m_debugPaused = paused;
        DebugPause(paused);
    }
    const float dt = gsFRAME_STATE::GetFrameTime();
    m_queries.Update(dt);
    m_exclamations->OnFrame(dt);
    m_strikeLocks.Update(dt);
    // The units choose their enemies among the players' records too.
    if (!m_targets.PlayersInStep())
        m_targets.RefreshPlayers();
    m_targets.Update(dt);
    m_timeSlicer.Update(m_unitEntries);
    m_pressure.Update(dt, m_unitEntries, m_playerEntries);
    m_groups.UpdateGroups(dt);
    if (dbgGetSwitch(aiDBG_KILL_ENEMIES))
        aiKillPlayersEnemies(m_unitEntries);
    // Cleared before the test, so the flag tells of this frame alone and does not stick once the
    // player is lost from sight.
    m_managerFlags &= ~aiMGR_PLAYER_PERCEIVED;
    if (aiSomeUnitPerceivesFirstPlayer(m_unitEntries))
        m_managerFlags |= aiMGR_PLAYER_PERCEIVED;
    dangers.Update();
    WarnOfMovingObjects();
    m_dangerMap.Update(dt);
    if (m_navManager) {
        m_navManager->Update();
        m_navManager->UpdateTemporaryBlocks(dt);
    }
    m_managerFlags |= aiMGR_UPDATED;
    // Cleared as the last step, so whatever runs inside the first Update after a reset still finds
    // IsJustReset true.
    m_managerFlags &= ~aiMGR_JUST_RESET;
}

bool aiSYSTEM::LevelStart()
{
    // A reload of the level that ran last keeps its navigation.
    const dsSTRING level(gsCurrentLevelName());
    // The comparison needs the values of the previous start, so both members are overwritten only
    // after this call.
    StartLevel(m_levelStarted && level == m_lastLevel);
    m_levelStarted = true;
    m_lastLevel = level;
    return iaIACTOR::LevelStart();
}

void aiSYSTEM::LevelEnd()
{
    EndLevel();
    // The navigation went with the level: the next start loads the scene's
    // again, also when it restarts the same level.
    m_levelStarted = false;
    m_strikeLocks.ClearSparse();
    // The nav systems' point records name the level's waypoints.
    aiGetNsRecords().Clear();
    iaIACTOR::LevelEnd();
}

void aiSYSTEM::OnSuspendChanged(bool suspended)
{
    iaIACTOR::OnSuspendChanged(suspended);
    m_groups.SetGroupsSuspended(suspended);
}

void aiSYSTEM::OnLevelStarted()
{
    iaIACTOR::OnLevelStarted();
    m_exclamations->OnInitLevel();
    m_groups.CreateNoEnemyGroups();
}

void aiSYSTEM::SetNavManager(std::unique_ptr<navMANAGER> manager)
{
    // The old manager gives up its pointer to the danger map before the assignment below destroys
    // it.
    if (m_navManager)
        m_navManager->SetPenaltyMap(nullptr);
    m_navManager = std::move(manager);
    if (m_navManager) {
        m_navManager->SetPenaltyMap(&m_dangerMap);
        // Flushed after the map is attached, so this pass already runs with the penalty map in
        // place.
        m_navManager->Flush();
    }
}

navNODE* aiSYSTEM::GetNavNode(int32_t id) const { return m_navManager ? m_navManager->GetWaypointAt(id) : nullptr; }

void aiSYSTEM::OnObjectRemoved(iaOBJECT* object) { m_dangerMap.OnObjectRemoved(object); }

void aiSYSTEM::AddDangerObject(entENTITY* entity, int32_t kind)
{
    (void)kind;
    if (!entity)
        return;
    m_dangerMap.AddObjectSource(entity);
    m_dangerObjects.Push(dsWEAK_REF<entENTITY>(entity));
}

// Unit entries, active marks and the per-system unit counts are not touched here; units take
// themselves out through UnregisterUnit.
void aiSYSTEM::Reset()
{
    m_groups.DestroyAllGroups();
    m_dangerMap.Clear();
    // The cleared map holds none of the systems in use: each is registered
    // again when a unit next enters it.
    m_navInUse.Clear();
    m_dangerObjects.Clear();
    m_queries.Clear();
    m_searchPoints.Clear();
}

void aiSYSTEM::AddSquad(aiSQUAD* squad)
{
    if (squad && !FindSquadEntry(squad))
        m_squads.Push(dsWEAK_REF<aiSQUAD>(squad));
}

void aiSYSTEM::RemoveSquad(aiSQUAD* squad)
{
    // Walks backwards so that erasing does not shift entries still to be visited. Squads that are
    // already gone are swept out too, so a null argument does just that sweep.
    for (int32_t i = m_squads.Count() - 1; i >= 0; --i)
        if (!m_squads[i].Get() || m_squads[i].Get() == squad)
            m_squads.Erase(i, 1);
}

aiSQUAD* aiSYSTEM::FindSquad(const char* name) const
{
    for (const auto& entry : m_squads)
        if (aiSQUAD* squad = entry.Get(); squad && name && squad->GetName() == dsSTRING(name))
            return squad;
    return nullptr;
}

// A null squad would match an entry whose squad is gone; AddSquad therefore tests for null before
// asking.
bool aiSYSTEM::FindSquadEntry(const aiSQUAD* squad) const
{
    for (const auto& entry : m_squads)
        if (entry.Get() == squad)
            return true;
    return false;
}

void aiSYSTEM::ActivateUnit(aiUNIT* unit)
{
    if (!unit || unit->GetAiData().active)
        return;
    m_dangerMap.AddUnitSources(unit);
    aiDATA& data = unit->GetAiData();
    data.active = true;
    // The team is remembered as counted, so that DeactivateUnit lowers the same count even if the
    // unit's team has changed in between.
    data.activeTeam = aiGetObjectTeam(unit);
    m_groups.GetTeamActive().Increase(data.activeTeam);
}

void aiSYSTEM::DeactivateUnit(aiUNIT* unit)
{
    if (!unit || !unit->GetAiData().active)
        return;
    aiDATA& data = unit->GetAiData();
    data.active = false;
    m_groups.GetTeamActive().Decrease(data.activeTeam);
    data.activeTeam = dsSTRID();
}

bool aiSYSTEM::IsUnitRegistered(const aiUNIT* unit) const
{
    for (const aiUNIT_ENTRY* entry : m_unitEntries)
        if (unit && entry && (entry->GetUnit() == unit || unit->HasOwnEntry(entry)))
            return true;
    return false;
}

bool aiSYSTEM::RegisterUnit(aiUNIT* unit)
{
    if (!unit || IsUnitRegistered(unit))
        return false;
    aiUNIT_ENTRY& entry = unit->GetOwnEntry();
    entry.SetTeam(aiTeamKey(aiGetObjectTeam(unit)));
    unit->GetAiData().entry = &entry;
    m_unitEntries.Push(&entry);
    m_groups.GetUnitList().Add(unit);
    EnsureAgent(unit);
    osDebugPrint(dsStrFormat("ai: unit %s joins the AI system: entries %d, unit list %d\n", unit->GetName().CStr(),
                             int(m_unitEntries.Count()), int(m_groups.GetUnitList().Count()))
                     .CStr());
    return true;
}

bool aiSYSTEM::UnregisterUnit(aiUNIT* unit, bool ownEntryOnly)
{
    if (!unit)
        return false;
    DeactivateUnit(unit);
    bool listed = false;
    // The whole list is walked, backwards because of the erasing, since more than one entry may
    // name the unit.
    for (int32_t i = m_unitEntries.Count() - 1; i >= 0; --i) {
        const aiUNIT_ENTRY* entry = m_unitEntries[i];
        if (unit->HasOwnEntry(entry) || (!ownEntryOnly && entry && entry->GetUnit() == unit)) {
            m_unitEntries.Erase(i);
            listed = true;
        }
    }
    m_groups.GetUnitList().Remove(unit);
    // Only a pointer to the unit's own entry is cleared; an entry set from outside stays in place.
    if (unit->HasOwnEntry(unit->GetAiData().entry))
        unit->GetAiData().entry = nullptr;
    return listed;
}

void aiSYSTEM::UnitTeamChanged(aiUNIT* unit)
{
    if (!unit)
        return;
    const dsSTRID team = aiGetObjectTeam(unit);
    if (aiUNIT_ENTRY* entry = unit->GetAiData().entry)
        entry->SetTeam(aiTeamKey(team));
    aiDATA& data = unit->GetAiData();
    // The unit already answers with its new team, so the old count is found through activeTeam.
    // With counts of 3 and 1, a move from the first team to the second leaves 2 and 2.
    if (data.active && data.activeTeam != team) {
        m_groups.GetTeamActive().Decrease(data.activeTeam);
        m_groups.GetTeamActive().Increase(team);
        data.activeTeam = team;
    }
}

void aiSYSTEM::UseNavSystem(int16_t index)
{
    // Uses are not counted: two calls with 5 register the system once, and a single
    // ReleaseNavSystem(5) takes it out again.
    if (m_navInUse.FindFrom(index) >= 0)
        return;
    m_navInUse.Push(index);
    m_dangerMap.RegisterNavSystem(index);
}

void aiSYSTEM::ReleaseNavSystem(int16_t index)
{
    const int32_t at = m_navInUse.FindFrom(index);
    if (at < 0)
        return;
    m_dangerMap.UnregisterNavSystem(index);
    m_navInUse.Erase(at);
}

int32_t aiSYSTEM::NavSystemUsers(int32_t index) const
{
    return index >= 0 && index < navMAX_SYSTEMS ? m_navUsers[index] : 0;
}

void aiSYSTEM::AddNavSystemUsers(int32_t index, int32_t delta)
{
    if (index < 0 || index >= navMAX_SYSTEMS)
        return;
    // A count of 2 with a delta of -3 would give -1 and is stored as 0.
    m_navUsers[index] = m_navUsers[index] + delta > 0 ? m_navUsers[index] + delta : 0;
}

int32_t aiSYSTEM::CountPlayers()
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    int32_t count = 0;
    for (int32_t i = 0; i < players.GetCount(); ++i)
        if (players.GetPlayer(i))
            ++count;
    return count;
}

bool aiSYSTEM::RebuildPlayerEntries()
{
    // Leaves before the list is cleared, so with no players the previous entries stay as they
    // were.
    if (CountPlayers() == 0)
        return false;
    m_playerEntries.Clear();
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        if (!player)
            continue;
        for (aiPARTICIPANT_TRACKER* tracker : m_trackers) {
            // Accept gets the slot number, not the position in the list: with slots 0 and 2 filled
            // and both accepted, it sees 0 and 2 while the entries land at 0 and 1.
            if (aiPLAYER_ENTRY* entry = tracker ? tracker->Accept(i, *player) : nullptr) {
                m_playerEntries.Push(entry);
                break;
            }
        }
    }
    return true;
}

void aiSYSTEM::UpdateTrackers(float dt)
{
    for (aiPARTICIPANT_TRACKER* tracker : m_trackers)
        if (tracker)
            tracker->Update(dt);
}

// --- registries ----------------------------------------------------------------------------

void aiSYSTEM::SetSpeaking(aiUNIT* unit, bool speaking)
{
    // The unit is taken out first in either case, so setting it speaking twice still lists it
    // once.
    for (int32_t i = m_speaking.Count() - 1; i >= 0; --i)
        if (!m_speaking[i].Get() || m_speaking[i].Get() == unit)
            m_speaking.Erase(i);
    if (unit && speaking)
        m_speaking.Push(dsWEAK_REF<aiUNIT>(unit));
}

bool aiSYSTEM::IsExclaiming(const aiUNIT* unit) const
{
    if (unit && !m_exclamations->GetCurrentEx(unit).IsEmpty())
        return true;
    for (const dsWEAK_REF<aiUNIT>& speaking : m_speaking)
        if (unit && speaking.Get() == unit)
            return true;
    return false;
}

void aiSYSTEM::RegisterDeathSmtObject(iaIACTOR* object)
{
    if (!object)
        return;
    for (const dsWEAK_REF<iaIACTOR>& listed : m_deathSmtObjects)
        if (listed.Get() == object)
            return;
    m_deathSmtObjects.Push(dsWEAK_REF<iaIACTOR>(object));
}

void aiSYSTEM::UnregisterDeathSmtObject(iaIACTOR* object)
{
    for (int32_t i = 0; i < m_deathSmtObjects.Count(); ++i) {
        // The null test keeps a null object from matching an entry whose object is gone.
        if (object && m_deathSmtObjects[i].Get() == object) {
            m_deathSmtObjects.Erase(i);
            return;
        }
    }
}

bool aiSYSTEM::AddEnemy(iaIACTOR* object)
{
    // A negative FindPlayer result means the object is not in the player list. Acquire may give no
    // record, and then nothing is marked.
    if (object && !aiIsBrain(object) && gsGetPlayerList().FindPlayer(object) < 0)
        if (aiTARGET* record = m_targets.Acquire(object))
            record->SetRegisteredEnemy(true);
    return false;
}

void aiSYSTEM::RemoveEnemy(iaIACTOR* object)
{
    if (object && !aiIsBrain(object) && gsGetPlayerList().FindPlayer(object) < 0)
        m_targets.Remove(object);
}

int32_t aiSYSTEM::FindFlagName(const char* name) const
{
    // A null name ends the loop before its first step and gives -1.
    for (int32_t i = 0; name && i < m_flagNames.Count(); ++i)
        if (m_flagNames[i] == name)
            return i;
    return -1;
}

int32_t aiSYSTEM::RegisterFlagName(const char* name)
{
    if (!name || !*name)
        return -1;
    const int32_t at = FindFlagName(name);
    return at >= 0 ? at : m_flagNames.Push(dsSTRING(name));
}

int32_t aiSYSTEM::s_nextBehaviourId = 0;
int32_t aiSYSTEM::s_liveBehaviours = 0;

int32_t aiSYSTEM::NextBehaviourId()
{
    const int32_t id = s_nextBehaviourId;
    // After 0xFFFFFF comes 0, so an id can repeat once 16777216 calls have been answered.
    s_nextBehaviourId = id >= 0xFFFFFF ? 0 : id + 1;
    return id;
}

// Values outside the counter's range, such as -1 or 0x1000000, restart it at 0, which keeps
// NextBehaviourId within 24 bits.
void aiSYSTEM::SetNextBehaviourId(int32_t id) { s_nextBehaviourId = id >= 0 && id <= 0xFFFFFF ? id : 0; }
