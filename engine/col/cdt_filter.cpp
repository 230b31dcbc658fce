/*
 * Decides which instances and objects a collision query may hit, and keeps the table of named
 * filter factories. The filter's object tests pass its flags and type mask to free functions; the
 * test by mode settles what its mode can and leaves the rest to the core test. The registry is
 * kept sorted so that a name is found by binary search, and it takes no lock.
 */
#include "engine/col/cdt_filter.h"

#include <algorithm>
#include <functional>

#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// Instance bits the base instance test reads.
constexpr uint32_t kInstRefused = cdtINST_COLLISION_OFF | 0x1u;   // collision off, disabled
constexpr uint32_t kInst2Marked = 0x08000000u;
// Object bits the core object test reads.
constexpr uint32_t kHideAlwaysOut = 0x00040084u;
constexpr uint32_t kHideStrictOut = 0x041100DFu;
constexpr uint32_t kHideHidden = 0x1u;
constexpr uint32_t kHideCollisionOff = 0x40000u;
constexpr uint32_t kObjSkinned = 0x4u;
constexpr uint32_t kObjSkinnedToSubObjects = 0x40000u;

// The upper part of the number picks the word and the low five bits the place in it: bit 34 is
// word 1, place 2. Valid for 0 to 63.
bool Bit(const m3dOBJECT* object, int bit)
{
    const uint32_t word = object->flags64[bit >> 5];
    return (word >> (bit & 31)) & 1u;
}

// A sub-object that a skinned-to-sub-objects object takes its bones from is hidden.
bool BoneHidden(const m3dOBJECT* object)
{
    const objINSTANCE* instance = object->instance;
    if (!instance)
        return false;
    dsVECTOR<int32_t> bones;
    object->CollectBoneIndices(bones, -1, -1);
    for (int32_t i = 0; i < bones.Count(); ++i) {
        const m3dOBJECT* bone = instance->GetObject(bones[i]);
        if (bone && (bone->hideFlags & kHideHidden))
            return true;
    }
    return false;
}

// Orders ids by the address of their text, not by its letters, so a lookup relies on equal ids
// giving the same pointer. std::less gives a total order even for pointers into unrelated storage,
// which a plain < does not promise.
bool IdNameLess(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

}   // namespace

bool cdtFILTER::AcceptInstance(objINSTANCE* instance) { return AcceptInstanceBase(instance) && AcceptGroups(instance); }

bool cdtFILTER::AcceptObject(m3dOBJECT* object) { return cdtTestObject(object, queryFlags, typeMask); }

bool cdtFILTER::AcceptObjectDefault(m3dOBJECT* object) { return cdtTestObject(object, queryFlags, typeMask); }

bool cdtFILTER::AcceptObjectByMode(m3dOBJECT* object)
{
    // Goes through the virtual default test, so an override of it applies here; the other branch
    // calls the free function directly.
    if (queryLevel == cdtQUERY_LEVEL_PLAIN)
        return AcceptObjectDefault(object);
    return cdtTestObjectByMode(object, queryFlags, typeMask);
}

bool cdtFILTER::AcceptInstanceBase(const objINSTANCE* instance) const
{
    if (!instance || (instance->GetFlags() & kInstRefused))
        return false;
    if (instance == ignoredInstance)
        return false;
    return !((queryFlags & CDTQ_SKIP_MARKED) && (instance->GetFlags2() & kInst2Marked));
}

bool cdtFILTER::AcceptGroups(const objINSTANCE* instance) const
{
    return instance && (instance->GetGroups() & groupMask) != 0;
}

bool cdtTestObject(const m3dOBJECT* object, uint32_t queryFlags, uint64_t typeMask)
{
    if (!object || (object->hideFlags & kHideAlwaysOut) || (object->flags & kObjSkinned))
        return false;
    if ((queryFlags & CDTQ_STRICT_HIDDEN) && (object->hideFlags & kHideStrictOut))
        return false;
    if (object->hideFlags & kHideHidden)
        return false;
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high word of 0x4 becomes bit 34. A typeMask of 0 refuses every object.
    const uint64_t types = object->flags64[0] | static_cast<uint64_t>(object->flags64[1]) << 32;
    if (!(types & typeMask))
        return false;
    return !((object->flags & kObjSkinnedToSubObjects) && BoneHidden(object));
}

bool cdtTestObjectByMode(const m3dOBJECT* object, uint32_t queryFlags, uint64_t typeMask)
{
    if (!object)
        return false;
    switch (queryFlags >> cdtQUERY_MODE_SHIFT) {
    case 2:
        // Refusal is tested first, so an object with both bits 34 and 35 is out. Acceptance by bit
        // 35 returns at once and skips the hide bits and the type mask.
        if (Bit(object, 34))
            return false;
        if (Bit(object, 35))
            return true;
        break;
    case 3:
        // Here acceptance comes first: bits 12 and 13 together let the object in.
        if (Bit(object, 12))
            return true;
        if (Bit(object, 13))
            return false;
        break;
    case 5:
        if (!Bit(object, 36))
            return false;
        break;
    // Hidden or skinned objects and types outside the mask can pass in this mode, because the core
    // test is not reached.
    case 6: return cdtObjectCollisionEnabled(object);
    case 7:
        if (Bit(object, 32))
            return false;
        break;
    case 8:
        if (Bit(object, 37))
            return false;
        break;
    default: break;
    }
    return cdtTestObject(object, queryFlags, typeMask);
}

bool cdtObjectCollisionEnabled(const m3dOBJECT* object) { return object && !(object->hideFlags & kHideCollisionOff); }

bool cdtFILTER_REGISTRY::Register(const char* name, cdtFILTER_FACTORY factory)
{
    const dsSTRID id(name);
    if (!id.IsValid() || !factory)
        return false;
    // lower_bound gives the place where the id belongs, so inserting there keeps the order that
    // Find searches by.
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const ENTRY& entry, dsSTRID key) { return IdNameLess(entry.name, key); });
    if (at != m_entries.end() && at->name == id)
        return false;
    m_entries.insert(at, ENTRY{id, factory});
    return true;
}

cdtFILTER_FACTORY cdtFILTER_REGISTRY::Find(dsSTRID name) const
{
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                               [](const ENTRY& entry, dsSTRID key) { return IdNameLess(entry.name, key); });
    return at != m_entries.end() && at->name == name ? at->factory : nullptr;
}

cdtFILTER* cdtFILTER_REGISTRY::Create(dsSTRID name) const
{
    const cdtFILTER_FACTORY factory = Find(name);
    return factory ? factory() : nullptr;
}

cdtFILTER_REGISTRY& cdtGetFilterRegistry()
{
    static cdtFILTER_REGISTRY registry;
    return registry;
}
