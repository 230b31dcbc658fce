/*
 * Supplies the neutral base answers for a unit that takes no part in hideouts; a derived agent
 * overrides what it supports. Outputs are left as the caller set them, except in FirstId, which
 * does real work on the list, and SegmentMargins, which writes zeros.
 */
#include "engine/ai/ai_nav_user.h"

bool aiNAV_USER::IsNodeUsable(const navNODE* node, int32_t mode, intptr_t data) const
{
    (void)node;
    (void)mode;
    (void)data;
    return false;
}

int32_t aiNAV_USER::NodeIdOf(int32_t id) const
{
    (void)id;
    return -1;
}

// Nothing is written and nothing is reported, so the caller should give the point a usable value
// beforehand.
void aiNAV_USER::PlacePoint(m3dV& out, const navNODE* node, int32_t mode) const
{
    (void)out;
    (void)node;
    (void)mode;
}

bool aiNAV_USER::CanUseNode(const navNODE* node) const
{
    (void)node;
    return false;
}

hoEDGE_HIDEOUT* aiNAV_USER::FindHideout(const m3dMATR& a, const m3dMATR& b)
{
    (void)a;
    (void)b;
    return nullptr;
}

void aiNAV_USER::SendChangeSide(hoEDGE_REF& out, const hoEDGE_REF& ref)
{
    (void)out;
    (void)ref;
}

// The order of the list decides, so with AppendId the earliest id added wins. An empty list leaves
// the output as it was.
bool aiNAV_USER::FirstId(const dsVECTOR<int32_t>& ids, int32_t& out) const
{
    if (ids.IsEmpty())
        return false;
    out = ids[0];
    return true;
}

// The answer is the segment's start, not the position passed in.
float aiNAV_USER::ClampOnSegment(float position, const hoEDGE& segment) const
{
    (void)position;
    (void)segment;
    return 0.0f;
}

// The false result means the flag was not set and must not be read.
bool aiNAV_USER::StartLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const
{
    (void)segment;
    (void)link;
    (void)flag;
    return false;
}

bool aiNAV_USER::EndLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const
{
    (void)segment;
    (void)link;
    (void)flag;
    return false;
}

// Neither the route nor the cost is touched, so a caller must test the result before using them.
bool aiNAV_USER::FindHideoutRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float* cost) const
{
    (void)step;
    (void)route;
    (void)cost;
    return false;
}

hoEDGE_HIDEOUT* aiNAV_USER::ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust)
{
    (void)node;
    (void)mode;
    (void)radius;
    (void)flag;
    (void)adjust;
    return nullptr;
}

bool aiNAV_USER::ExtendRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float cost, float* best) const
{
    (void)step;
    (void)route;
    (void)cost;
    (void)best;
    return false;
}

bool aiNAV_USER::IsJumpAllowed(const aiHO_ROUTE_STEP& step, const hoEDGE& jump) const
{
    (void)step;
    (void)jump;
    return false;
}

bool aiNAV_USER::IsCurrentHideout(const hoEDGE_REF& ref) const
{
    (void)ref;
    return false;
}

bool aiNAV_USER::SameHideoutSystem(const hoEDGE_REF& a, const hoEDGE_REF& b) const
{
    (void)a;
    (void)b;
    return false;
}

void aiNAV_USER::FillQueryForNode(const navNODE* node, hoEDGE_QUERY& query, bool adjust)
{
    (void)node;
    (void)query;
    (void)adjust;
}

bool aiNAV_USER::PlacementPoint(m3dV& out, const navNODE* node) const
{
    (void)out;
    (void)node;
    return false;
}

// Both margins are written because there is no result to tell the caller that they were not.
void aiNAV_USER::SegmentMargins(const hoEDGE& segment, float& start, float& end) const
{
    (void)segment;
    start = 0.0f;
    end = 0.0f;
}
