/*
 * Keeps a list of the scene instances that block navigation, each entry pairing an instance with
 * an object name and a bit mask of the kinds it still holds. Adding writes the full mask, removing
 * clears bits and drops an entry whose mask reaches zero, and the queries scan the list. They all
 * match through Names, so an entry from an earlier scene generation answers for no instance.
 */
#include "engine/ai/ai_nav_blockers.h"

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// A blocker holds the kinds 4 and 8 (placed objects) and 6 and 12
// (physical objects) until the unblock commands take them.
constexpr uint32_t kAllKinds = (1u << 4) | (1u << 6) | (1u << 8) | (1u << 12);

// A kind outside 0 to 15 gives no bit, so the shift stays defined and such a kind neither removes
// nor matches anything.
uint32_t KindBit(int32_t kind) { return kind >= 0 && kind < 16 ? 1u << kind : 0u; }

}   // namespace

// --- blockers ------------------------------------------------------------------------------

bool aiBLOCKER::Names(const objINSTANCE* instance) const
{
    return instance && instance->GetSlot() == slot && generation == objGetSceneGeneration() &&
           instance->GetName() == instanceName.CStr();
}

void aiBLOCKERS::Add(objINSTANCE* instance, const char* objectName)
{
    if (!instance)
        return;
    const dsSTRING name(objectName ? objectName : "");
    for (aiBLOCKER& blocker : m_blockers) {
        if (blocker.Names(instance) && blocker.objectName == name.CStr()) {
            blocker.kinds = kAllKinds;
            return;
        }
    }
    aiBLOCKER blocker;
    blocker.slot = instance->GetSlot();
    blocker.generation = objGetSceneGeneration();
    blocker.instanceName = instance->GetName();
    blocker.objectName = name;
    blocker.kinds = kAllKinds;
    m_blockers.Push(blocker);
}

void aiBLOCKERS::Remove(objINSTANCE* instance, const char* objectName, int32_t kindA, int32_t kindB)
{
    const char* name = objectName ? objectName : "";
    // Walking down from the end keeps the indexes still to visit unchanged by an erase.
    for (int32_t i = m_blockers.Count() - 1; i >= 0; --i) {
        aiBLOCKER& blocker = m_blockers[i];
        if (!blocker.Names(instance) || (*name && !(blocker.objectName == name)))
            continue;
        // From the full mask 0x1150, taking 4 and 8 leaves 0x1040: the entry stays until 6 and 12
        // are taken too.
        blocker.kinds &= ~(KindBit(kindA) | KindBit(kindB));
        if (blocker.kinds == 0)
            m_blockers.Erase(i);
    }
}

bool aiBLOCKERS::Blocks(const objINSTANCE* instance, int32_t kind) const
{
    for (const aiBLOCKER& blocker : m_blockers)
        if (blocker.Names(instance) && (blocker.kinds & KindBit(kind)))
            return true;
    return false;
}

bool aiBLOCKERS::Holds(const objINSTANCE* instance) const
{
    for (const aiBLOCKER& blocker : m_blockers)
        if (blocker.Names(instance))
            return true;
    return false;
}
