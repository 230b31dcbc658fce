// The effect path lock: one recursive lock shared by the game's effects
// that keep point lists built from a path (the grenade curve, the noisy
// ray's strands and the flush stream's points). It is
// held while a list is rebuilt, while a path query's completion changes it
// and while the render preparation copies it into drawn points.
//
// Lock order: this lock first, then a streamer's own lock or the effects
// lock (sfxEffectsLock). Code that already holds the effects lock (the
// drawing) never takes this one.
//
// Any thread.
#pragma once

#include <mutex>

std::recursive_mutex& droEffectPathLock();
