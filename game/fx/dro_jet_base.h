// The jet marker "butcher_jet_base" (under "entity"): a jet whose model
// has a part marking where the jet meets a surface.
//
// Start (Init): the entity's own start, then the part of its instance named
// "objName" becomes the marker. A name that names no part is warned about
// on stderr and leaves the entity without a marker for its life.
//
// Each frame (Update): the entity's update; then, with a marker, a ray
// from the instance's position along its up axis over 10 m against the
// level's own geometry (not instances; never its own instance). On a hit
// the marker is placed at the hit point raised by "objShiftY" along world
// y, with the world's axes, whatever the jet's turn; without one the marker
// keeps its last placement.
//
// Class keys besides the entity's: "objName" (the marker part's name) and
// "objShiftY" (m, 0). A shift that is not a finite number is warned about
// and kept at 0.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class cdtFILTER;
class m3dOBJECT;

inline constexpr const char* droJET_BASE_CLASS = "butcher_jet_base";
// How far along its up axis the jet looks for a surface.
inline constexpr float droJET_RAY_LENGTH = 10.0f;

class droJET_BASE_DESC : public entity {
public:
    dsSTRING objName;
    float objShiftY = 0.0f;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

// A world ray test: whether the ray from `origin` along the unit
// `direction` over `length` hits what the filter accepts; on a hit `point`
// is where.
using droJET_RAY_TEST = bool (*)(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter,
                                 m3dV& point);

class droJET_BASE : public entENTITY {
public:
    bool Init(intptr_t data) override;
    void Update() override;

    // The marker part; null when "objName" names none.
    m3dOBJECT* GetMarker() const { return m_marker; }
    // The ray test every jet uses (null: the world's own, cdtWORLD::CastRay).
    static void SetRayTest(droJET_RAY_TEST test);

    static dsCLASS_MASK s_classMask;

private:
    const droJET_BASE_DESC& Keys() const;

    m3dOBJECT* m_marker = nullptr;
};
