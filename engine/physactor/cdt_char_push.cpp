/*
 * Keeps a moving character out of other characters' upright cylinders. cdtCollectBodies turns the
 * instances near the path into push records through the installed fill; cdtPushFromBodies takes
 * that list and lets cdtPushPair shift the position once per overlapping record. The fill and the
 * notice are shared pointers, null until set: without a fill the list stays empty, without a
 * notice the push still happens but nobody is told.
 */
#include "engine/physactor/cdt_char_push.h"

#include <algorithm>
#include <cmath>

#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"

namespace {

cdtPUSH_FILL gPushFill = nullptr;
cdtPUSHED_NOTICE gPushedNotice = nullptr;

constexpr float kFullTurn = 6.2831855f;

m3dV Horizontal(const m3dV& v, const m3dV& up) { return v - up * m3dV::Dot(v, up); }

}   // namespace

void cdtSetPushFill(cdtPUSH_FILL fill) { gPushFill = fill; }
void cdtSetPushedNotice(cdtPUSHED_NOTICE notice) { gPushedNotice = notice; }

bool cdtIsAllyAndPlayer(const cdtPUSH_BODY& a, const cdtPUSH_BODY& b)
{
    static const dsSTRID players("PLAYERS");
    static const dsSTRID ally("ALLY");
    return (a.team == ally && b.team == players) || (a.team == players && b.team == ally);
}

int32_t cdtCollectBodies(const m3dV& from, const m3dV& to, cdtPUSH_LIST& list, cdtFILTER* filter, bool skipAi)
{
    list.Clear();
    if (!gPushFill)
        return 0;
    objINSTANCE* found[cdtPUSH_MAX_COLLECTED];
    const int32_t count = cdtWORLD::CollectOnSegment(from, to, cdtPUSH_COLLECT_RADIUS, filter, found,
                                                     cdtPUSH_MAX_COLLECTED, false, false);
    if (count > list.Capacity())
        list.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        // A fresh record for each instance keeps one character's fields out of the next when the
        // fill leaves some unset.
        cdtPUSH_BODY record;
        if (found[i] && gPushFill(found[i], skipAi, record) && record.radius > 0.0f)
            list.Push(record);
    }
    return list.Count();
}

bool cdtPushPair(m3dV& position, const cdtPUSH_BODY& other, const cdtPUSH_BODY& self, const m3dV& up,
                 const m3dV& oldPosition, cdtRESULT& hit, m3dRAND& random)
{
    const bool allyAndPlayer = cdtIsAllyAndPlayer(self, other);
    const float scale = allyAndPlayer ? cdtPUSH_ALLY_SCALE : 1.0f;
    const float rSelf = self.radius * scale;
    const float rOther = other.radius * scale;
    const float hPos = m3dV::Dot(up, position);
    const float hOther = m3dV::Dot(up, other.base);
    // The height ranges must meet, touching included; in the horizontal test below, circles that
    // just touch do not push.
    if (!(hPos <= other.height + hOther && hOther <= self.height + hPos))
        return false;
    const m3dV v = Horizontal(position - other.base, up);
    const float dist = v.Length();
    if (dist >= rSelf + rOther)
        return false;
    const float distOld = Horizontal(oldPosition - other.base, up).Length();
    const float approach = distOld > dist ? distOld - dist : 0.0f;
    // With radii 0.5 and 0.5, an old distance of 0.9 and a new one of 0.7, approach is 0.2 and
    // overlap 0.1: the shift is 0.1 x 0.1 + 0.2 = 0.21 and the distance becomes 0.91. Using the
    // larger distance keeps the approach from being counted twice.
    const float overlap = std::max(0.0f, rSelf + rOther - std::max(dist, distOld));
    m3dV direction = v;
    if (!direction.Normalize()) {   // co-located: a random horizontal direction
        const float angle = random.NextFloatRange(0.0f, kFullTurn);
        direction = other.sideX * std::cos(angle) + other.sideZ * std::sin(angle);
    }
    position += direction * (overlap * cdtPUSH_OVERLAP_SHARE + approach);
    const m3dV contact = other.base + direction * rOther;
    hit.Clear();
    hit.point = contact;
    hit.dist = rSelf;
    hit.flags = cdtHIT | cdtKIND_OBJECT;
    if (allyAndPlayer && other.owner && gPushedNotice)
        gPushedNotice(other.owner, contact);
    return true;
}

int32_t cdtPushFromBodies(const m3dV& up, m3dV& position, const cdtPUSH_LIST& list, const cdtPUSH_BODY& self,
                          const m3dV& oldPosition, cdtRESULT& hit, m3dRAND& random)
{
    hit.Clear();
    int32_t pushed = 0;
    cdtRESULT contact;
    // Each pair starts from the position the earlier ones left, so the order of the list affects
    // the result.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (cdtPushPair(position, list[i], self, up, oldPosition, contact, random)) {
            hit = contact;
            ++pushed;
        }
    return pushed;
}
