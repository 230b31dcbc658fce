#include "game/ai/dro_ai_registration.h"

#include "engine/os/os_stand_in.h"
#include "game/ai/dro_kv_ai.h"

TVX_STAND_IN("droRegisterAiBrains", "registers the AI brain classes and allies (\"CreateAlly\")");
bool droRegisterAiBrains()
{
    // The brains come with their classes; the game's AI manager runs now.
    return droStartGameAi();
}
