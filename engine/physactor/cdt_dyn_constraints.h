// The dynamic-constraint list of character collision.
//
// Animated entities (through the animation side's hook,
// engine/anim/anm_dyn_constraint_hook.h) and vehicles announce themselves
// every frame; each announcement keeps the entity in the list, with its
// instance box inflated by cdtDYN_BOX_INFLATE, for cdtDYN_KEEP_TIME seconds
// of game time. Each move, a mover whose collision centre lies in one of
// the boxes asks for the push out of the announcing objects' oriented
// boxes, cdtDYN_PUSH_SPEED units a second per containing object, and adds
// it to the move.
//
// The list is made at registration and kept until the process ends.
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

class entENTITY;
class m3dOBJECT;

inline constexpr float cdtDYN_KEEP_TIME = 1.0f;
inline constexpr float cdtDYN_BOX_INFLATE = 2.0f;
inline constexpr float cdtDYN_OBOX_GROW = 1.0f;
inline constexpr float cdtDYN_PUSH_SPEED = 3.0f;

// Announces the entity (nothing for a null entity, one without an
// instance, or before the list is made): the list is pruned, then an entry
// is found or appended, its
// time stamp becomes the current game time, its box the entity instance's
// box (refreshed) inflated, its object the given one (null: the entity
// pushes nothing, it only marks the place).
void cdtDynConstraintAdd(entENTITY* entity, m3dOBJECT* object);
// The hook's operation: cdtDynConstraintAdd without an object.
void cdtDynConstraintAnnounce(entENTITY* entity);
// Removes the entries whose entity is gone and those announced more than
// cdtDYN_KEEP_TIME ago; later entries shift down.
void cdtDynConstraintsPrune();
// Prunes, then whether the point lies in an entry's inflated box (edges
// included).
bool cdtIsInDynConstraint(const m3dV& point);
// Prunes; outPush becomes the sum, over the entries whose object is shown,
// enabled and part of an instance and whose oriented box (grown by
// cdtDYN_OBOX_GROW along its second axis on both sides) holds the point,
// of the box's first axis turned away from the box centre, made
// perpendicular to downDir, normalised and scaled by cdtDYN_PUSH_SPEED x
// dt. Answers whether any box held the point.
bool cdtDynConstraintPush(m3dV& outPush, const m3dV& point, const m3dV& downDir, float dt);
// Makes the list (empty; a second call keeps it) and installs the
// animation side's hook, whose announcements come to
// cdtDynConstraintAnnounce.
void cdtInstallDynConstraints();
