// The game-information property "game_info" (the game derives its
// players' "plr_game_info" from it): what an entity is in gameplay terms, and the one
// implementation of what the actor layer reads of it (propGAME_INFO_IFACE,
// actor/prop_game_info.h).
//
// It holds the entity's team (gsTEAM_ID: it reads as NEUTRAL or a team of
// the table),
// its height and minimum flesh height, a killer type text, the aim-assist
// and cursor-colouring marks and a cursor-colouring switch. It highlights
// the entity on request and builds the two collision filters of target
// searches: the colouring filter (entities marked or switched for
// colouring, never dead ones) and the shield filter (everything but
// entities flagged "cdt_fl_spec_shield").
//
// The description reads, after the syncable property's keys, "teamID"
// (only when present), "height", "minHeightFlesh",
// "isCursorColorizeTarget", "isAimAssistTarget", "killerType" and
// "isForceColorizeInvulnerable" (a missing key keeps the held value). The
// property takes the description's team when it starts (on this machine
// only) and again at the level start, where SetTeamID announces it.
//
// SetTeamID: where the owner's "prop_syncable_entity" is hosted here, the
// team goes to every machine, this one included, as "MP_SET_TEAM_ID" of the
// interface "propGAME_INFO" and is stored where it arrives; otherwise it is
// stored here only. An owner with neither an owner reference nor a
// syncable entity is reported once ("Missing prop_syncable_entity on object
// NAME") and sends nothing.
//
// Script: "Highlight(is : bool = true, obj : string = "", camera: int =
// -1)", "GetTeam() : string", "SetTeamID(teamID : string)" and
// "EnableCursorColorize(is : bool)"; a call with fewer arguments does
// nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_game_info.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_string.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/mpgame/mpg_teams.h"

class cdtFILTER;
class mpSYNC_INTERFACE;
class objINSTANCE;

class propGAME_INFO_DESC : public propNATIVES_DESC<propSYNCABLE_DESC> {
public:
    // The mask of the game-information search (propKIND_GAME_INFO).
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    gsTEAM_ID team;   // "teamID"
    bool isCursorColorizeTarget = false;
    bool isAimAssistTarget = false;
    dsSTRING killerType;
    float height = 0.0f;
    float minHeightFlesh = 0.0f;
    bool isForceColorizeInvulnerable = false;

protected:
    sslNATIVE_LIST& Natives() const override;
};

// The view selector of a highlight for a camera: 1 for camera 0, 2 for
// camera 1, 0 for any other.
uint32_t propHighlightSelector(int32_t camera);

class propGAME_INFO : public propSYNCABLE, public propGAME_INFO_IFACE {
public:
    // The description's team, on this machine only: an entity started
    // before the level (or outside one) has its class's team at once.
    bool Init() override;
    // The description's team again, announced (see the top).
    void OnLevelStarted() override;

    dsSTRID GetTeam() const override { return m_team.Get(); }
    // Stores here only; a team the table does not know reads as NEUTRAL.
    void SetTeam(dsSTRID team) override { m_team.Set(team); }
    // See the top.
    void SetTeamID(dsSTRID team);
    // The team's text; empty for the null id.
    dsSTRING GetTeamText() const;
    void EnableCursorColorize(bool on) { m_cursorColorize = on; }
    bool IsCursorColorizeOn() const { return m_cursorColorize; }
    // The highlight of the object `obj` of the owner's instance, or, without
    // such an object, of its root (off) or of every object (on).
    void Highlight(bool on, const char* obj, int32_t camera);

    virtual float GetHeight() const;
    virtual float GetMinHeightFlesh() const;
    virtual dsSTRING GetKillerType() const;
    // The owner's instance position 0.2 up, and the world up; true. False
    // without an instance.
    virtual bool GetTargetPoint(m3dV& point, m3dV& direction) const;
    // New filters (the caller owns them) ignoring `ignored`; see the top.
    virtual cdtFILTER* CreateColorizeFilter(objINSTANCE* ignored) const;
    virtual cdtFILTER* CreateShieldFilter(objINSTANCE* ignored) const;

    const propGAME_INFO_DESC* GameInfoDesc() const { return dynamic_cast<const propGAME_INFO_DESC*>(GetDesc()); }
    // Sends are held: mpIsSendHeld, or an owner without identity (reported
    // once).
    bool IsMpSendHeld();

private:
    gsTEAM_ID m_team;
    bool m_cursorColorize = false;
    bool m_missingIdentityReported = false;
};

// The local index of "MP_SET_TEAM_ID" in "propGAME_INFO".
inline constexpr int32_t propGAME_INFO_MSG_SET_TEAM_ID = 0;

// The record of "MP_SET_TEAM_ID": the team id as its text. Reading fails for
// a short record.
void propWriteSetTeamRecord(ds::BIT_STREAM& stream, dsSTRID team);
bool propReadSetTeamRecord(const uint8_t* bytes, uint32_t size, dsSTRID& team);

// The interface "propGAME_INFO" (built on first use): "MP_SET_TEAM_ID"
// stores the team in the receiver's game-information property (dropped
// when the entity is not there).
mpSYNC_INTERFACE& propGameInfoInterface();

// Registers "game_info" under "prop_syncable" (once); false without the
// registry or without "prop_syncable".
bool propRegisterGameInfo();
// The actor's first game-information property; null when it has none.
propGAME_INFO* propFindGameInfoProperty(const iaIACTOR* actor);
