// cdtFILTER: what a collision query may hit.
//
// Every collision query takes a filter. It holds the query flags (low 24
// bits of queryFlags, the CDTQ_ bits below) with an object-test mode (the
// high 8 bits), a collision-group mask tested against an instance's groups,
// a 64-bit collision-type mask tested against an object's flags64, one
// instance that is always refused, and a query level and limit. A query
// calls AcceptInstance for every instance it meets and, for every object of
// an accepted instance, AcceptObject (AcceptObjectByMode for the level's own
// objects, whose flags have bit 0x8000). Derived filters replace the two
// accept operations and fall back on AcceptInstanceBase, AcceptGroups and
// AcceptObjectDefault.
//
// The free object tests (cdtTestObject, cdtTestObjectByMode) are the
// filter's bodies; code with flag words of its own calls them directly.
//
// Named filters: cdtGetFilterRegistry holds factories by name id, so that
// settings can name a filter ("refine_floor_plr").
//
// A filter belongs to one query at a time: queries change its flags while
// they run. Built on the stack, it allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class m3dOBJECT;
class objINSTANCE;

// Query flags (low 24 bits of cdtFILTER::queryFlags).
enum : uint32_t {
    CDTQ_KEEP_BACK_FACES = 0x1,     // the physics side's mesh queries keep triangles met from behind
    CDTQ_FIRST_HIT = 0x2,           // stop at the first accepted hit
    CDTQ_ALLOW_ZERO_LENGTH = 0x4,   // segments shorter than 0.00001 are not refused
    CDTQ_NO_PHYSICS_WORLD = 0x10,   // the physics-side world (the level's own objects) is not queried
    CDTQ_INCLUDE_EXCLUDED = 0x20,   // instances marked isExcludeCDT take part
    CDTQ_NO_INSTANCES = 0x80,       // the scene's instances are not queried
    CDTQ_STRICT_HIDDEN = 0x100,     // objects with any hide bit of 0x041100DF are refused
    CDTQ_SKIP_MARKED = 0x200,       // instances whose instFlags2 has 0x08000000 are refused
    CDTQ_RAY_BODIES = 0x400,        // set by the sphere slide; read by the physics side's ray collector
};

// The object-test mode: bits 24-31 of the query flags.
inline constexpr uint32_t cdtQUERY_MODE_SHIFT = 24;
// The query level that selects the plain object test in AcceptObjectByMode.
inline constexpr int32_t cdtQUERY_LEVEL_PLAIN = 4;
// Object flags (m3dOBJECT::flags) of the level's own objects.
inline constexpr uint32_t cdtOBJ_LEVEL = 0x8000;

// Weak references to a filter (dsWEAK_REF) go null when it is destroyed;
// its control block exists only once one is taken.
class cdtFILTER : public dsWEAK_TARGET {
public:
    cdtFILTER(uint32_t queryFlags = 0, uint32_t groupMask = 0, uint64_t typeMask = 0,
              objINSTANCE* ignoredInstance = nullptr)
        : typeMask(typeMask), ignoredInstance(ignoredInstance), queryFlags(queryFlags), groupMask(groupMask)
    {
    }
    virtual ~cdtFILTER() = default;

    // The base: AcceptInstanceBase, then AcceptGroups.
    virtual bool AcceptInstance(objINSTANCE* instance);
    // Nothing in the base.
    virtual void Notify() {}
    // The base: cdtTestObject with the filter's query flags and type mask.
    virtual bool AcceptObject(m3dOBJECT* object);
    // The base object test, which derived filters keep so that their
    // AcceptObject can fall back on it.
    virtual bool AcceptObjectDefault(m3dOBJECT* object);

    // ORs the mode into the mode byte (sets it while the byte is 0).
    void AddFlags(uint32_t mode) { queryFlags |= mode << cdtQUERY_MODE_SHIFT; }
    // With query level 4 AcceptObjectDefault, else cdtTestObjectByMode.
    bool AcceptObjectByMode(m3dOBJECT* object);
    // The instance test without the group rule: refuses a null instance,
    // one with collision off (instFlags 0x10) or disabled (0x1), the ignored
    // instance, and under CDTQ_SKIP_MARKED one whose instFlags2 has
    // 0x08000000.
    bool AcceptInstanceBase(const objINSTANCE* instance) const;
    // The group rule alone: the instance's groups share a bit with the mask
    // (a mask of 0 refuses every instance).
    bool AcceptGroups(const objINSTANCE* instance) const;
    bool SkipsInstances() const { return (queryFlags & CDTQ_NO_INSTANCES) != 0; }
    bool SkipsPhysicsWorld() const { return (queryFlags & CDTQ_NO_PHYSICS_WORLD) != 0; }
    uint32_t GetMode() const { return queryFlags >> cdtQUERY_MODE_SHIFT; }

    // A word the collision queries do not read; the engine service table
    // keeps its own filter bits in it (bit 0x1: static geometry parts too).
    uint32_t filterFlags = 0;
    uint64_t typeMask = 0;                    // objects pass only if their flags64 share a bit
    objINSTANCE* ignoredInstance = nullptr;   // always refused; null for none
    uint32_t queryFlags = 0;                  // CDTQ_ bits and the mode byte
    uint32_t groupMask = 0;                   // instances pass only if their groups share a bit
    int32_t queryLevel = 9;                   // 4: the plain object test whatever the mode
    int32_t queryLimit = 500;                 // carried for the physics side
};

// The mask of every collision type (low word 0x04000FBF, high word 0xC0).
inline constexpr uint64_t cdtTYPE_MASK_ALL = 0x000000C004000FBFull;

// The core object test: refuses a null object, one with a hide bit of
// 0x00040084 or 0x1, a skinned one (flags 0x4), under CDTQ_STRICT_HIDDEN
// one with a hide bit of 0x041100DF, one whose flags64 shares no bit with
// typeMask, and one skinned to sub-objects of its instance (flags 0x40000)
// of which one is hidden (hide bit 0x1).
bool cdtTestObject(const m3dOBJECT* object, uint32_t queryFlags, uint64_t typeMask);
// The test the mode byte of queryFlags selects (bits of flags64 numbered
// 0-63, bit 32 being bit 0 of the high word): 2 refuses bit 34, accepts
// bit 35; 3 accepts bit 12, refuses bit 13; 5 needs bit 36; 6 only asks
// cdtObjectCollisionEnabled; 7 refuses bit 32; 8 refuses bit 37; what the
// mode leaves open, and every other mode, is the core test.
bool cdtTestObjectByMode(const m3dOBJECT* object, uint32_t queryFlags, uint64_t typeMask);
// hideFlags lacks bit 0x40000.
bool cdtObjectCollisionEnabled(const m3dOBJECT* object);

// Makes a new filter; the caller owns it.
using cdtFILTER_FACTORY = cdtFILTER* (*)();

// The named filters, sorted by name id.
class cdtFILTER_REGISTRY {
public:
    // Adds the factory under the name's id; a name already present keeps its
    // first factory (false). False for an empty name or a null factory.
    bool Register(const char* name, cdtFILTER_FACTORY factory);
    // The factory of the id, or null.
    cdtFILTER_FACTORY Find(dsSTRID name) const;
    // A new filter from the id's factory (the caller owns it), or null.
    cdtFILTER* Create(dsSTRID name) const;
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }

private:
    struct ENTRY {
        dsSTRID name;
        cdtFILTER_FACTORY factory = nullptr;
    };
    std::vector<ENTRY> m_entries;
};

// The process's registry, made empty on first use.
cdtFILTER_REGISTRY& cdtGetFilterRegistry();
