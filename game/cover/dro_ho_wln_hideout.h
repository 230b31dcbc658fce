// hoEDGE_HIDEOUT_WLN: the game's wall hideout, the edge hideout the game's
// hideout system makes for zero-gravity queries and query types 8 and
// above. It stands on a wall edge (its offset measured from the edge's end
// 1, so moving forward, towards offset = length, leads to the neighbours
// at end 0) and answers the body's moves along and between wall edges.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_vector.h"

class hoEDGE_HIDEOUT_WLN : public hoEDGE_HIDEOUT {
public:
    explicit hoEDGE_HIDEOUT_WLN(const hoEDGE_QUERY& query);

    // The base placement, moved down its own y axis by the query's
    // vertical placement offset.
    void UpdatePlacement() override;
    bool TurnsByFrame() const override { return true; }
    // Follows the edge chain for the distance (neighbours matched by frame),
    // clamped within the edge offsets; the distance covered.
    float MoveAlong(float distance, hoEDGE_REF& out) override;
    // One slide along the current edge (hoSTEP_* status bits); crosses onto
    // the neighbour in the moving direction keeping the overshoot, else
    // stops at the margin. A non-player does not slide round an outer
    // corner.
    uint32_t Step(float distance, hoEDGE_REF& out) override;
    // The search of the hideout's query type (droSearchWallMove).
    bool Search(hoEDGE_REF& out) override;
    // Kinds 0 and 2: at length - "egdeOffsetRight"; 1 and 3: at
    // "egdeOffsetLeft"; 4: at length - the source's offset (the twin).
    bool SetOnEdge(int32_t kind, const hoEDGE_HIDEOUT* source, hoEDGE* edge) override;
    // Kinds 0 and 1: the neighbour at end 1 or 0 matched by frame; 2 and 3:
    // the first neighbour there when that end turns an outer corner; 4: the
    // twin; 5: the flip over the wall top to the other side, when nothing
    // lies within 0.8 beyond the top (a type-11 search from there).
    bool MoveToNeighbour(int32_t kind, const hoEDGE_HIDEOUT* source) override;

    // The side probe from a towards b: a type-20 search of the query from
    // a, looking at b. A hideout found farther than 1 from a becomes a
    // mover (flag hoMOVER_PROBED) appended to the list; a nearer one is
    // dropped. False when none is found.
    static bool ProbeSideMove(const hoEDGE_QUERY& query, const hoEDGE_REF& a, const hoEDGE_REF& b,
                              dsVECTOR<dsSHARED_PTR<hoMOVER>>& movers);

private:
    // Kind 5 from the source's frame (position, y and z axes) on the edge.
    bool Flip(const hoEDGE* edge, const m3dV& at, const m3dV& y, const m3dV& z);
};

// The game's hideout mover, made for floor and wall hideouts alike. On a
// wall hideout the character counts as arrived at once within 0.2, may not
// leave, is always at its target, moves unprojected, keeps clear of the
// edge ends with margin 1.0 (unless held), and never gets "ua_ho_pos_low"
// nor "disable_shoot"; floor cover without "ua_ho_pos_can_look" that is not
// low gets "disable_shoot".
class droHO_MOVER : public hoMOVER {
public:
    explicit droHO_MOVER(hoEDGE_HIDEOUT* hideout) : hoMOVER(hideout) {}

    // The record owning the carried hideout's edge is of the wall kind.
    bool IsWallHideout() const override;
    float ArrivalDistance() const override { return IsWallHideout() ? 0.2f : hoMOVER::ArrivalDistance(); }
    float MinArrivalTime() const override { return IsWallHideout() ? 0.0f : hoMOVER::MinArrivalTime(); }
    void ProjectMotion(m3dV& out, const m3dV& in, const m3dV& planeNormal) const override;
    bool CanLeave() const override { return !IsWallHideout() && hoMOVER::CanLeave(); }
    // Walls: the held bit when held (nothing moves), else the clearance
    // step with margin 1.0; floors: the engine's.
    bool KeepClear(float step) override;
    // False off the target or on an invalid hideout; walls true; floors:
    // true unless the cover object's gravity property is at rest.
    bool CanContinue(const m3dV& point) const override;
    bool IsAtTarget(const m3dV& point) const override { return IsWallHideout() || hoMOVER::IsAtTarget(point); }
    using hoMOVER::UpdatePositionFlags;
    void UpdatePositionFlags(STRID_FLAGS& flags, const hoFLAG_CONTEXT* context) const override;
    void UpdateActionFlags(STRID_FLAGS& flags) const override;
    // The game's movers switch no hideout owner.
    void EnableOwner(bool) override {}
    // The cover object's owner has a floating property.
    bool IsOnFloatingObject() const override;
};
