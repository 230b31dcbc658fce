// The objectives manager "ws_objectives": the mission objectives of the
// level being played.
//
// One actor of the class "ws_objectives" (under "iactor"), started at
// update priority 20 by wsStartObjectivesMng and reached through
// wsGetObjectivesMng. It holds a flat list of objectives in insertion
// order, each of which may name a parent, so that the list describes a
// tree; a parent always stands before the children made after it. The
// list empties when the level ends.
//
// Script functions on the class:
//   ObjectiveAdd(id : string, parentId : string = "", isRev : bool = true)
//   ObjectiveComplete(id : string)     ObjectiveFailed(id : string)
//   ObjectiveRemove(id : string)       ObjectiveQueryStart()
//   ObjectiveQueryNext() : params      {"id", "idParent", "status"}
// Every change fires the engine event "OnObjectivesChanged" with one entry
// "objective": {"id", "idParent", "status"} of the change as asked, also
// when it changes nothing. The host (the event-manager variable "IsHost";
// no value counts as host) sends each change as "MP_OBJECTIVE" of the sync
// interface "wsOBJECTIVES_MNG" to every client, which applies it the same
// way; a client's own change stays on its machine.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_param_list.h"
#include "engine/world/ws_objective.h"

inline constexpr const char wsOBJECTIVES_CLASS[] = "ws_objectives";
inline constexpr int32_t wsOBJECTIVES_PRIORITY = 20;

class mpSYNC_INTERFACE;

// The description: binds the six script functions once per tree.
class wsOBJECTIVES_DESC : public iactor {
public:
    bool RegisterScriptMethods() override;

private:
    uint8_t m_registered = 0;
};

// A walk over the list: the positions taken at its start and the cursor
// (-1: exhausted or empty).
struct wsOBJECTIVE_QUERY {
    std::vector<int32_t> positions;
    int32_t cursor = -1;
};

class wsOBJECTIVES_MNG : public iaIACTOR {
public:
    wsOBJECTIVES_MNG() = default;
    // Clears the global when it names this manager.
    ~wsOBJECTIVES_MNG() override;

    // ApplyObjective, then, on the host, the change to every client.
    void SetObjective(const dsSTRING& id, const dsSTRING& parentId, int32_t status, bool isRev);
    // The local change. Fires "OnObjectivesChanged" first, in every case;
    // a missing non-empty parent is appended (top level, status 0, isRev);
    // then by status: 0 re-activates a listed id (its parent and isRev
    // stay) or appends it; 1 removes the id and its direct children
    // (grandchildren stay); 2 and 3 set a listed id's status; any other
    // status changes nothing.
    void ApplyObjective(const dsSTRING& id, const dsSTRING& parentId, int32_t status, bool isRev);
    // The position of the first objective with the id; -1 when none or for
    // the empty id.
    int32_t FindObjective(const dsSTRING& id) const;

    // Starts a walk over the objectives listed now.
    void QueryStart();
    // The next objective of the walk as {"id", "idParent", "status"}; the
    // empty result ("", "", 0) once the walk has ended or when its position
    // names no objective any more (removed, or the level ended). The call
    // after the end starts the walk again. A new list on every call.
    dsVECTOR_PARAM_LIST::REF QueryNext();

    const std::vector<wsOBJECTIVE>& GetObjectives() const { return m_objectives; }

protected:
    // Empties the list, then the actor's own handling.
    void OnLevelEnded() override;

private:
    std::vector<wsOBJECTIVE> m_objectives;
    wsOBJECTIVE_QUERY m_query;
};

// Registers "ws_objectives" under "iactor" (once). True without the actor
// registry (nothing to register in yet).
bool wsRegisterObjectives();
// Registers the class when needed and starts the one manager, named
// "ws_objectives", at update priority 20. True without the actor registry
// or when it runs already; false when it does not start.
bool wsStartObjectivesMng();
// Removes the manager through the actor manager and clears the global;
// nothing when there is none.
void wsReleaseObjectivesMng();
// The running manager; null without one.
wsOBJECTIVES_MNG* wsGetObjectivesMng();

// The sync interface "wsOBJECTIVES_MNG" with its one message "MP_OBJECTIVE"
// (local index wsOBJECTIVES_MSG_OBJECTIVE, record MP_OBJECTIVE_REC).
mpSYNC_INTERFACE& wsObjectivesInterface();
inline constexpr int32_t wsOBJECTIVES_MSG_OBJECTIVE = 0;
