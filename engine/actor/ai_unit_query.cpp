/*
 * Keeps the installed query in one pointer and puts aiIsBrain's checks for a null actor or query
 * before each question, so the dead and network-flag functions can use the pointer directly.
 */
#include "engine/actor/ai_unit_query.h"

namespace {
const aiUNIT_QUERY* gUnitQuery = nullptr;
}

void aiSetUnitQuery(const aiUNIT_QUERY* query) { gUnitQuery = query; }

const aiUNIT_QUERY* aiGetUnitQuery() { return gUnitQuery; }

bool aiIsBrain(const iaIACTOR* actor) { return actor && gUnitQuery && gUnitQuery->IsBrain(actor); }

bool aiIsDeadUnit(const iaIACTOR* actor) { return aiIsBrain(actor) && gUnitQuery->IsDead(actor); }

bool aiGetBrainNetFlags(const iaIACTOR* actor, bool& first, bool& second)
{
    first = false;
    second = false;
    if (!aiIsBrain(actor))
        return false;
    gUnitQuery->GetNetFlags(actor, first, second);
    return true;
}
