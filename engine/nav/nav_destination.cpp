/*
 * Turns the text of a destination into ids of nodes a unit may use. navParseDestination cuts the
 * text into tokens, navIsSystemToken recognises those that change the nav system, and
 * navCollectDestinationToken appends the ids of the others to a candidate list.
 * navFilterDestinationNodes then narrows that list in place, asking the unit through navDEST_AGENT
 * for its mask, owner and cover ratings. No state is kept between calls: tokens, candidates and
 * error text belong to the caller.
 */
#include "engine/nav/nav_destination.h"

#include <cstring>

#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_system.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ','; }

// Where a domain or waypoint token ends: the next blank, ')' or ','.
bool EndsName(char c) { return c == ' ' || c == ')' || c == ','; }

// Returns `from` itself when an ending character stands there. A '(' does not end a name: "a(b)"
// is read as the name "a(b" and the parse then fails at position 3, on the ')'.
int32_t NameEnd(const char* text, int32_t length, int32_t from)
{
    int32_t end = from;
    while (end < length && !EndsName(text[end]))
        ++end;
    return end;
}

bool Fail(dsVECTOR<dsSTRING>& tokens, dsSTRING& error, const char* format, int32_t position)
{
    // A failed parse leaves no half-read expression behind.
    tokens.Clear();
    error = dsStrFormat(format, position);
    return false;
}

// One waypoint name into its id: in the system's graph with nav systems on,
// in the name table otherwise.
bool CollectName(const dsSTRING& name, const navSYSTEM* system, bool usesNavSystems, dsVECTOR<uint16_t>& candidates,
                 dsSTRING& error)
{
    const int32_t id = aiFindWaypointByName(name.CStr());
    if (usesNavSystems) {
        // The lookup above knows only the name, so a waypoint that exists may still lie outside
        // the current system; its graph settles that.
        if (id < 0 || !system || system->Graph().FindById(id) < 0) {
            error = dsStrFormat("WP '%s' not found in nav system!", name.CStr());
            return false;
        }
    } else if (id < 0) {
        error = dsStrFormat("WP '%s' not found!", name.CStr());
        return false;
    }
    candidates.Push(uint16_t(id));
    return true;
}

bool CollectSet(const dsSTRING& token, const navSYSTEM* system, bool usesNavSystems, dsVECTOR<uint16_t>& candidates,
                dsSTRING& error)
{
    const char* text = token.CStr();
    const int32_t length = token.Length();
    // Starts past the '('. Each turn moves p on, because NameEnd is only reached on a character
    // that belongs to a name. "()" appends nothing and succeeds.
    int32_t p = 1;
    while (p < length) {
        if (IsSeparator(text[p])) {
            ++p;
            continue;
        }
        if (text[p] == ')')
            break;
        const int32_t end = NameEnd(text, length, p);
        if (!CollectName(token.Substr(p, end - p), system, usesNavSystems, candidates, error))
            return false;
        p = end;
    }
    return true;
}

// The node passes the first filter under the mask.
bool Keeps(const navNODE* node, uint32_t mask, bool hideoutsOnly, int32_t ownerId)
{
    // navNODE_ALWAYS_BLOCKED joins whichever mask is passed, so a retry with the unit's own mask
    // cannot let those nodes through.
    if (!node || (node->flags & (mask | navNODE_ALWAYS_BLOCKED)) != 0)
        return false;
    const navSHAPE* shape = node->GetShape();
    if (shape && shape->IsObjectBound() && (shape->IsBroken() || !shape->IsEnabled()))
        return false;
    return !hideoutsOnly || node->IsUsableBy(ownerId, mask);
}

// Keeps the usable candidates in place, in order; whether any was kept.
// When none is, nothing was written over: the list is whole for a retry.
bool KeepUsable(dsVECTOR<uint16_t>& candidates, uint32_t mask, bool hideoutsOnly, int32_t ownerId)
{
    // kept never passes i, so a write lands only on a slot already read. Of ids 7, 8, 9 with 7
    // blocked, slots 0 and 1 become 8 and 9 and the list is cut to two.
    int32_t kept = 0;
    for (int32_t i = 0; i < candidates.Count(); ++i)
        if (Keeps(navGetNodeById(candidates[i]), mask, hideoutsOnly, ownerId))
            candidates[kept++] = candidates[i];
    if (kept == 0)
        return false;
    candidates.Truncate(kept);
    return true;
}

// The hideout choice: cover first, then penalty; a stage that keeps
// nothing changes nothing.
void ChooseHideouts(const navDEST_AGENT& agent, dsVECTOR<uint16_t>& candidates)
{
    // Costs start at zero because FilterByCover adds its rating to them; only the ids are read
    // afterwards.
    dsVECTOR<navCANDIDATE_COST> pairs;
    for (const uint16_t id : candidates)
        pairs.Push(navCANDIDATE_COST{id, 0.0f});
    dsVECTOR<navCANDIDATE_COST> covered;
    agent.FilterByCover(navDEST_COVER_LIMIT, pairs, covered);
    if (!covered.IsEmpty())
        pairs = covered;

    navPENALTY_MAP* penalties = navGetPenaltyMap();
    dsVECTOR<uint16_t> calm;
    for (const navCANDIDATE_COST& pair : pairs) {
        navNODE* node = navGetNodeById(pair.id);
        const float penalty = penalties && node ? penalties->GetNodePenalty(node) : navDEFAULT_PENALTY;
        if (penalty < navDEST_COVER_LIMIT)
            calm.Push(pair.id);
    }
    if (!calm.IsEmpty())
        candidates = calm;
}

}   // namespace

