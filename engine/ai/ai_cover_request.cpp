#include "engine/ai/ai_cover_request.h"

#include "engine/ai/ai_unit.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("aiSTATE::coverRequest", "no cover user of the unit installs its request yet: the readers answer as "
                                      "without one (never asked out of cover, a path starts without an exit)");

const aiCOVER_REQUEST* aiActiveCoverRequest(const aiUNIT* unit)
{
    return unit ? unit->GetState().coverRequest : nullptr;
}

bool aiIsAskedOutOfCover(const aiUNIT* unit)
{
    const aiCOVER_REQUEST* request = aiActiveCoverRequest(unit);
    return request && request->WantsOutOfCover();
}
