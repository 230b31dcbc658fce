// The object-modifier registry of the scene environment: the classes of
// components that level designers place on an entity's 3D object (in-world
// screens, video parameters and the environment's own modifiers), each a
// descriptor class read from parameters and an instance class made from it.
//
// A class names its parent ("base" is the root every chain ends at) and
// brings three functions: the instance factory, the descriptor factory (a
// descriptor with its defaults) and the descriptor copy. The registry owns
// the class records only; whoever calls a factory owns what it makes.
//
// propRegisterObjModifier (start-up) makes the registry with its root
// class; before it, and after propReleaseObjModifiers, every registration
// is refused.
//
// Main thread only.
#pragma once

#include <cstdint>

class dsPARAM_LIST_VIEW;
class m3dOBJECT;
class psSECTION;

// What a modifier is placed on: the entity's 3D object (null when it has
// none).
class propMODIFIER_OWNER {
public:
    virtual ~propMODIFIER_OWNER() = default;
    virtual m3dOBJECT* GetObject3D() = 0;
};

// A descriptor: the values one class description read from its
// parameters (missing keys keep the current values).
class propOBJ_MODIFIER_DESC {
public:
    virtual ~propOBJ_MODIFIER_DESC() = default;
    virtual void ReadParams(const psSECTION& section) = 0;
};

// An instance placed on one owner, reading its descriptor (borrowed).
class propOBJ_MODIFIER {
public:
    virtual ~propOBJ_MODIFIER() = default;
    void SetDesc(const propOBJ_MODIFIER_DESC* desc) { m_desc = desc; }
    const propOBJ_MODIFIER_DESC* GetDesc() const { return m_desc; }
    // 1 when attached, 0 when not, a negative error of the service it uses.
    virtual int32_t Attach(propMODIFIER_OWNER& owner) = 0;
    virtual void Detach() = 0;
    // A named call with parameters, forwarded where the modifier can.
    virtual void Invoke(const char* name, const dsPARAM_LIST_VIEW& params) = 0;

private:
    const propOBJ_MODIFIER_DESC* m_desc = nullptr;
};

struct propOBJ_MODIFIER_CLASS {
    propOBJ_MODIFIER* (*makeInstance)() = nullptr;
    propOBJ_MODIFIER_DESC* (*makeDesc)() = nullptr;
    // Copies every value of source into target (both of this class).
    void (*copyDesc)(propOBJ_MODIFIER_DESC& target, const propOBJ_MODIFIER_DESC& source) = nullptr;
};

inline constexpr const char* propOBJ_MODIFIER_ROOT = "base";

// Registers a class under a name not taken, with a registered parent and
// all three functions; false (nothing changed) otherwise.
bool propRegisterObjModifierClass(const char* name, const char* parent, const propOBJ_MODIFIER_CLASS& functions);
// The functions of a class; null when none has the name (the root has
// none of its own).
const propOBJ_MODIFIER_CLASS* propFindObjModifierClass(const char* name);
// The parent's name; null for the root and an unknown name.
const char* propGetObjModifierParent(const char* name);
// Forgets every class (shut-down; tests).
void propReleaseObjModifiers();
