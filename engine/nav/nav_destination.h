// Destination expressions: how a move command names its goal, and how a
// goal becomes the candidate nodes a unit may walk to.
//
// An expression (navDESTINATION) is a text of tokens separated by blanks
// (' ') and commas:
//   $name        every node of the current nav system's node set "name"
//   (a b, c)     the listed waypoints (a waypoint set)
//   {name}       a change into the nav system "name"
//   name         one waypoint
// A domain or waypoint token ends before the next blank, ')' or ','; a set
// runs to its first ')', a nav-system token to its first '}'. A chain of
// tokens is walked in order.
//
// Candidates are global node ids (nav_manager.h). Lookups go through the
// current manager (navGetManager): waypoint names in its name table,
// nav-system names among its nav systems, domains in the nav system given.
//
// Every failure answers false with the reason in `error`; the caller owns
// that string (and starts it as "unknown error"), and it is left alone on
// success. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class navSYSTEM;

// The text form of a destination.
using navDESTINATION = dsSTRING;

// The cover limit of hideout goals: candidates rated at or above it are
// left out when any is below it (the same limit holds for their penalty).
inline constexpr float navDEST_COVER_LIMIT = 50.0f;

// A candidate with a cost (the cover filter adds its rating).
struct navCANDIDATE_COST {
    uint16_t id = 0;
    float cost = 0.0f;
};

// What the destination code asks of the unit whose goal it resolves; the
// unit's navigation agent implements it.
class navDEST_AGENT {
public:
    virtual ~navDEST_AGENT() = default;
    // Whether the unit walks in nav systems at all.
    virtual bool UsesNavSystems() const = 0;
    // The unit's configured node mask.
    virtual uint32_t GetNodeMask() const = 0;
    // The id nodes are claimed under (the unit's owner).
    virtual int32_t GetOwnerId() const = 0;
    // Appends to `kept` the candidates whose cover rating is below `limit`,
    // each with its rating added to its cost (compound nodes unchanged).
    virtual void FilterByCover(float limit, const dsVECTOR<navCANDIDATE_COST>& candidates,
                               dsVECTOR<navCANDIDATE_COST>& kept) const = 0;
};

// Splits the text into tokens (appended to `tokens`, which is emptied
// first); true for a text without tokens too. False with "incorrect wp set
// at P" (a '(' never closed), "incorrect nav system name P" (a '{' never
// closed) or "incorrect wp name at P" (a ')' where a name starts), P the
// position where the token starts; `tokens` is then empty. Null reads as
// empty.
bool navParseDestination(const char* text, dsVECTOR<dsSTRING>& tokens, dsSTRING& error);

// Whether the token names a nav system ("{name}"); its name (between the
// braces) into `name` when it does.
bool navIsSystemToken(const dsSTRING& token, dsSTRING* name = nullptr);

// Appends the candidates of a domain, set or waypoint token: a domain's
// nodes in the node set's order, a set's members in the order written.
// `system` is the unit's current nav system (may be null); with
// usesNavSystems every waypoint must be in it. Errors: "domains in compound
// path are disabled since NS not supported", "domain 'N' not found!", "WP
// 'N' not found in nav system!", "WP 'N' not found!" (a nav-system token is
// looked up as a waypoint name). Ids appended before a failure stay.
bool navCollectDestinationToken(const dsSTRING& token, const navSYSTEM* system, bool usesNavSystems,
                                dsVECTOR<uint16_t>& candidates, dsSTRING& error);

// Keeps the candidates the unit may use: present, free of the blocking bits
// of node mask 6 (then, when none is left and the unit's mask is another,
// of the unit's mask) and of 0x5001, an object-bound node's shape whole and
// enabled, and for hideout goals (hideoutsOnly) usable by the unit's owner.
// For a hideout goal of a unit in nav systems with several candidates left,
// those with cover below navDEST_COVER_LIMIT, then of those the ones whose
// penalty (the manager's penalty map; navDEFAULT_PENALTY without one) is
// below it, are kept when any is. False when none is left, with "all HOs
// from 'TOKEN' are disabled or acquired!" (hideoutsOnly) or "all wp from
// 'TOKEN' are disabled!".
bool navFilterDestinationNodes(const navDEST_AGENT& agent, dsVECTOR<uint16_t>& candidates, bool hideoutsOnly,
                               const dsSTRING& token, dsSTRING& error);
