/*
 * Turns a route over a graph of walls and hideout spots into a list of jumps, choosing a spot
 * wherever the route names only a wall. The loaders read named waypoints and replace link and path
 * names with indices, where -1 stands for none. droBuildZeroJumps walks the path, ranks each
 * wall's linked spots and adds intermediate hops when the next spot cannot be seen from the last.
 * The ranking functions share a context with the eye, aim, enemy, excluded flags and optional
 * sight and cover tests; distances are squared and the lowest score wins. Apart from one scratch
 * list, nothing is kept between calls.
 */
#include "game/cover/dro_ho_zero_graph.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/ds/ds_string.h"
#include "engine/ps/ps_section.h"

namespace {

float ZeroGraphDistSq(const m3dV& a, const m3dV& b) { return (a - b).LengthSq(); }

// The cosine between two directions (a plain square root, the same bits on
// every processor); 0 when either is too short.
float ZeroGraphCosine(const m3dV& a, const m3dV& b)
{
    const float lengths = a.LengthSq() * b.LengthSq();
    // This is the product of the two squared lengths, so the limit means a product of lengths of
    // 1e-6. The negated test also turns away NaN.
    if (!(lengths >= 1e-12f))
        return 0.0f;
    return m3dV::Dot(a, b) / std::sqrt(lengths);
}

// The direction scaled to length 1; false (unchanged) when too short.
bool ZeroGraphNormalize(m3dV& v)
{
    const float length = std::sqrt(v.LengthSq());
    // The negated comparison catches NaN and the second test infinity; the loader reports either
    // as a waypoint without a valid direction.
    if (!(length >= 1e-6f) || !std::isfinite(length))
        return false;
    v = v * (1.0f / length);
    return true;
}

// The weight of a surface turned from a direction: 1 facing it, up to the
// multiplier turned away.
float ZeroGraphTurnFactor(float dot, float multiplier)
{
    // With multiplier 3 a dot of 1 gives 1, 0 gives 2 and -1 gives 3. A negative multiplier counts
    // as 0, so for unit directions the factor does not drop below zero. A multiplier of 1 gives 1
    // for any dot.
    return (1.0f - dot) * 0.5f * (std::max(multiplier, 0.0f) - 1.0f) + 1.0f;
}

bool ZeroGraphExcluded(const droHO_WAYPOINT& waypoint, const droHO_RANK_CONTEXT& context)
{
    // One shared bit is enough to exclude the waypoint.
    return (waypoint.flags & context.excludedFlags) != 0;
}

// Splits "a, b, c" into its names.
std::vector<std::string> ZeroGraphNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string current;
    auto flush = [&] {
        const size_t first = current.find_first_not_of(" \t");
        const size_t last = current.find_last_not_of(" \t");
        // Blank pieces are dropped, so "a,,b" gives two names and an empty text none. Spaces
        // inside a name are kept.
        if (first != std::string::npos)
            names.push_back(current.substr(first, last - first + 1));
        current.clear();
    };
    for (char c : text) {
        if (c == ',')
            flush();
        else
            current.push_back(c);
    }
    // The last name has no comma after it to trigger the flush.
    flush();
    return names;
}

// Ascending by score. A few pairs: each place in turn takes any later pair
// with a strictly lower score; many: a heap sort, then the same pass when a
// pair is still out of order. Pairs of equal score may change places.
void ZeroGraphSortByScore(std::vector<std::pair<float, int32_t>>& pairs)
{
    constexpr size_t kExchangeLimit = 100;
    auto lower = [](const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b) {
        return a.first < b.first;
    };
    if (pairs.size() > kExchangeLimit) {
        std::make_heap(pairs.begin(), pairs.end(), lower);
        std::sort_heap(pairs.begin(), pairs.end(), lower);
        if (std::is_sorted(pairs.begin(), pairs.end(), lower))
            return;
    }
    // After the inner loop, place i holds the lowest score of the rest: 3, 1, 2 becomes 1, 3, 2
    // and then 1, 2, 3.
    for (size_t i = 0; i + 1 < pairs.size(); ++i)
        for (size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[j].first < pairs[i].first)
                std::swap(pairs[i], pairs[j]);
}

}   // namespace

// A linear search in which the first of equal names wins; the comparison is exact.
int32_t droHO_ZERO_GRAPH::Find(const std::string& name) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (waypoints[size_t(i)].name == name)
            return i;
    return -1;
}

