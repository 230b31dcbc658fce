// The body part kinds of wall cover: what a body uses while it clings to
// walls in zero gravity and during the grappler jump, entered in the part
// kind tables (bfsmPART_KINDS, engine/body/bsm_part_kinds.h) in the order of
// droWlnBodyKindRows:
//   collision "cdt_sphere_wln"            no floor search, no weapon-point
//                                         check, no separation from the
//                                         floor (KeepsAboveFloor)
//   collision "cdt_sphere_wln_no_bodies"  the same without bodies
//   collision "cdt_sphere_ho_wln"         the cover sphere with only its
//                                         shape: every question false, no
//                                         state-machine report, tuning 0.4
//                                         and 0.0, angle limit 360, option
//                                         0x1000; its parameters the part's
//                                         own record with "radCdt" 0.35
//   movement  "cs_wln"                    "cs_phys" (root motion and a
//                                         velocity of its own) turning at a
//                                         limited rate toward the target
//                                         forward and up
//   movement  "cs_grappler_jump"          "cs_nophys" with its own turn
//   movement  "cs_wln_ho_minizoom"        "cs_wln" with an offset along the
//                                         character's side eased toward 3
//                                         for minizoom -1, 0 for 0
//   ragdoll   "rag_rb_animated_wln"       "rag_rb_animated" with a third
//                                         proxy, the wall layer, driven
//                                         once started by a command that
//                                         first marks the instance left
//                                         out of collision collection
// A name already in its table keeps its factory.
//
// Turning of the two wall movers: rate = the sequence's TURN_SPEED x the
// play rate, 120 degrees a second when below 1e-6. "cs_wln" turns the
// forward toward the target forward and the up toward the target up about
// the target forward, each by the angle x k x dt (k = rate mapped from
// [0, 500] onto [3, 10]) limited to rate x dt; "cs_grappler_jump" turns
// each by the whole angle limited to rate x dt.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_rag_parts.h"

// One row of the registration: the category ("collision", "movement",
// "ragdoll") and the kind name.
struct droWLN_BODY_KIND {
    const char* category;
    const char* name;
};
std::span<const droWLN_BODY_KIND> droWlnBodyKindRows();
// Enters the seven kinds (a name there already keeps its factory); the
// number of rows whose name its table now holds.
int32_t droRegisterWlnBodyKinds();
// Whether the table of the row's category holds the row's name.
bool droHasWlnBodyKind(const droWLN_BODY_KIND& row);

// "cdt_sphere_wln".
class droCDT_SPHERE_WLN : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool UsesFloor() const override { return false; }
    bool TestsWeaponPoint() const override { return false; }
    bool KeepsAboveFloor() const override { return false; }
};

// "cdt_sphere_wln_no_bodies".
class droCDT_SPHERE_WLN_NO_BODIES final : public droCDT_SPHERE_WLN {
public:
    using droCDT_SPHERE_WLN::droCDT_SPHERE_WLN;
    bool UsesBodies() const override { return false; }
};

// "cdt_sphere_ho_wln".
class droCDT_SPHERE_HO_WLN final : public cdtCHAR {
public:
    explicit droCDT_SPHERE_HO_WLN(cdtCHAR_OWNER& owner);
    bool UsesFloor() const override { return false; }
    bool UsesSphere() const override { return false; }
    bool UsesBodies() const override { return false; }
    bool TestsWeaponPoint() const override { return false; }
    bool KeepsAboveFloor() const override { return false; }
    bool BreaksGlass() const override { return false; }
    bool RestoresParamRadius() const override { return false; }
    // The part's own record, copied afresh, with "radCdt" 0.35.
    const cdtCHAR_PARAMS& GetParams() override;

protected:
    void NotifyCdtProcessed(cdtMOVE_PROCESSED&) override {}

private:
    cdtCHAR_PARAMS m_answer;
};

// The turning rate of the wall movers (degrees a second): TURN_SPEED of the
// sequence times the play rate, 120 when below 1e-6.
float droWlnTurnRate(const bfsmMOVER_SOURCE& owner);

// "cs_wln".
class droCS_WLN : public bfsmCS_PHYS {
public:
    using bfsmCS_PHYS::bfsmCS_PHYS;
    // The translation cleared, then "cs_phys".
    void ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion) override;
    void ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation) override;
};

// "cs_grappler_jump".
class droCS_GRAPPLER_JUMP final : public bfsmCS_NOPHYS {
public:
    using bfsmCS_NOPHYS::bfsmCS_NOPHYS;
    void ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation) override;
};

// "cs_wln_ho_minizoom".
class droCS_WLN_HO_MINIZOOM final : public droCS_WLN {
public:
    using droCS_WLN::droCS_WLN;
    // "cs_phys"'s reset; the axis becomes the character's side axis in world
    // space and the offset 0.
    void Reset() override;
    // "cs_wln", then the offset moves toward its target (minizoom 0 -> 0,
    // -1 -> 3, clamped between) by min(d, 3 x dt x d), d the distance to
    // it, and the translation moves with it along the axis.
    void ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion) override;

    // The aim's minizoom input: 0 off, -1 fully out.
    float minizoom = 0.0f;
    float GetOffset() const { return m_offset; }
    const m3dV& GetAxis() const { return m_axis; }

private:
    m3dV m_axis{1.0f, 0.0f, 0.0f};
    float m_offset = 0.0f;
};

// "rag_rb_animated_wln": the animated ragdoll with one more proxy, the wall
// layer, made with the other two (none without a physics system or a
// ragdoll): a capsule of the collision radius + 0.3 from "proxyBottom" to
// "proxyTop", mass 100000, active, of the inner proxies' kind 1, touching
// the world as "proxyTouch" says. Start also turns on the layer's driver:
// from then on each update's drive of the wall proxy runs as a command that
// sets the instance's flag 0x20 (cdtINST_EXCLUDE_CDT) before driving it as
// the others are driven. Stop turns the driver off and clears the flag, so
// a character out of ragdoll is collected again.
class droRAG_RB_ANIMATED_WLN final : public bfsmRAG_RB_ANIMATED {
public:
    explicit droRAG_RB_ANIMATED_WLN(bfsmBODY& owner);

    void Start(int32_t ignored, int32_t value) override;
    void Stop() override;

    // The wall layer's proxy (null when the part made none).
    bfsmRAG_PROXY* GetWallProxy() const { return m_wallProxy; }
    bool IsDriverOn() const { return m_driverOn; }

protected:
    void PostDrive(bfsmRAG_PROXY& proxy, const m3dMATR& root) override;

private:
    bfsmRAG_PROXY* m_wallProxy = nullptr;   // owned by the base's list
    bool m_driverOn = false;
};
