// Save points: the service entity "sl_manager" through which scripts note
// a reached point, load a level for a checkpoint and start play at a named
// checkpoint, and the level class "sl_points" whose script puts the level
// into a checkpoint's state.
//
// "sl_manager" (under "entity") is made once, at start-up, as the actor
// named "sl_manager" at update priority 110; it has no 3D instance, does
// no per-frame work and is kept over level loads. Its script functions:
//   Save(point : string)                      notes the last saved point
//   Load(point : string, level : string = "") loads the level (empty: the
//                                             current one) for the point
//   StartCheckPoint(point : string)           the start sequence below
// Nothing is written to disk: which checkpoint a player has reached lives
// in the user's saves, which scripts write.
//
// "sl_points" (under "entity") declares the script events
// "OnLoad(name : string)" and "OnLoadEnd(name : string)"; a level places
// one entity of it, or of a class derived from it, on the instance named
// "sl_points" (letter case ignored).
//
// StartCheckPoint(point): OnLoad(point) on the level's "sl_points"; the
// world brought up to date for the cameras where they now are (each game
// camera's view pyramid, the visibility domains for the first two cameras,
// one forced pass of the entity farm, the scene's instance grids, every
// pending "OnInitLevel" of an actor that is not suspended, one full pass of
// the AI's navigation); OnLoadEnd(point); then the engine event
// "ReleaseLSController" with {"idx": 2}. While OnLoad and OnLoadEnd run the
// event-manager variable "SyncContext" reads "sync"; after each it has no
// value. An empty point, a level without "sl_points" or an instance of
// another class raise no script event; the rest of the sequence runs.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"

inline constexpr const char wsSL_MANAGER_CLASS[] = "sl_manager";
inline constexpr const char wsSL_POINTS_CLASS[] = "sl_points";
inline constexpr int32_t wsSL_MANAGER_PRIORITY = 110;

// The manager's description: binds the three script functions once per
// tree and keeps the entity over level loads.
class wsSL_MANAGER_DESC : public entity {
protected:
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
};

// The level's description: the two events' indexes, inherited by derived
// classes.
class wsSL_POINTS_DESC : public entity {
public:
    int GetOnLoadIndex() const { return m_onLoad; }
    int GetOnLoadEndIndex() const { return m_onLoadEnd; }

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
    int m_onLoad = -1;
    int m_onLoadEnd = -1;
};

class wsSL_MANAGER : public entENTITY {
public:
    wsSL_MANAGER() = default;
    // Clears the global when it names this manager.
    ~wsSL_MANAGER() override;

    // No per-frame work.
    void Update() override {}

    // The last saved point := point.
    virtual void Save(const dsSTRING& point);
    // Asks the engine control to load the level (empty: the current one);
    // the point to load := point, or the last saved point when empty.
    virtual void Load(const dsSTRING& point, const dsSTRING& level);
    // The start sequence (see the top).
    virtual void StartCheckPoint(const dsSTRING& point);

    const dsSTRING& GetLastSavedPoint() const { return m_lastSaved; }
    const dsSTRING& GetPointToLoad() const { return m_pointToLoad; }

private:
    dsSTRING m_lastSaved;
    dsSTRING m_pointToLoad;
};

// Raises OnLoad (isLoad) or OnLoadEnd with the point on the level's
// "sl_points" entity, "SyncContext" "sync" around it; nothing for an empty
// point or without such an entity.
void wsRaiseCheckpointEvent(const dsSTRING& point, bool isLoad);

// Registers "sl_manager" and "sl_points" under "entity" and starts the one
// manager. True, with nothing made, before the entity classes exist; false
// when the manager does not start.
bool wsRegisterSaveLoadMng();
// Removes the manager through the actor manager; nothing when there is none.
void wsReleaseSaveLoadMng();
// The running manager; null without one.
wsSL_MANAGER* wsGetSaveLoadMng();
