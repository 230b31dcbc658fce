#include "game/ai/dro_ai_registration.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_prop.h"
#include "engine/os/os_stand_in.h"
#include "game/ai/dro_kv_ai.h"

bool droReadBodyRadius(const propFSM& body, float& radius)
{
    const auto* fsm = dynamic_cast<const propBODY_FSM*>(&body);
    const bfsmBODY* character = fsm ? fsm->GetBody() : nullptr;
    if (!character)
        return false;
    radius = character->GetCdtParams().radCdt;
    return true;
}

TVX_STAND_IN("droRegisterAiBrains", "registers the AI brain classes and allies (\"CreateAlly\")");
bool droRegisterAiBrains()
{
    // The brains come with their classes; the game's AI manager runs now.
    aiSetBodyRadiusReader(&droReadBodyRadius);
    return droStartGameAi();
}
