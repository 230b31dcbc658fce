// Physical categories: the registry of the categories every physics object
// points to, and the base part of a category record.
//
// The registry "phys_cat" is a factory registry (actor/brand.h) whose root
// class is "base" and whose first class file is "phys_cat.cls" (read at
// the first look-up); games register their own category classes under it
// and add their class files to its list. The base record carries the throw, collision and
// sound values shared by every category; its reader takes the fifteen base
// keys, each defaulting to the field's current value (a child class starts
// from its parent's record).
//
// Records are counted descriptions (dsREF_COUNT: interlocked, the last
// release deletes). Main thread only otherwise.
#pragma once

#include <cstdint>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class BRAND_FACTORY;
class psSECTION;

// The registry's name in the brand list, and its first class file.
inline constexpr const char* propPHYS_CATEGORY_BRAND = "phys_cat";
inline constexpr const char* propPHYS_CATEGORY_FILE = "phys_cat.cls";

// Bits of the category flag byte; the collision layer (0-31) sits in bits 3-7.
enum : uint8_t {
    propPHYS_CAT_MULTIPLE_DAMAGE = 0x01,    // "isUseMultipleDamage"
    propPHYS_CAT_BEFORE_CDT_EVENT = 0x02,   // "isNeedBeforeCdtEvent"
    propPHYS_CAT_LAYER_GIVEN = 0x04,        // "collisionLayer" was read
    propPHYS_CAT_LAYER_SHIFT = 3,
    propPHYS_CAT_LAYER_MASK = 0xF8,
};

class propPHYS_CATEGORY : public dscDESC {
public:
    // Reads the base keys (ReadBaseKeys).
    void DeclareFields(const psSECTION& section, const char* context) override;

    // The base part's reader: "nameDisp", "velocity", "radius",
    // "soundVelocity", "noCollisionThrowDist", "cdtLinVelMax",
    // "cdtAngVelMax", "velAfterFlyCdtCoef", "nameDmgTypeThrown",
    // "maxLinVelStopByTouchRagdoll", "maxLinVelThrownRagdoll",
    // "isUseMultipleDamage", "isNeedBeforeCdtEvent", "collisionLayer"
    // (ReadCollisionLayer) and "physCategoryType"; last, the no-collision
    // throw distance (inherited or read) is clamped to [0, 1].
    void ReadBaseKeys(const psSECTION& section);
    // Only when the key is present: the layer is the index of the single
    // collision-group bit its name gives (colgeom/cdt_flags.h), or, as the
    // class files may write it, a number 0-31 itself; a name no group has,
    // or a number outside 0-31, gives layer 0. Either way the layer counts
    // as given.
    void ReadCollisionLayer(const psSECTION& section);

    // The collision layer, or -1 when none was given.
    int GetCollisionLayer() const;

    int32_t reserved = 0;
    uint8_t flags = 0;
    dsSTRID typeName{"defaultObj"};
    dsSTRING nameDisp;
    dsSTRING nameDmgTypeThrown;
    float velocity = 2000000.0f;
    float radius = 0.0f;
    float soundVelocity = 3.6f;
    float noCollisionThrowDist = 0.3f;
    float cdtLinVelMax = -1.0f;
    float cdtAngVelMax = -1.0f;
    float velAfterFlyCdtCoef = 1.0f;
    float maxLinVelThrownRagdoll = 10.0f;
    float maxLinVelStopByTouchRagdoll = 5.0f;
};

// The registry, or null before propCreatePhysCategoryBrand.
BRAND_FACTORY* propGetPhysCategoryBrand();
// The registry, made with its root class "base" when missing; null when the
// brand list holds another kind of registry under the name.
BRAND_FACTORY* propCreatePhysCategoryBrand();
// The category record of the named class (case-insensitive), parsed first;
// null when the registry or the class is missing.
propPHYS_CATEGORY* propFindPhysCategory(const char* name);
