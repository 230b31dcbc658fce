/*
 * Splits a route at its zero-jump edges into walks and flights and runs them one after another.
 * ApplyParams turns the path into plain entries, cuts them into m_parts and rewinds m_next; OnTop
 * then pushes one part each time the behaviour is on top, until the parts or the allowed pushes
 * run out. A route that yields no parts is left to the engine's bhvMAJOR_PATH. Requests are cut
 * from copies, so m_pathParams keeps the whole route.
 */
#include "game/ai/dro_bhv_major_path.h"

#include <cstdio>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_system.h"
#include "game/ai/dro_bhv_zero_path.h"

namespace {

bhvBASE* MakeMajorPath(aiUNIT* unit) { return bhvMake<droBHV_MAJOR_PATH>(unit); }

}   // namespace

bool droReplanAfterFlight(aiUNIT& unit, const navPATH& cut, navPATH& out)
{
    navSYSTEM* system = unit.navAgent ? unit.navAgent->System() : nullptr;
    if (!system || cut.IsEmpty())
        return false;
    // The goal is the cut's last point, looked up by id. From here on out has been cleared, even
    // on false.
    const int32_t local = system->Graph().FindById(cut.At(cut.Count() - 1).nodeId);
    out.Clear();
    return local >= 0 && unit.navAgent->FindPathFromUnit(local, out) && !out.IsEmpty();
}

// With five entries and a zero jump at 2 onto a normal node, the parts are walk 0..1 and flight
// 2..4; onto a weightless node, flight 0..2 and walk 3..4. Either way 1 is returned, as the
// closing rest isn't counted.
int32_t droCutGravityRoute(const std::vector<droROUTE_ENTRY>& route, std::vector<droSUBPATH>& out)
{
    out.clear();
    const int32_t count = int32_t(route.size());
    int32_t start = 0;
    int32_t lastKind = bhvPATH_KIND;
    int32_t raised = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!route[size_t(i)].zeroJump)
            continue;
        droSUBPATH part;
        part.first = start;
        if (route[size_t(i)].normalNode) {
            part.last = i - 1;
            part.kind = bhvPATH_KIND;
            start = i;
        } else {
            part.last = i;
            part.kind = droBHV_ZERO_PATH_KIND;
            start = i + 1;
        }
        lastKind = part.kind;
        // A jump at entry 0 onto a normal node would give the empty part 0..-1, which is dropped.
        if (part.last >= part.first) {
            out.push_back(part);
            ++raised;
        }
    }
    if (!out.empty() && start <= count - 1) {
        droSUBPATH rest;
        rest.first = start;
        rest.last = count - 1;
        rest.kind = lastKind == bhvPATH_KIND ? droBHV_ZERO_PATH_KIND : bhvPATH_KIND;
        out.push_back(rest);
    }
    return raised;
}

std::vector<droROUTE_ENTRY> droRouteEntries(const navPATH& path)
{
    std::vector<droROUTE_ENTRY> entries;
    for (int32_t i = 0; i < path.Count(); ++i) {
        const navPATH_POINT& point = path.At(i);
        const navEDGE_DATA* data = point.EdgeDataOf();
        droROUTE_ENTRY entry;
        entry.zeroJump = data && (data->flags & droEDGE_ZERO_JUMP);
        // A node the normal navigation does not hold counts as weightless.
        entry.normalNode = point.nodeId >= 0 && point.nsId >= 0;
        entries.push_back(entry);
    }
    return entries;
}

void droSubpathRequest(const bhvPATH_PARAMS& start, const droSUBPATH& part, int32_t index, bhvPATH_PARAMS& out)
{
    out = start;
    if (index > 0 && out.startIndex >= 0)
        out.startIndex = 0;
    const int32_t count = out.path.Count();
    // The tail goes first because part.last counts from the route's start. For part 2..4 of 7
    // points, 5 and 6 are removed, then 0 and 1.
    if (part.last + 1 < count)
        out.path.RemoveAt(part.last + 1, count - part.last - 1);
    if (part.first > 1)
        out.path.RemoveAt(0, part.first);
    out.kind = part.kind;
}

void droBHV_MAJOR_PATH::ApplyParams(const bhvPARAMS& params)
{
    // First, because the lines below replace kind and add to the push count.
    bhvMAJOR_PATH::ApplyParams(params);
    kind = droBHV_MAJOR_PATH_KIND;
    m_next = 0;
    const int32_t raised = droCutGravityRoute(droRouteEntries(m_pathParams.path), m_parts);
    m_pushesLeft += raised;
    // The text only once a rest followed the last cut.
    if (int32_t(m_parts.size()) > raised)
        std::snprintf(m_text, sizeof m_text, "Count Subpaths:%d", int(m_parts.size()));
}

void droBHV_MAJOR_PATH::OnTop()
{
    if (m_parts.empty()) {
        bhvMAJOR_PATH::OnTop();
        return;
    }
    TopSignalB();
    if (m_pushesLeft < 1 || m_next >= int32_t(m_parts.size())) {
        Finish();
        return;
    }
    bhvPATH_PARAMS request;
    droSubpathRequest(m_pathParams, m_parts[size_t(m_next)], m_next, request);
    // After a flight the unit stands where it landed, not where the route
    // was planned from: its walk is asked anew from there.
    const bool afterFlight = m_next > 0 && m_parts[size_t(m_next - 1)].kind == droBHV_ZERO_PATH_KIND;
    if (afterFlight && request.kind == bhvPATH_KIND && GetOwner()) {
        navPATH walk;
        // If no new path is found, the walk cut from the original route is used.
        if (droReplanAfterFlight(*GetOwner(), request.path, walk))
            request.path = walk;
    }
    if (!PushPath(request)) {
        Finish();
        return;
    }
    // Advanced only after an accepted push; a refused one has already finished the behaviour.
    ++m_next;
}

bool droRegisterMajorPathBehaviour()
{
    return bhvRegisterBuiltIn(droBHV_MAJOR_PATH_KIND, "droBHV_MAJOR_PATH", &MakeMajorPath);
}