// Accepts any index the links or a failed search may give, including -1. A true result also means
// that At gives a waypoint, which callers rely on when they dereference it without a further test.
bool droHO_ZERO_GRAPH::IsSpot(int32_t i) const
{
    const droHO_WAYPOINT* waypoint = At(i);
    return waypoint && waypoint->active && waypoint->usable && !waypoint->wall;
}

float droHO_ZERO_GRAPH::FacingCosine(int32_t i, const m3dV& point) const
{
    const droHO_WAYPOINT* waypoint = At(i);
    return waypoint ? ZeroGraphCosine(waypoint->facing, point - waypoint->point) : 0.0f;
}

// An amount to add to a squared distance, zero when the enemy is lost or the spot faces the aim
// closely enough. An aim lying exactly on the spot gives d = 0 and l = 0, passes the first test
// and costs nothing.
float droHoFacingPenalty(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t spot)
{
    const droHO_WAYPOINT* waypoint = graph.At(spot);
    if (context.enemyLost || !waypoint)
        return 0.0f;
    // cos = d / sqrt(l): at 0.5 or above (d >= 0 and d^2 >= l / 4) there is
    // no penalty, and no root is needed.
    const m3dV towards = context.aim - waypoint->point;
    const float d = m3dV::Dot(waypoint->facing, towards);
    const float l = waypoint->facing.LengthSq() * towards.LengthSq();
    if (d >= 0.0f && d * d >= droHO_FACING_LIMIT * droHO_FACING_LIMIT * l)
        return 0.0f;
    const float cosine = graph.FacingCosine(spot, context.aim);
    // The penalty starts at its full size rather than growing from zero: just under a cosine of
    // 0.5 it is 1.0 times the constant, at 0 it is 1.5 times and at -1 it is 2.5 times.
    return cosine < droHO_FACING_LIMIT ? (1.5f - cosine) * droHO_FACING_PENALTY : 0.0f;
}

// Lower is better. The squared distance from the eye is multiplied by two turn factors, so a spot
// 2 away with factors 1.5 and 2 scores 4 x 1.5 x 2 = 12. An unknown spot gets the no-score value,
// which cannot beat anything.
float droHoNeighbourScore(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t spot)
{
    const droHO_WAYPOINT* waypoint = graph.At(spot);
    if (!waypoint)
        return droHO_NO_SCORE;
    // Both factors measure against the reversed normal: a spot whose normal points against the
    // context's up weighs 1, one whose normal points along it weighs the full up multiplier.
    const m3dV reversed = -waypoint->normal;
    const float up = ZeroGraphTurnFactor(m3dV::Dot(context.up, reversed), context.upPenalty);
    float enemy = 1.0f;
    const m3dV towards = context.enemy - waypoint->point;
    // A multiplier of 1 weighs nothing: no direction is needed.
    if (!context.enemyLost && context.enemyPenalty != 1.0f && towards.LengthSq() >= 1e-12f)
        enemy = ZeroGraphTurnFactor(m3dV::Dot(towards, reversed) / std::sqrt(towards.LengthSq()), context.enemyPenalty);
    return ZeroGraphDistSq(waypoint->point, context.eye) * up * enemy;
}

// Picks the spot of a wall with the lowest neighbour score. An index that is already a spot comes
// back unchanged and unchecked, an unknown one gives -1, as does a wall with no spot left after
// the filters.
int32_t droHoBestNeighbour(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t from,
                           int32_t excluded)
{
    const droHO_WAYPOINT* wall = graph.At(from);
    if (!wall)
        return -1;
    if (!wall->wall)
        return from;
    float best = droHO_NO_SCORE;
    int32_t taken = -1;
    for (int32_t n : wall->links) {
        if (n == excluded || !graph.IsSpot(n))
            continue;
        const droHO_WAYPOINT& spot = *graph.At(n);
        if (ZeroGraphExcluded(spot, context) || spot.placement > droHO_MAX_PLACEMENT)
            continue;
        const float score = droHoNeighbourScore(graph, context, n);
        // Ties keep the spot found earlier.
        if (!(score < best))
            continue;
        // The first one found is taken as it is; a better one later must
        // also lie in cover from the enemy.
        if (taken >= 0 && !context.enemyLost && context.cover && !context.cover(n))
            continue;
        taken = n;
        best = score;
    }
    return taken;
}

