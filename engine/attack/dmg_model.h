// The shapes of a damaging volume (prop_damager.h): where it looks for
// receivers and whom it holds, placed by named objects of its entity's
// model.
//
// dmgMODEL_SPHERE is centred on the object found for "objOrig" (the first
// whose name begins with the text); it holds an entity whose instance box,
// grown by `radius` on every side, contains the centre, and searches the
// axis-aligned box of half-size `radius` around it. dmgMODEL_CYLINDER runs
// from the "objOrig" object (a) to the "objBase" object (b); it holds an
// entity whose grown box the segment a-b meets, and searches the box of
// half-size max(radius, |b - a|) around the middle. A shape whose objects
// are missing finds no bounds and holds nothing.
//
// Main thread only.
#pragma once

#include <memory>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class m3dOBJECT;
struct dspPARAMS;

class dmgMODEL {
public:
    virtual ~dmgMODEL() = default;
    // Takes the entity (not counted) and the radius, and finds the shape's
    // objects; false with no entity or without the objects it needs.
    virtual bool Init(entENTITY* owner, float reach, const char* objOrig, const char* objBase);
    // sender = shooter = the entity, origin = its instance's position.
    void FillParams(dspPARAMS& params) const;
    // The box to search; false while the shape's objects are missing.
    virtual bool GetBounds(m3dBOX& out) const = 0;
    // Whether the shape holds the entity's instance.
    virtual bool Contains(entENTITY* other) const = 0;

    entENTITY* entity = nullptr;
    float radius = 0.0f;

protected:
    // The first object of the entity's model whose name begins with text;
    // null for an empty text.
    m3dOBJECT* FindObject(const char* text) const;
};

class dmgMODEL_SPHERE : public dmgMODEL {
public:
    bool Init(entENTITY* owner, float reach, const char* objOrig, const char* objBase) override;
    bool GetBounds(m3dBOX& out) const override;
    bool Contains(entENTITY* other) const override;

    m3dOBJECT* centre = nullptr;
};

class dmgMODEL_CYLINDER : public dmgMODEL {
public:
    bool Init(entENTITY* owner, float reach, const char* objOrig, const char* objBase) override;
    bool GetBounds(m3dBOX& out) const override;
    bool Contains(entENTITY* other) const override;

    m3dOBJECT* start = nullptr;
    m3dOBJECT* end = nullptr;
};

// A cylinder for exactly "cylinder" (letter case counts), else a sphere;
// no entity yet.
std::unique_ptr<dmgMODEL> dmgCreateModel(const char* name);
