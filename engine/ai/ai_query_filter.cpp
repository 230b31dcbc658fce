/*
 * Decides which instances and objects a collision query may meet, by wrapping the base cdtFILTER
 * tests in extra refusals chosen by the bits in m_rules. For an instance the flag refusals come
 * first, then the base test, then the comparison of entities; one refusal ends the test. The
 * derived filters override nothing and only choose masks and rule bits in their constructors.
 */
#include "engine/ai/ai_query_filter.h"

#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr uint32_t kCollisionBit12 = 0x1000;   // rule P: in the root object's collision word
constexpr uint32_t kInstanceBit13 = 0x2000;    // rule R: in the instance's flags
constexpr uint32_t kObjectBit27 = 0x8000000;   // rule X: in the object's kind flags

constexpr uint32_t kCharacterFlags = 0x400;
constexpr uint32_t kCharacterSlideFlags = 0x404;
constexpr uint32_t kOwnerFlags = 0x10;
constexpr uint32_t kOwnerGroups = 0x180;
constexpr uint32_t kGroupBit2 = 0x4;

// Widening the high word before the shift matters: shifting a 32-bit value by 32 is undefined.
uint64_t TypeMask(uint32_t low, uint32_t high) { return uint64_t(low) | (uint64_t(high) << 32); }

}   // namespace

aiQUERY_FILTER::aiQUERY_FILTER(uint32_t queryFlags, uint32_t groupMask, uint32_t typeMask, uint32_t typeMaskHigh,
                               objINSTANCE* ignored, uint32_t rules)
    : cdtFILTER(queryFlags, groupMask, TypeMask(typeMask, typeMaskHigh), ignored), m_rules(rules)
{
}

bool aiQUERY_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!instance)
        return false;
    if ((m_rules & aiRULE_R) && (instance->GetFlags() & kInstanceBit13))
        return false;
    if (m_rules & aiRULE_P) {
        // An instance without a root object cannot be refused by rule P and goes on to the next
        // tests.
        const m3dOBJECT* root = instance->GetRootObject();
        if (root && (root->flags64[0] & kCollisionBit12))
            return false;
    }
    if ((m_rules & aiRULE_Q) && (instance->GetFlags() & cdtINST_EXCLUDE_CDT))
        return false;
    if (!cdtFILTER::AcceptInstance(instance))
        return false;
    if (m_rules & aiRULE_O) {
        // Null when nothing is ignored or when a held instance has died; rule O then refuses
        // nothing.
        const objINSTANCE* ignored = OwnerRuleInstance();
        // The null test keeps two instances that both lack an entity from counting as parts of one
        // owner.
        if (ignored && instance->GetEntity() && instance->GetEntity() == ignored->GetEntity())
            return false;
    }
    return true;
}

bool aiQUERY_FILTER::AcceptObject(m3dOBJECT* object)
{
    // A null object skips rule X, and the base test decides about it.
    if ((m_rules & aiRULE_X) && object && (object->flags & kObjectBit27))
        return false;
    return cdtFILTER::AcceptObject(object);
}

aiOWNER_FILTER::aiOWNER_FILTER(objINSTANCE* owner) : aiQUERY_FILTER(kOwnerFlags, kOwnerGroups, 0, 0, owner, aiRULE_O) {}

aiGENERAL_FILTER::aiGENERAL_FILTER(uint32_t queryFlags, uint32_t groupMask, uint32_t typeMask, uint32_t typeMaskHigh,
                                   objINSTANCE* ignored)
    : aiQUERY_FILTER(queryFlags, groupMask, typeMask, typeMaskHigh, ignored, aiRULE_P | aiRULE_O | aiRULE_X)
{
}

aiCHARACTER_FILTER::aiCHARACTER_FILTER(char kind, objINSTANCE* ignored)
    : aiQUERY_FILTER(kind == 'A' ? kCharacterFlags : kCharacterSlideFlags, aiFILTER_GROUPS_CHARACTER, 1, 0, ignored,
                     kind == 'C' ? aiRULE_Q | aiRULE_X : aiRULE_P | aiRULE_O | aiRULE_X)
{
}

aiBODY_FILTER::aiBODY_FILTER(char kind, objINSTANCE* ignored)
    : aiQUERY_FILTER(kCharacterSlideFlags, aiFILTER_GROUPS_BODY, 2, 0, ignored,
                     aiRULE_R | aiRULE_P | aiRULE_O | aiRULE_X)
{
    // The base was built with the masks of kind 'A', which stay for any letter but 'B' and 'C'.
    // For 'B' the type mask becomes 2 | 1 = 3 and the group mask 0xFFFF9277 loses bit 2, giving
    // 0xFFFF9273.
    if (kind == 'B') {
        typeMask |= 1;
        groupMask &= ~kGroupBit2;
    } else if (kind == 'C') {
        // Assigned, not added: kind 'C' gives up the type bit 2 set by the constructor.
        typeMask = 0x400;
    }
}
