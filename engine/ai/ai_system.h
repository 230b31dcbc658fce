// aiSYSTEM: the AI system actor, one for the run, and what the danger map,
// the proximity queries and the CACHE8 actor read of it.
//
// The system owns the danger map and (when the AI has one) the navigation
// manager, whose link notices it routes to the map; it is the host that
// navigation asks for the manager (navAI_HOST). It keeps the unit entry
// list (one entry per AI unit, held by the unit's AI data), the per-player
// entry list (the participant objects of its trackers, in player order),
// the participant trackers, the table of navigation systems in use, the
// danger objects it was told of, a flag word (aiSYS_PLAYERS_STALE: the
// per-player list is out of date) and three countdown timers.
//
// The least the danger map and CACHE8 need; the AI subsystem completes it
// in place (its creation by the game AI, perception, groups).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_danger_map.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/nav/nav_manager.h"

class entENTITY;
struct gsPLAYER;

// The system's flag word.
inline constexpr uint32_t aiSYS_PLAYERS_STALE = 0x8;
// The number of countdown timers.
inline constexpr int32_t aiSYS_TIMER_COUNT = 3;

// Follows the players of one kind: gives the participant object of a player
// it accepts, and advances each frame.
class aiPARTICIPANT_TRACKER {
public:
    virtual ~aiPARTICIPANT_TRACKER() = default;
    // The participant of the player in slot `index`; null when not accepted.
    virtual aiPLAYER_ENTRY* Accept(int32_t index, const gsPLAYER& player) = 0;
    virtual void Update(float dt) { (void)dt; }
};

class aiSYSTEM : public iaIACTOR, public navAI_HOST {
public:
    aiSYSTEM();
    ~aiSYSTEM() override;

    // The danger map's Update with the frame time.
    void Update() override;

    aiDANGER_MAP& GetDangerMap() { return m_dangerMap; }
    // The navigation manager, or null.
    navMANAGER* GetNavManager() const override { return m_navManager.get(); }
    // Takes the manager (null drops it); its link notices reach the danger map.
    void SetNavManager(std::unique_ptr<navMANAGER> manager);
    // The node of the id; null without a manager, for a negative id or one
    // not below the node count.
    navNODE* GetNode(int32_t id) const;

    // A removed object: the danger map is told.
    void OnObjectRemoved(iaOBJECT* object);
    // An object source for the entity, then its record in the danger list;
    // nothing for null.
    virtual void AddDangerObject(entENTITY* entity, int32_t kind);
    // The reset at the end of a level: the danger map is cleared.
    void Reset();
    // A unit's activation: its danger sources.
    void ActivateUnit(aiUNIT* unit);
    // A navigation system comes into use (registered with the danger map
    // unless already in use) or leaves it.
    void UseNavSystem(int16_t index);
    void ReleaseNavSystem(int16_t index);

    // The number of players in the player list (present slots).
    static int32_t CountPlayers();
    // False when the player list holds no player; otherwise the per-player
    // list becomes, per player in index order, the participant of the first
    // tracker that accepts it (none for a player none accepts). True.
    bool RebuildPlayerEntries();
    void UpdateTrackers(float dt);

    dsVECTOR<aiUNIT_ENTRY*>& GetUnitEntries() { return m_unitEntries; }
    dsVECTOR<aiPLAYER_ENTRY*>& GetPlayerEntries() { return m_playerEntries; }
    // Trackers are not owned.
    dsVECTOR<aiPARTICIPANT_TRACKER*>& GetTrackers() { return m_trackers; }
    const dsVECTOR<int16_t>& GetNavSystemsInUse() const { return m_navInUse; }

    uint32_t flags = 0;
    float timers[aiSYS_TIMER_COUNT] = {0.0f, 0.0f, 0.0f};

private:
    aiDANGER_MAP m_dangerMap;
    std::unique_ptr<navMANAGER> m_navManager;
    dsVECTOR<aiUNIT_ENTRY*> m_unitEntries;       // not owned
    dsVECTOR<aiPLAYER_ENTRY*> m_playerEntries;   // not owned
    dsVECTOR<aiPARTICIPANT_TRACKER*> m_trackers;
    dsVECTOR<int16_t> m_navInUse;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_dangerObjects;
};

// The AI system actor of the run; null when none is set. Setting it makes
// it navigation's host.
aiSYSTEM* aiGetSystem();
void aiSetSystem(aiSYSTEM* system);