// Lists s first, then the wall's spots ordered by how well they lead to t. When the wall, s or t
// is unusable, the list is s alone, or empty for a negative s.
bool droHoOrderedNeighbours(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t a, int32_t s,
                            int32_t t, std::vector<int32_t>& out)
{
    out.clear();
    if (s >= 0)
        out.push_back(s);
    const droHO_WAYPOINT* wall = graph.At(a);
    if (!wall || !wall->wall || !graph.IsSpot(s) || !graph.IsSpot(t))
        return !out.empty();
    const droHO_WAYPOINT& from = *graph.At(s);
    const droHO_WAYPOINT& to = *graph.At(t);
    // One scratch list for every call (main thread only): no allocation
    // once it has grown.
    static std::vector<std::pair<float, int32_t>> ranked;
    ranked.clear();
    for (int32_t n : wall->links) {
        if (!graph.IsSpot(n) || ZeroGraphExcluded(*graph.At(n), context))
            continue;
        const droHO_WAYPOINT& spot = *graph.At(n);
        // Near t and facing the same way as s is best. At distance 3 from t a spot facing like s
        // scores 9 x 2 x 1 = 18, one facing the opposite way 9 x 2 x 3 = 54, before the facing
        // penalty.
        float score = ZeroGraphDistSq(spot.point, to.point) * 2.0f * (2.0f - m3dV::Dot(from.facing, spot.facing));
        score += droHoFacingPenalty(graph, context, n);
        ranked.emplace_back(score, n);
    }
    // The result is false here even though out may already hold s, so callers must go by the
    // return value and not by the list's size.
    if (ranked.empty())
        return false;
    ZeroGraphSortByScore(ranked);
    // The wall's links may include s, in which case it appears a second time at its ranked place.
    for (const auto& entry : ranked)
        out.push_back(entry.second);
    return true;
}

// Looks for the first spot in the list from which some spot of wall a lies within reach. The
// return value is the spot reached and entry the list spot it is reached from. Input that cannot
// be searched gives b back with entry -1; a search without success gives -1 for both.
int32_t droHoReachableHideout(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t a,
                              const std::vector<int32_t>& list, int32_t b, int32_t& entry)
{
    entry = -1;
    const droHO_WAYPOINT* wall = graph.At(a);
    const droHO_WAYPOINT* target = graph.At(b);
    if (list.empty() || !wall || !wall->wall || !target || target->wall || !target->active)
        return b;
    // List order outranks score: once an entry reaches something, later entries are not tried, so
    // the caller must pass the list best first.
    for (int32_t e : list) {
        if (!graph.IsSpot(e) || ZeroGraphExcluded(*graph.At(e), context))
            continue;
        const m3dV& point = graph.At(e)->point;
        float limit = droHO_REACH_SQ;
        float best = droHO_NO_SCORE;
        int32_t found = -1;
        for (int32_t n : wall->links) {
            if (!graph.IsSpot(n) || ZeroGraphExcluded(*graph.At(n), context))
                continue;
            const float q = ZeroGraphDistSq(graph.At(n)->point, point);
            if (!(q < limit))
                continue;
            const float score = q + droHoFacingPenalty(graph, context, n);
            if (score < best && (!context.visible || context.visible(e, n))) {
                found = n;
                best = score;
                // The distance limit shrinks with each spot taken, so a later one must be both
                // nearer and better scored. After one at squared distance 4 with penalty 10,
                // another at 5 without penalty is passed over although its sum is lower.
                limit = q;
                entry = e;
            }
        }
        if (found >= 0)
            return found;
    }
    return -1;
}

// Finds the nearest spot of wall a that is turned from b in the way the direction asks for.
// Directions other than 0, 1 and 2 accept nothing and give -1.
int32_t droHoDirectionalNeighbour(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t a,
                                  int32_t b, int32_t direction)
{
    // As a cosine, 0.7 is about 45 degrees, so each axis may be off by roughly that much.
    constexpr float kTurn = 0.7f;
    const droHO_WAYPOINT* wall = graph.At(a);
    if (!wall || !wall->wall || !graph.IsSpot(b))
        return -1;
    const droHO_WAYPOINT& from = *graph.At(b);
    float best = droHO_NO_SCORE;
    int32_t found = -1;
    for (int32_t n : wall->links) {
        if (n == b || !graph.IsSpot(n) || ZeroGraphExcluded(*graph.At(n), context))
            continue;
        const droHO_WAYPOINT& spot = *graph.At(n);
        const float distance = ZeroGraphDistSq(spot.point, from.point);
        if (!(distance < best))
            continue;
        bool accepted = false;
        // Take b with normal (0, 1, 0) and facing (1, 0, 0). Direction 0 then wants facing (0, 1,
        // 0) and normal (1, 0, 0); direction 1 the same facing with normal (-1, 0, 0); direction 2
        // facing (1, 0, 0) and normal (0, -1, 0).
        if (direction == 0)
            accepted = ZeroGraphCosine(from.normal, spot.facing) >= kTurn &&
                       ZeroGraphCosine(from.facing, spot.normal) >= kTurn;
        else if (direction == 1)
            accepted = ZeroGraphCosine(from.facing, spot.normal) <= -kTurn &&
                       ZeroGraphCosine(from.normal, spot.facing) >= kTurn;
        else if (direction == 2)
            accepted = ZeroGraphCosine(from.facing, spot.facing) >= kTurn &&
                       ZeroGraphCosine(from.normal, spot.normal) <= -kTurn;
        if (accepted) {
            best = distance;
            found = n;
        }
    }
    return found;
}

