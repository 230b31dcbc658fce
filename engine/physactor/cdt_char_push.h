// Character pushing: characters keep apart with push cylinders, not with
// collision geometry.
//
// Each character taking part has a cdtPUSH_BODY: an upright cylinder
// standing on the character's position. While a character moves, its mover
// collects the characters near its path (cdtCollectBodies) and shifts its
// target out of their cylinders a little each frame (cdtPushFromBodies,
// cdtPushPair): the approach made this frame is undone at once, the
// remaining overlap is worked off at 10 percent per frame. A player and an
// ally ("PLAYERS" and "ALLY") push with 0.8 of their radii, and an AI brain
// pushed so by a player is told (cdtSetPushedNotice).
//
// Characters standing exactly on one another separate in a random
// horizontal direction drawn from the generator the caller passes, so a
// scene replays from its seed.
//
// Main thread and the collision world's query processing (collection runs
// inside the mover); the hooks are installed at start-up.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class iaOBJECT;
class objINSTANCE;
struct cdtRESULT;
struct m3dRAND;

// At most this many instances are collected per pass.
inline constexpr int32_t cdtPUSH_MAX_COLLECTED = 100;
// How far from the path an instance is collected.
inline constexpr float cdtPUSH_COLLECT_RADIUS = 2.5f;
// Share of the remaining overlap worked off per frame.
inline constexpr float cdtPUSH_OVERLAP_SHARE = 0.1f;
// Radius factor of an ally-and-player pair.
inline constexpr float cdtPUSH_ALLY_SCALE = 0.8f;

struct cdtPUSH_BODY {
    m3dV base{0.0f, 0.0f, 0.0f};    // the cylinder's base point: the character's position
    m3dV sideX{1.0f, 0.0f, 0.0f};   // the collision matrix's first row
    m3dV sideZ{0.0f, 0.0f, 1.0f};   // the collision matrix's third row
    dsSTRID team;
    float radius = 0.0f;
    float height = 0.0f;         // along the up axis
    iaOBJECT* owner = nullptr;   // the character's entity, or the AI brain that steers it
};

using cdtPUSH_LIST = dsVECTOR<cdtPUSH_BODY>;

// Fills the push record of the character whose instance is given: false
// when the instance is no character that takes part (no body, no
// components), or, with skipAi, when it is an AI unit. The character
// components install it; without one nothing is collected.
using cdtPUSH_FILL = bool (*)(objINSTANCE* instance, bool skipAi, cdtPUSH_BODY& out);
void cdtSetPushFill(cdtPUSH_FILL fill);
// Called for an ally-and-player pair with the other record's owner and the
// contact: the AI side installs it and tells the owner, when it is an AI
// brain, that a player pushed it (null: nobody is told).
using cdtPUSHED_NOTICE = void (*)(iaOBJECT* pushed, const m3dV& contact);
void cdtSetPushedNotice(cdtPUSHED_NOTICE notice);

// Whether one record's team is "ALLY" and the other's "PLAYERS".
bool cdtIsAllyAndPlayer(const cdtPUSH_BODY& a, const cdtPUSH_BODY& b);

// Empties the list, then collects up to cdtPUSH_MAX_COLLECTED instances
// along from->to within cdtPUSH_COLLECT_RADIUS of it through the collision
// world, and appends the record of each that the fill accepts with a
// positive radius. The list keeps its capacity. Answers the count appended.
int32_t cdtCollectBodies(const m3dV& from, const m3dV& to, cdtPUSH_LIST& list, cdtFILTER* filter, bool skipAi);

// Shifts position out of other's cylinder (see the file comment); `up` is
// unit length. oldPosition is where self stood before this frame's move.
// On a push, hit becomes a point-only hit at the contact with distance
// self's radius, and true is answered.
bool cdtPushPair(m3dV& position, const cdtPUSH_BODY& other, const cdtPUSH_BODY& self, const m3dV& up,
                 const m3dV& oldPosition, cdtRESULT& hit, m3dRAND& random);
// Clears hit, runs cdtPushPair against every record in order (hit keeps the
// last contact) and answers how many pushed.
int32_t cdtPushFromBodies(const m3dV& up, m3dV& position, const cdtPUSH_LIST& list, const cdtPUSH_BODY& self,
                          const m3dV& oldPosition, cdtRESULT& hit, m3dRAND& random);
