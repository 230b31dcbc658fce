// The AI's collision query filters (aiQUERY_FILTER family): collision query
// filters (cdtFILTER) with fixed masks and extra refusal rules, for the
// characters' collision refinement and the navigation tests.
//
// Rules on top of the base tests:
//   O  with an ignored instance, a candidate instance of the same entity as
//      the ignored one is refused (its other parts are the owner too);
//   P  a candidate whose root object has bit 12 (0x1000) in its collision
//      word is refused;
//   Q  a candidate excluded from collection ("isExcludeCDT") is refused;
//   R  a candidate instance with flag bit 13 (0x2000) is refused;
//   X  an object with kind flag bit 27 (0x8000000) is refused, the base
//      object test decides the rest.
//
//   filter        query flags  group mask   type mask  instance         object
//   owner         0x10         0x180        0          base, O          base
//   general       (given)      (given)      (given)    P, base, O       X
//   character A   0x400        0xFFFE9277   1          P, base, O       X
//   character B   0x404        0xFFFE9277   1          P, base, O       X
//   character C   0x404        0xFFFE9277   1          Q, base          X
//   body A        0x404        0xFFFF9277   2          R, P, base, O    X
//   body B        0x404        0xFFFF9273   3          R, P, base, O    X
//   body C        0x404        0xFFFF9277   0x400      R, P, base, O    X
//
// The type mask's two words are its low and high 32 bits. Built on the
// stack or inside their user, like every filter. A filter that outlives the
// moment it was set up (a deferred question run later in the frame) holds
// its ignored instance (HoldIgnored): rule O then reads that instance only
// while it lives and refuses nothing by it once it is gone.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/obj/obj_instance.h"

// The rule bits each filter refuses by (shown in the table above).
enum : uint32_t {
    aiRULE_O = 0x1,
    aiRULE_P = 0x2,
    aiRULE_Q = 0x4,
    aiRULE_R = 0x8,
    aiRULE_X = 0x10,
};

inline constexpr uint32_t aiFILTER_GROUPS_CHARACTER = 0xFFFE9277u;
inline constexpr uint32_t aiFILTER_GROUPS_BODY = 0xFFFF9277u;

class aiQUERY_FILTER : public cdtFILTER {
public:
    // The given masks, the ignored instance and the rules of the filter.
    aiQUERY_FILTER(uint32_t queryFlags, uint32_t groupMask, uint32_t typeMask, uint32_t typeMaskHigh,
                   objINSTANCE* ignored, uint32_t rules);
    // The rules that apply (R, P or Q first), the base instance test (with
    // its group rule), then O.
    bool AcceptInstance(objINSTANCE* instance) override;
    // X when the filter has it, then the base object test.
    bool AcceptObject(m3dOBJECT* object) override;
    // AcceptObject; the second object test of the family.
    virtual bool AcceptObject2(m3dOBJECT* object) { return AcceptObject(object); }
    uint32_t GetRules() const { return m_rules; }
    // Keeps the present ignored instance by weak reference for rule O (a
    // later change of ignoredInstance is read as given).
    void HoldIgnored()
    {
        m_held.Set(ignoredInstance);
        m_heldFrom = ignoredInstance;
    }

private:
    // The instance rule O compares owners with.
    const objINSTANCE* OwnerRuleInstance() const
    {
        return ignoredInstance == m_heldFrom ? m_held.Get() : ignoredInstance;
    }

    uint32_t m_rules;
    dsWEAK_REF<objINSTANCE> m_held;
    const objINSTANCE* m_heldFrom = nullptr;
};

// The owner filter: refuses its owner's instances.
class aiOWNER_FILTER : public aiQUERY_FILTER {
public:
    explicit aiOWNER_FILTER(objINSTANCE* owner = nullptr);
};

// The general filter: the caller's masks.
class aiGENERAL_FILTER : public aiQUERY_FILTER {
public:
    aiGENERAL_FILTER(uint32_t queryFlags, uint32_t groupMask, uint32_t typeMask, uint32_t typeMaskHigh,
                     objINSTANCE* ignored);
};

// The character filters (kind 'A', 'B' or 'C').
class aiCHARACTER_FILTER : public aiQUERY_FILTER {
public:
    aiCHARACTER_FILTER(char kind, objINSTANCE* ignored);
};

// The body filters (kind 'A', 'B' or 'C').
class aiBODY_FILTER : public aiQUERY_FILTER {
public:
    aiBODY_FILTER(char kind, objINSTANCE* ignored);
};
