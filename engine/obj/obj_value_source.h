// Value sources: a parameter of the scene environment driven by a placed
// instance instead of a constant. A parameter section with the key
// "lnrType" names the kind: "scale" reads one scale component of the
// instance's first node, "visibility" the node's visibility; either is
// multiplied by "mult" and falls back to "defValue" when the instance
// cannot supply it (hidden, removed and similar states, or no node).
//
// Sources are shared through objVALUE_SOURCE_HANDLE, whose count lives in
// the data system's shared count table (dsSHARED_PTR), so that several
// parameters can hold one source. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_shared_ptr.h"

class m3dOBJECT;
class objINSTANCE;
class psSECTION;

// Instance states (objINSTANCE::GetFlags) in which a source gives its
// default: disabled, hidden, removed and similar.
inline constexpr uint32_t objVALUE_SOURCE_OFF_STATES = 0x41100DF;

class objVALUE_SOURCE {
public:
    virtual ~objVALUE_SOURCE() = default;
    // Reads the kind's keys; missing keys keep their values.
    virtual void Load(const psSECTION& section) = 0;
    // The value for the instance (null gives the default).
    virtual float Evaluate(const objINSTANCE* instance) const = 0;

    // True for a null instance or one in any of objVALUE_SOURCE_OFF_STATES.
    static bool IsOff(const objINSTANCE* instance);
    // The node a source reads: the instance's object of node index 0 (its
    // root while the object table is empty); null when it has none.
    static const m3dOBJECT* SourceNode(const objINSTANCE& instance);
};

// "scale": a component of the node's scale vector (the scale of its local
// matrix; 1, 1, 1 without one) times mult; defValue for an axis outside
// 0 .. 2.
class objSCALE_VALUE_SOURCE : public objVALUE_SOURCE {
public:
    // "mult", "defValue", and "value": "x", "y" or "z" pick axis 0, 1 or 2
    // (another text leaves the axis as it is).
    void Load(const psSECTION& section) override;
    float Evaluate(const objINSTANCE* instance) const override;

    float mult = 1.0f;
    int32_t axis = 0;
    float defValue = 1.0f;
};

// "visibility": the node's visibility (its geometry's opacity, 0 .. 1)
// times mult; mult alone for a node without geometry.
class objVISIBILITY_VALUE_SOURCE : public objVALUE_SOURCE {
public:
    // "mult", "defValue".
    void Load(const psSECTION& section) override;
    float Evaluate(const objINSTANCE* instance) const override;

    float mult = 1.0f;
    float defValue = 1.0f;
};

using objVALUE_SOURCE_HANDLE = dsSHARED_PTR<objVALUE_SOURCE>;

// The source the section's "lnrType" names ("scale" or "visibility"),
// loaded from the section; an empty handle for a missing or other kind.
objVALUE_SOURCE_HANDLE objCreateValueSource(const psSECTION& section);
