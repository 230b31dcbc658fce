#include "engine/ai/ai_cover_request.h"

#include "engine/ai/ai_unit.h"

const aiCOVER_REQUEST* aiActiveCoverRequest(const aiUNIT* unit)
{
    return unit ? unit->GetState().coverRequest : nullptr;
}

bool aiIsAskedOutOfCover(const aiUNIT* unit)
{
    const aiCOVER_REQUEST* request = aiActiveCoverRequest(unit);
    return request && request->WantsOutOfCover();
}
