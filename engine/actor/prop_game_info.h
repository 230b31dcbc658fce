// The game-information property: "game_info", and the player's
// "plr_game_info", which shares its class.
//
// Its position query writes where its owner is and, when asked, the owner's
// up vector (for a player, the body's gravity up). The owner's own code
// keeps the two current (SetPosition, SetUp); until it has set a position
// the query answers false. Domains read the players' positions and up
// vectors through it (actor/dom_system.h).
//
// It also holds the owner's team (a string id of the team table,
// engine/mpgame mpg_teams.h): "NEUTRAL" until set. The area pump's team
// filter, character collision pushes and team constraints read it. With
// the team goes the "always a target" mark: the player's aim takes such an
// owner for a target whatever its team.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;

// The description of both classes: its mask is the one the
// game-information search looks for.
class propGAME_INFO_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // "teamID": the owner's team from its start (kept from the parent when
    // missing).
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRID teamID;
};

class propGAME_INFO : public propBASE {
public:
    // The description's "teamID" becomes the team when given.
    bool Init() override;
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
    dsSTRID GetTeam() const { return m_team; }
    void SetTeam(dsSTRID team) { m_team = team; }
    bool IsAlwaysTarget() const { return m_alwaysTarget; }
    void SetAlwaysTarget(bool set) { m_alwaysTarget = set; }

private:
    dsSTRID m_team = dsSTRID("NEUTRAL");
    m3dV m_position = {0.0f, 0.0f, 0.0f};
    m3dV m_up = {0.0f, 1.0f, 0.0f};
    bool m_hasPosition = false;
    bool m_alwaysTarget = false;
};

// Registers "game_info" (under "prop_base", with the target mask of the
// game-information search, actor/prop_find.h) and "plr_game_info" under it
// in the property registry; false without the registry.
bool propRegisterGameInfo();
// The actor's first game-information property; null when it has none.
propGAME_INFO* propGetGameInfo(const iaIACTOR* actor);

// The game-info module's class bases ("base", parent "null"). A stand-in: true, nothing
// registered yet.
bool gameInfoRegisterBases();
