// The cone checker "dro_cone_checker" (a property under "prop_ent"): lets a
// level object notice the local players standing in a cone in front of it.
// While enabled, each frame, each local player of the player list
// (gsGetPlayerList, in order) whose character entity exists and has an
// instance is tested: the cone starts at the owner's node "nameConeTrk"
// (empty: the node named like the owner's instance; none of that name:
// the whole object, its box's centre as the tip) and looks along that
// node's forward (z) axis. A player is in it when one corner of its
// instance's oriented box (in corner order, the first that is) lies within
// "coneDist" of the tip and within "coneAngle" degrees of the axis (the
// boundary inside, to 1e-4 relative), and the segment from the box's
// centre to the tip is clear (query flags 2, groups 0xFFFF9777, types
// 0x04000FBF and high word 0xC0, the owner's instance and the player's own
// ignored: the line starts inside the player's body). Each such
// player raises "OnPlrEnterCone(plr : object)" on the owner's script
// object with the player's script object, every frame it stays inside;
// with TVX_DEBUG_OUTPUT the frame a player (of the first 64 slots) comes in
// prints "dro_cone_checker: PLAYER enters the cone of OWNER".
//
// Description keys, after the entity property keys: "coneAngle" (float,
// 8), "coneDist" (float, 30), "nameConeTrk" (string, ""). Script method
// on the owner's class: "Enable(isEnable : bool)" (disabled at creation).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class objINSTANCE;

inline constexpr const char droCONE_CHECKER_CLASS[] = "dro_cone_checker";

class droCONE_CHECKER_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    float coneAngle = 8.0f;
    float coneDist = 30.0f;
    dsSTRING nameConeTrk;

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;
};

class droCONE_CHECKER : public propENT {
public:
    // Raises the event for every local player in the cone while enabled.
    void Update() override;

    void Enable(bool enable) { m_enabled = enable; }
    bool IsEnabled() const { return m_enabled; }
    // The cone's tip and unit axis now; false when the owner has no
    // instance.
    bool GetCone(m3dV& tip, m3dV& axis) const;
    // Whether the instance's box has a corner in the cone and a clear line
    // from its centre to the tip (see the top).
    bool IsInCone(objINSTANCE* player) const;

private:
    bool m_enabled = false;
    uint64_t m_inside = 0;   // the player slots inside last frame
};

// Registers "dro_cone_checker" under "prop_ent" (once); true, nothing
// done, without the property registry.
bool droRegisterConeChecker();