bool navParseDestination(const char* text, dsVECTOR<dsSTRING>& tokens, dsSTRING& error)
{
    if (!text) {
        tokens.Clear();
        return true;
    }
    // The strings already in the list are written over, so that a list
    // parsed into again takes no new blocks.
    int32_t found = 0;
    const int32_t length = int32_t(std::strlen(text));
    int32_t p = 0;
    while (p < length) {
        const char c = text[p];
        if (IsSeparator(c)) {
            ++p;
            continue;
        }
        int32_t end = 0;
        if (c == '(' || c == '{') {
            const char close = c == '(' ? ')' : '}';
            // Searches the whole rest of the text, so blanks may stand inside the brackets. In "$a
            // (b c)" the '(' is at 3 and the ')' at 7: end becomes 8 and the token, brackets
            // included, is 5 long.
            const char* found = static_cast<const char*>(std::memchr(text + p, close, size_t(length - p)));
            if (!found)
                return Fail(tokens, error, c == '(' ? "incorrect wp set at %d" : "incorrect nav system name %d", p);
            end = int32_t(found - text) + 1;
        } else {
            // A domain or a waypoint; a domain keeps its '$'.
            end = NameEnd(text, length, p);
            // Blanks and commas were skipped above, so only a ')' gives an empty name. Without
            // this stop p would stay put and the loop would not end.
            if (end == p)
                return Fail(tokens, error, "incorrect wp name at %d", p);
        }
        if (found < tokens.Count()) {
            tokens[found].Clear();
            tokens[found].Insert(0, text + p, end - p);
        } else {
            tokens.Push(dsSTRING(text + p, end - p));
        }
        ++found;
        p = end;
    }
    // Drops strings left over from a longer earlier parse.
    tokens.Truncate(found);
    return true;
}

bool navIsSystemToken(const dsSTRING& token, dsSTRING* name)
{
    const int32_t length = token.Length();
    // The length test comes first so that an empty token is not indexed at -1. "{}" passes and
    // gives an empty name.
    if (length < 2 || token.CStr()[0] != '{' || token.CStr()[length - 1] != '}')
        return false;
    if (name)
        *name = token.Substr(1, length - 2);
    return true;
}

bool navCollectDestinationToken(const dsSTRING& token, const navSYSTEM* system, bool usesNavSystems,
                                dsVECTOR<uint16_t>& candidates, dsSTRING& error)
{
    const char first = token.IsEmpty() ? '\0' : token.CStr()[0];
    if (first == '$') {
        if (!usesNavSystems) {
            error = "domains in compound path are disabled since NS not supported";
            return false;
        }
        const dsSTRING name = token.Substr(1);
        const navNODE_SET* domain = system ? system->FindNodeSet(name.CStr()) : nullptr;
        if (!domain) {
            error = dsStrFormat("domain '%s' not found!", name.CStr());
            return false;
        }
        // Members with a negative id are left out. A domain without nodes still succeeds;
        // navFilterDestinationNodes is what reports an empty list.
        for (int32_t i = 0; i < domain->Count(); ++i) {
            const int32_t id = domain->IdAt(i);
            if (id >= 0)
                candidates.Push(uint16_t(id));
        }
        return true;
    }
    if (first == '(')
        return CollectSet(token, system, usesNavSystems, candidates, error);
    return CollectName(token, system, usesNavSystems, candidates, error);
}

bool navFilterDestinationNodes(const navDEST_AGENT& agent, dsVECTOR<uint16_t>& candidates, bool hideoutsOnly,
                               const dsSTRING& token, dsSTRING& error)
{
    const int32_t owner = agent.GetOwnerId();
    // The unit's own mask is tried only when the default one kept nothing, which works because
    // KeepUsable leaves the list whole when it answers false. With equal masks a second pass would
    // change nothing.
    if (!KeepUsable(candidates, navDEFAULT_NODE_MASK, hideoutsOnly, owner)) {
        const uint32_t unitMask = agent.GetNodeMask();
        if (unitMask == navDEFAULT_NODE_MASK || !KeepUsable(candidates, unitMask, hideoutsOnly, owner))
            candidates.Clear();
    }

    // ChooseHideouts never empties a list, so the test below fails only when no candidate was
    // usable.
    if (hideoutsOnly && agent.UsesNavSystems() && candidates.Count() > 1)
        ChooseHideouts(agent, candidates);

    if (candidates.IsEmpty()) {
        error = hideoutsOnly ? dsStrFormat("all HOs from '%s' are disabled or acquired!", token.CStr())
                             : dsStrFormat("all wp from '%s' are disabled!", token.CStr());
        return false;
    }
    return true;
}
