// What the actor layer reads of an entity's game information: the interface
// propGAME_INFO_IFACE, which the game-information property ("game_info",
// engine/props prop_game_info.h, and the classes under it) implements.
//
// Its position query writes where its owner is and, when asked, the owner's
// up vector (for a player, the body's gravity up). The owner's own code
// keeps the two current (SetPosition, SetUp); until it has set a position
// the query answers false. Domains read the players' positions and up
// vectors through it (actor/dom_system.h).
//
// It also answers the owner's team (a string id of the team table,
// engine/mpgame mpg_teams.h): "NEUTRAL" until set. The area pump's team
// filter, character collision pushes and team constraints read it. With
// the team goes the "always a target" mark: the player's aim takes such an
// owner for a target whatever its team.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;

class propGAME_INFO_IFACE {
public:
    virtual ~propGAME_INFO_IFACE() = default;

    // Writes the position and, with `up`, the up vector; false (nothing
    // written) before a position was set.
    virtual bool GetPosition(m3dV& position, m3dV* up) const;
    void SetPosition(const m3dV& position)
    {
        m_position = position;
        m_hasPosition = true;
    }
    // World up until set.
    void SetUp(const m3dV& up) { m_up = up; }
    // The team; SetTeam stores a team of the table, NEUTRAL for any other.
    virtual dsSTRID GetTeam() const = 0;
    virtual void SetTeam(dsSTRID team) = 0;
    bool IsAlwaysTarget() const { return m_alwaysTarget; }
    void SetAlwaysTarget(bool set) { m_alwaysTarget = set; }

private:
    m3dV m_position = {0.0f, 0.0f, 0.0f};
    m3dV m_up = {0.0f, 1.0f, 0.0f};
    bool m_hasPosition = false;
    bool m_alwaysTarget = false;
};

// The actor's first game-information property; null when it has none.
propGAME_INFO_IFACE* propGetGameInfo(const iaIACTOR* actor);

// The game-info module's class bases ("base", parent "null"). A stand-in: true, nothing
// registered yet.
bool gameInfoRegisterBases();