// Picks the spot of wall w that best suits a placement, without a ranking context, so no flags are
// excluded here. An index that is no wall is returned as it is.
int32_t droHoPlacementNeighbour(const droHO_ZERO_GRAPH& graph, int32_t w, const m3dV& position, const m3dV& up)
{
    const droHO_WAYPOINT* wall = graph.At(w);
    if (!wall || !wall->wall)
        return w;
    float best = droHO_NO_SCORE;
    int32_t found = -1;
    for (int32_t n : wall->links) {
        if (!graph.IsSpot(n) || graph.At(n)->placement > droHO_MAX_PLACEMENT)
            continue;
        const droHO_WAYPOINT& spot = *graph.At(n);
        // The factor runs from 1 when the spot's normal opposes up to 3 when it points along it: a
        // spot 2 away scores between 4 and 12.
        const float score = (2.0f - ZeroGraphCosine(spot.normal, -up)) * ZeroGraphDistSq(spot.point, position);
        if (score < best) {
            best = score;
            found = n;
        }
    }
    return found;
}

int32_t droHoNearestSpot(const droHO_ZERO_GRAPH& graph, const m3dV& point, float maxDistSq)
{
    int32_t found = -1;
    float best = maxDistSq;
    for (int32_t i = 0; i < graph.Count(); ++i) {
        if (!graph.IsSpot(i))
            continue;
        const float distance = ZeroGraphDistSq(graph.At(i)->point, point);
        // The limit is a squared distance and inclusive. Because equality is accepted, the later
        // of two equally near spots wins.
        if (distance <= best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

const char* droJumpKindName(droJUMP_KIND kind)
{
    switch (kind) {
    case droJUMP_KIND::WALL: return "wall";
    case droJUMP_KIND::HIDEOUT: return "hideout";
    case droJUMP_KIND::GRAPPLER: return "grappler";
    }
    // Reached only by a value outside the enumeration.
    return "hideout";
}

namespace {

// Whether spot b can be seen from spot a (a spot can see itself; no test:
// every spot sees every other).
bool ZeroGraphSees(const droHO_RANK_CONTEXT& context, int32_t a, int32_t b)
{
    return a == b || !context.visible || context.visible(a, b);
}

// The wall node whose spots include `spot`; -1 when none does.
int32_t ZeroGraphOwningWall(const droHO_ZERO_GRAPH& graph, int32_t spot)
{
    // When several walls link the spot, the one with the lowest index is returned.
    for (int32_t i = 0; i < graph.Count(); ++i) {
        const droHO_WAYPOINT& node = graph.waypoints[size_t(i)];
        if (node.wall && std::find(node.links.begin(), node.links.end(), spot) != node.links.end())
            return i;
    }
    return -1;
}

// The hops from spot t (on wall a, or -1) to spot h of wall n when h is not
// seen from t, ending with h. Side variants: the first of (t, h), (t, w),
// (s1, h), (s1, w), (s2, h), (s2, w) whose source is t or seen from t and
// whose target is seen from the source (s1, s2: t's neighbours round its
// wall in directions 1 and 2; w: h's in direction 0). Otherwise the
// hideout of a that n is reached from, and the one of n it reaches. No
// detour found: h alone.
void ZeroGraphDetour(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t a, int32_t t, int32_t n,
                     int32_t h, bool sideVariants, std::vector<int32_t>& hops)
{
    if (sideVariants) {
        // A missing neighbour is -1, which the IsSpot tests below filter out, so the pair order
        // stays fixed.
        const int32_t sources[] = {t, a >= 0 ? droHoDirectionalNeighbour(graph, context, a, t, 1) : -1,
                                   a >= 0 ? droHoDirectionalNeighbour(graph, context, a, t, 2) : -1};
        const int32_t targets[] = {h, droHoDirectionalNeighbour(graph, context, n, h, 0)};
        for (int32_t source : sources)
            for (int32_t target : targets) {
                if (!graph.IsSpot(source) || !graph.IsSpot(target) || !ZeroGraphSees(context, t, source) ||
                    !ZeroGraphSees(context, source, target))
                    continue;
                // The caller already stands on t and h is appended at the end, so neither is added
                // here as an intermediate hop.
                if (source != t)
                    hops.push_back(source);
                if (target != h)
                    hops.push_back(target);
                hops.push_back(h);
                return;
            }
    } else if (a >= 0 && a != n) {
        std::vector<int32_t> ordered;
        if (droHoOrderedNeighbours(graph, context, a, t, h, ordered)) {
            int32_t leave = -1;
            // The ordered list begins with t, so when t itself reaches wall n, leave equals t and
            // no extra hop is added on the near wall.
            const int32_t reach = droHoReachableHideout(graph, context, n, ordered, h, leave);
            if (leave >= 0 && leave != t)
                hops.push_back(leave);
            if (reach >= 0 && reach != h)
                hops.push_back(reach);
        }
    }
    hops.push_back(h);
}

}   // namespace

// False means the path holds an unknown index; out then keeps the jumps built so far. A path that
// lands on fewer than two different spots succeeds with no jumps.
bool droBuildZeroJumps(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context,
                       const std::vector<int32_t>& path, const droWALL_JUMP_RULES& rules,
                       std::vector<droZERO_JUMP>& out)
{
    out.clear();
    int32_t previous = -1;
    int32_t previousWall = -1;   // the wall node the previous spot was taken from
    // A copy, so that the eye can move along with the route while the caller's context stays as it
    // was.
    droHO_RANK_CONTEXT hop = context;
    const auto land = [&](int32_t target) {
        if (target == previous)
            return;
        const droHO_WAYPOINT& to = *graph.At(target);
        if (previous >= 0) {
            const droHO_WAYPOINT& from = *graph.At(previous);
            // previous is left alone on this return, so the next jump still starts at the earlier
            // spot. A surface of -1 means none and never counts as shared.
            if (from.surface >= 0 && from.surface == to.surface &&
                ZeroGraphDistSq(from.point, to.point) <= droHO_SAME_POINT * droHO_SAME_POINT)
                return;   // the same point of one surface: no new jump
            droZERO_JUMP jump;
            jump.from = previous;
            jump.to = target;
            // Leaving a wall hideout when wall jumps are off and grappler jumps are on makes the
            // jump a grappler one whatever its target.
            const bool grapplerOnly = (from.flags & droHO_WALL_HIDEOUT) && !rules.wallJump && rules.grapplerJump;
            if (to.grapple || grapplerOnly)
                jump.kind = droJUMP_KIND::GRAPPLER;
            else if (to.flags & droHO_WALL_HIDEOUT)
                jump.kind = droJUMP_KIND::WALL;
            else
                jump.kind = droJUMP_KIND::HIDEOUT;
            out.push_back(jump);
        }
        // The first landing gets here without adding a jump; it only sets where the next one
        // starts.
        previous = target;
    };
    std::vector<int32_t> hops;
    for (int32_t index : path) {
        const droHO_WAYPOINT* waypoint = graph.At(index);
        if (!waypoint)
            return false;
        if (!waypoint->wall) {
            // A spot named by the path is taken as it is, with no sight test and no detour.
            // Clearing previousWall makes a later detour look up the wall that holds it.
            land(index);
            previousWall = -1;
            continue;
        }
        // The wall's hideout best seen from where the last hop ended.
        if (previous >= 0)
            hop.eye = graph.At(previous)->point;
        // The last spot is excluded, so two walls that share it still produce a move to another
        // spot.
        const int32_t target = droHoBestNeighbour(graph, hop, index, previous);
        if (target < 0)
            continue;   // a wall without a usable hideout is dropped
        hops.clear();
        if (previous >= 0 && previous != target && !ZeroGraphSees(context, previous, target)) {
            // The wall the hop leaves: the one the last spot came from, else
            // any that holds it (a spot the path named itself).
            const int32_t from = previousWall >= 0 ? previousWall : ZeroGraphOwningWall(graph, previous);
            ZeroGraphDetour(graph, context, from, previous, index, target, rules.sideVariants, hops);
        } else
            hops.push_back(target);
        for (int32_t spot : hops)
            land(spot);
        previousWall = index;
    }
    return true;
}

// Fills the graph in two passes and describes the first failure in problem. The graph is emptied
// at the start, and after a failure it may be left partly filled.
bool droLoadZeroWaypoints(const psSECTION& root, droHO_ZERO_GRAPH& graph, std::string& problem)
{
    graph.waypoints.clear();
    const psSECTION list = root.GetSectionDef("waypoints", PS_FIND_OWN_ONLY);
    if (list.IsNull()) {
        problem = "no waypoints section";
        return false;
    }
    // Link names stay as text until all waypoints are loaded, because a waypoint may link to one
    // listed after it. Entry i belongs to waypoint i, so the two lists must grow together.
    std::vector<std::string> links;
    for (int i = 0; i < list.Count(); ++i) {
        const char* name = list.GetKeyName(i).GetStr();
        const psSECTION section = list.GetSectionDef(name, PS_FIND_OWN_ONLY);
        if (section.IsNull()) {
            problem = std::string("waypoint ") + name + " is no section";
            return false;
        }
        droHO_WAYPOINT waypoint;
        waypoint.name = name;
        waypoint.point = section.GetVectorDef("at", waypoint.point, PS_FIND_OWN_ONLY);
        waypoint.normal = section.GetVectorDef("normal", waypoint.normal, PS_FIND_OWN_ONLY);
        waypoint.facing = section.GetVectorDef("facing", waypoint.facing, PS_FIND_OWN_ONLY);
        waypoint.surface = section.GetIntDef("surface", -1, PS_FIND_OWN_ONLY);
        waypoint.flags = uint32_t(section.GetIntDef("flags", 0, PS_FIND_OWN_ONLY));
        waypoint.wall = section.GetIntDef("wall", 0, PS_FIND_OWN_ONLY) != 0;
        waypoint.grapple = section.GetIntDef("grapple", 0, PS_FIND_OWN_ONLY) != 0;
        waypoint.active = section.GetIntDef("active", 1, PS_FIND_OWN_ONLY) != 0;
        waypoint.placement = section.GetFloatDef("placement", 0.0f, PS_FIND_OWN_ONLY);
        waypoint.hideout = section.GetStringDef("hideout", dsSTRING(), PS_FIND_OWN_ONLY).CStr();
        if (!waypoint.point.IsValid() || !ZeroGraphNormalize(waypoint.normal) || !ZeroGraphNormalize(waypoint.facing)) {
            problem = "waypoint " + waypoint.name + " has no valid point or direction";
            return false;
        }
        // Walls and grapple points may go without a surface; any other waypoint must name one.
        if (!waypoint.wall && !waypoint.grapple && waypoint.surface < 0) {
            problem = "hideout " + waypoint.name + " has no surface";
            return false;
        }
        links.push_back(section.GetStringDef("links", dsSTRING(), PS_FIND_OWN_ONLY).CStr());
        graph.waypoints.push_back(std::move(waypoint));
    }
    for (size_t i = 0; i < links.size(); ++i) {
        for (const std::string& name : ZeroGraphNames(links[i])) {
            const int32_t link = graph.Find(name);
            if (link < 0) {
                problem = "waypoint " + graph.waypoints[i].name + " links to unknown waypoint " + name;
                return false;
            }
            // The indices stay valid because no waypoint is added or moved after the first pass.
            graph.waypoints[i].links.push_back(link);
        }
    }
    return true;
}

bool droLoadZeroGraph(const psSECTION& root, droHO_ZERO_GRAPH& graph, std::vector<int32_t>& path, std::string& problem)
{
    path.clear();
    // The waypoints must be loaded first, since the path's names are looked up among them.
    if (!droLoadZeroWaypoints(root, graph, problem))
        return false;
    const dsSTRING text = root.GetStringDef("path", dsSTRING(), PS_FIND_OWN_ONLY);
    for (const std::string& name : ZeroGraphNames(text.CStr())) {
        const int32_t index = graph.Find(name);
        if (index < 0) {
            problem = "path names unknown waypoint " + name;
            return false;
        }
        path.push_back(index);
    }
    // A missing path text and one holding only commas or blanks both end here.
    if (path.empty()) {
        problem = "no path";
        return false;
    }
    return true;
}
