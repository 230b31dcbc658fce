// aiNAV_USER: what the cover system and the navigation code may ask of a
// unit about its hideouts, with neutral answers (false, 0, -1, an empty
// reference, nothing done). The unit's hideout agent (aiHO_AGENT,
// ai_ho_agent.h) answers them for AI units; the game derives its own agent
// from that.
//
// A hideout reference is a place on a cover edge (hoEDGE_REF: the edge,
// null for none, and the distance along it); a route is the chain of edges
// (segments) a unit moves along, the first the one it stands on.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class hoEDGE_HIDEOUT;
struct navNODE;

// The search state of a hideout route: where the unit stands (its segment
// and the distance along it), where it goes, and how it may move.
struct aiHO_ROUTE_STEP {
    uint32_t id = 0;
    bool reversed = false;
    const hoEDGE* current = nullptr;
    float position = 0.0f;
    const hoEDGE* target = nullptr;
    float targetPosition = 0.0f;
    bool useDirection = false;
    m3dV preferredDirection = {0.0f, 0.0f, 0.0f};
    bool useEnds = true;
    bool useJumps = false;
    bool extra = false;
};

using aiHO_ROUTE = dsVECTOR<const hoEDGE*>;

class aiNAV_USER {
public:
    aiNAV_USER() = default;
    virtual ~aiNAV_USER() = default;
    aiNAV_USER(const aiNAV_USER&) = delete;
    aiNAV_USER& operator=(const aiNAV_USER&) = delete;

    // Whether the user takes hideouts at all.
    virtual bool UsesHideouts() const { return false; }
    virtual void TickLeaveCountdown() {}
    virtual bool IsNodeUsable(const navNODE* node, int32_t mode, intptr_t data) const;
    virtual int32_t NodeIdOf(int32_t id) const;
    // Appends the id.
    virtual void AppendId(dsVECTOR<int32_t>& ids, int32_t id) const { ids.Push(id); }
    virtual void PlacePoint(m3dV& out, const navNODE* node, int32_t mode) const;
    virtual void SwitchHideout(const hoEDGE_REF& ref) { (void)ref; }
    virtual void EnterHideout(const hoEDGE_REF& ref) { (void)ref; }
    virtual void UpdateHideout() {}
    virtual void CancelLeave() {}
    virtual void SendLeaveEvent() {}
    virtual hoEDGE_REF CurrentHideout() const { return hoEDGE_REF(); }
    virtual bool CanUseNode(const navNODE* node) const;
    virtual bool IsInHideout() const { return false; }
    // A hideout found for the placements (the caller owns it); null.
    virtual hoEDGE_HIDEOUT* FindHideout(const m3dMATR& a, const m3dMATR& b);
    virtual void SendChangeSide(hoEDGE_REF& out, const hoEDGE_REF& ref);
    // The first id into out; false for none.
    virtual bool FirstId(const dsVECTOR<int32_t>& ids, int32_t& out) const;
    virtual float ClampOnSegment(float position, const hoEDGE& segment) const;
    virtual bool StartLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const;
    virtual bool EndLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const;
    // Where the user stands.
    virtual m3dV GetOrigin() const { return {0.0f, 0.0f, 0.0f}; }
    // The cheapest route, its cost when asked; false.
    virtual bool FindHideoutRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float* cost = nullptr) const;
    // The hideout of a node (the caller owns it); null.
    virtual hoEDGE_HIDEOUT* ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust);
    virtual void ApplySideFlag(const hoEDGE_REF& ref) { (void)ref; }
    virtual bool ExtendRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float cost, float* best) const;
    virtual bool IsJumpAllowed(const aiHO_ROUTE_STEP& step, const hoEDGE& jump) const;
    virtual void LeaveHideout() {}
    virtual void OnEnteredHideout(const hoEDGE_REF& ref) { (void)ref; }
    virtual void SendLeave() {}
    virtual bool IsCurrentHideout(const hoEDGE_REF& ref) const;
    virtual bool SameHideoutSystem(const hoEDGE_REF& a, const hoEDGE_REF& b) const;
    virtual void FillQuery(hoEDGE_QUERY& query) { (void)query; }
    virtual void FillQueryForNode(const navNODE* node, hoEDGE_QUERY& query, bool adjust);
    // The point beside the node's cover; false when none.
    virtual bool PlacementPoint(m3dV& out, const navNODE* node) const;
    virtual void SegmentMargins(const hoEDGE& segment, float& start, float& end) const;
    // Whether routes are searched from the target back.
    virtual bool IsRouteReversed() const { return false; }
};
