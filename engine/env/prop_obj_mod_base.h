// The object-modifier registry: the classes of components that level
// designers place on an entity's 3D object (in-world screens, video
// parameters, texture scrolls), each a description class (objMOD_DESC,
// read from parameters) that makes its modifier (objMOD_BASE).
//
// The registry is the class-description registry "obj_modifiers"
// (actor/brand.h) whose description files end in ".objmod". Its root is
// "base" (a modifier doing nothing); a class registered in code names its
// parent, a class derived from data copies its parent's description and
// reads its own section over it. A name asked for that the registry does
// not hold is loaded from "<name>.objmod" (its "parentDesc" names the
// parent, itself loaded the same way); a file that does not load, names no
// known parent or closes a loop of files is refused with one line on the
// error output naming the file, and the name stays unknown.
//
// propRegisterObjModifier (prop_obj_modifier.h) makes the registry with its
// own classes; before it, and after propReleaseObjModifiers, every
// registration is refused.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"

class dsPARAM_LIST_VIEW;
class m3dOBJECT;
class objINSTANCE;
class objMOD_BASE;
class psSECTION;

// What a modifier is placed on: the entity's model instance and its root
// object (either null when it has none).
class propMODIFIER_OWNER {
public:
    virtual ~propMODIFIER_OWNER() = default;
    virtual m3dOBJECT* GetObject3D() = 0;
    virtual objINSTANCE* GetInstance() { return nullptr; }
};

// A modifier description: the values one class read from its parameters
// (missing keys keep the current values).
class objMOD_DESC : public dscDESC {
public:
    // ReadParams.
    void DeclareFields(const psSECTION& section, const char* context) override;
    virtual void ReadParams(const psSECTION& section);
    // A new modifier reading this description (which must outlive it); the
    // base modifier here.
    virtual objMOD_BASE* CreateModifier() const;
};

// A modifier on one owner. Every operation does nothing here.
class objMOD_BASE {
public:
    virtual ~objMOD_BASE() = default;
    void SetDesc(const objMOD_DESC* desc) { m_desc = desc; }
    const objMOD_DESC* GetDesc() const { return m_desc; }
    // 1 when attached, 0 when not, a negative error of the service it uses.
    virtual int32_t Init(propMODIFIER_OWNER& owner);
    virtual void Update(float dt);
    // Before the modifier goes: lets go of what Init took.
    virtual void Release();
    virtual void Start();
    virtual void Stop();
    // Whether it runs (started and not stopped); false here.
    virtual bool IsRunning() const;
    // A named event with parameters, forwarded where the modifier can.
    virtual void Event(const char* name, const dsPARAM_LIST_VIEW& params);

private:
    const objMOD_DESC* m_desc = nullptr;
};

inline constexpr const char* propOBJ_MODIFIER_ROOT = "base";
inline constexpr const char* objMOD_BRAND_NAME = "obj_modifiers";

// The registry; null before propRegisterObjModifier and after the release.
BRAND* objModGetBrand();
// Makes the registry with "base" (true; a second call keeps the first).
bool objModCreateBrand();

// Registers DESC under a name not taken below a registered parent; false
// (nothing changed) otherwise.
bool objModRegisterClass(const char* name, const char* parent, BRAND_CREATE_FUNC create, BRAND_COPY_FUNC copy);
template <class DESC>
bool objModRegisterClass(const char* name, const char* parent)
{
    return objModRegisterClass(name, parent, &BrandCreateDesc<DESC>, &BrandCopyDesc<DESC>);
}

// The registry's entry of the name, loaded from "<name>.objmod" when the
// registry does not hold it (see the top; `context` names who asks, for
// the refusal's line, which sets `reported`); null when none.
BRAND_ENTRY* objModFindClass(const char* name, const char* context = nullptr, bool* reported = nullptr);
// The parsed prototype of the name's class (objModFindClass); null when
// none.
const objMOD_DESC* objModFindDesc(const char* name, const char* context = nullptr);
// The name of the registered class (code-registered, such as "uv_scroll")
// a class descends from; null for an unknown name.
const char* objModRootClass(const char* name);
// The parent's name; null for the root and an unknown name.
const char* propGetObjModifierParent(const char* name);
// A new description of the class (a copy of its prototype) with the
// section read over it; null for an unknown class.
dsREF_PTR<dscDESC> objModMakeDesc(const char* name, const psSECTION& section, const char* context);
// Forgets every class (shut-down; tests).
void propReleaseObjModifiers();
