/*
 * Refuses instances on the cursor's ignore list before the standard acceptance runs; without an
 * instance, a cursor or a plrCURSOR_DESC the list is skipped.
 */
#include "engine/player/plr_cursor_filter.h"

#include "engine/obj/obj_instance.h"
#include "engine/player/plr_cursor.h"

bool cdtCURSOR_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (instance && cursor) {
        if (const auto* desc = dynamic_cast<const plrCURSOR_DESC*>(cursor->GetDesc()))
            for (int i = 0; i < desc->ignoreNames.Count(); ++i)
                if (desc->ignoreNames[i] == instance->GetName())
                    return false;
    }
    return cdtFILTER::AcceptInstance(instance);
}
