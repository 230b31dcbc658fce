// The destination a unit's compound path leads to (a waypoint, a waypoint
// set, a domain or a nav system) as the unit asks it, and the distance
// query beside it.
//
// The classes here are the null forms: every query answers "nothing" (no
// candidates, node -1, false) and every name query writes "disabled". A
// unit holds a null destination until a real one replaces it; the real
// destinations derive from navPATH_DEST and keep these answers for what
// they do not override.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class navPATH;

// The name every null name query answers.
inline constexpr const char* navDEST_DISABLED = "disabled";

class navPATH_DEST {
public:
    virtual ~navPATH_DEST() = default;
    // Forgets what was resolved.
    virtual void Reset() {}
    virtual void Update(float dt) { (void)dt; }
    virtual int32_t CandidateCount() const { return 0; }
    // Where the destination lies; the zero vector here.
    virtual m3dV Position() const { return m3dV{0.0f, 0.0f, 0.0f}; }
    // The resolved node's waypoint id; -1.
    virtual int32_t NodeId() const { return -1; }
    virtual int32_t CandidateAt(int32_t i) const
    {
        (void)i;
        return -1;
    }
    virtual int32_t SystemOf(int32_t nodeId) const
    {
        (void)nodeId;
        return -1;
    }
    virtual bool Contains(int32_t nodeId, int32_t system) const
    {
        (void)nodeId;
        (void)system;
        return false;
    }
    // The destination's name (or what keeps it from being reached) into
    // `out`; whether it names a reachable goal.
    virtual bool Describe(dsSTRING& out) const
    {
        out = navDEST_DISABLED;
        return false;
    }
    // A path from the point to the destination; false with the reason.
    virtual bool BuildPath(const m3dV& from, navPATH& path, bool hideoutLast, dsSTRING& error) const
    {
        (void)from;
        (void)path;
        (void)hideoutLast;
        error = navDEST_DISABLED;
        return false;
    }
    virtual bool IsReached(const m3dV& position, float radius) const
    {
        (void)position;
        (void)radius;
        return false;
    }
    virtual bool IsValid() const { return false; }
};

// Distances between points as a destination measures them; the null form
// answers false and 0.
class navDIST_QUERY {
public:
    virtual ~navDIST_QUERY() = default;
    virtual bool IsNear(const m3dV& a, const m3dV& b) const
    {
        (void)a;
        (void)b;
        return false;
    }
    virtual float Distance(const m3dV& a, const m3dV& b, float limit) const
    {
        (void)a;
        (void)b;
        (void)limit;
        return 0.0f;
    }
};
