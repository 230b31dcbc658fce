#include "engine/player/plr_cursor.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"

namespace {

plrCURSOR* FindIn(propBASE* property, int depth)
{
    if (auto* cursor = dynamic_cast<plrCURSOR*>(property))
        return cursor;
    // Trees are shallow; a bound keeps a broken one from running away.
    if (!property || !property->IsContainer() || depth > 64)
        return nullptr;
    const auto* container = static_cast<const propCONTAINER*>(property);
    for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()}) {
        for (int i = 0; i < list->Count(); ++i) {
            if (plrCURSOR* found = FindIn((*list)[i], depth + 1))
                return found;
        }
    }
    return nullptr;
}

}   // namespace

plrCURSOR* plrFindCursor(iaIACTOR* entity) { return entity ? FindIn(entity->GetContainer(), 0) : nullptr; }
