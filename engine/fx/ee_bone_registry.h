// The bone registry: the skeleton bones the game knows by name, each with
// the end-effect type of a hit on it, read from "bones_ee_types.ps":
//
//   Bip01_Head { ee = "flesh_head" }
//   Bip01_Spine {}                  // type "default"
//
// Every top-level key whose value is a section names one bone; its "ee"
// names the type ("default" without it). Other keys are ignored; a bone
// named twice keeps the later type. Other subsystems ask it whether a name
// of their own parameters is a bone (the sensitivity tables' bone nodes).
// A hit on a collision primitive of a character (cdtKIND_PRIMITIVE, without
// cdtKIND_PRIM_LOCAL or cdtKIND_FACE) names a bone: the node its primitive
// is bound to (eeGetBoneEndEffectType).
//
// Filled once at start-up (gsInitEndEffectTypes), read-only after; main
// thread only.
#pragma once

#include <unordered_map>

#include "engine/ds/ds_strid.h"

class psSECTION;
struct cdtRESULT;

class eeBONE_REGISTRY {
public:
    // The process's registry (empty until loaded).
    static eeBONE_REGISTRY& Get();

    // Replaces the bones by those of the record (a null section: none).
    void Read(const psSECTION& record);
    // The end-effect type of the bone; the null id for a bone not listed.
    dsSTRID Find(dsSTRID bone) const;
    bool Contains(dsSTRID bone) const { return Find(bone).IsValid(); }
    int Count() const { return static_cast<int>(m_bones.size()); }
    void Clear() { m_bones.clear(); }

private:
    // Keyed by the identity of the interned name.
    std::unordered_map<const char*, dsSTRID> m_bones;
};

// The end-effect type of the bone a hit names (the top); the null id for a
// bone not listed and for every other hit.
dsSTRID eeGetBoneEndEffectType(const cdtRESULT& hit);

// Loads "bones_ee_types.ps" through the parameter-script loader into the
// registry; true, also when the record is missing (no bones then).
bool eeLoadBoneRegistry();
