// The player characters' game-information property "plr_game_info" (under
// "game_info", with its description class and kind mask, so a search for
// game information finds it too). Players walk on walls and ceilings, so
// two things follow the character's own gravity rather than the world's:
//
// - the marker point (GetTargetPoint): the owner's instance position
//   1.6 along minus the gravity vector of the owner's gravity property (its
//   first body, or the property's default body); a zero gravity vector
//   leaves it at the feet with the direction unnormalised, and answers
//   false. An owner without a gravity property gets the parent's point
//   (0.2 up, the world up);
// - both collision filters (colouring and shield) also refuse an instance
//   whose entity's gravity property is held by a gravity link now
//   (GetConnectedMaster); released, it is accepted again.
//
// Main thread only.
#pragma once

#include "engine/props/prop_game_info.h"

inline constexpr const char plrGAME_INFO_CLASS[] = "plr_game_info";
// How far out from the feet, against the gravity, the marker goes.
inline constexpr float plrGAME_INFO_MARKER_LIFT = 1.6f;

class plrGAME_INFO : public propGAME_INFO {
public:
    bool GetTargetPoint(m3dV& point, m3dV& direction) const override;
    cdtFILTER* CreateColorizeFilter(objINSTANCE* ignored) const override;
    cdtFILTER* CreateShieldFilter(objINSTANCE* ignored) const override;
};

// Whether the entity owning the instance has a gravity property a gravity
// link holds now.
bool plrIsHeldByGravityLink(const objINSTANCE* instance);

// Registers "plr_game_info" under "game_info" (once; "game_info" first
// when it is missing); false without the property registry.
bool plrRegisterGameInfo();
