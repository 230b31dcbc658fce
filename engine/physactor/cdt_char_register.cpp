/*
 * Runs the start-up registrations in a fixed order; a script function that fails to bind is logged
 * and does not stop the filters.
 */
#include "engine/physactor/cdt_char_register.h"

#include "engine/os/os_log_output.h"
#include "engine/physactor/cdt_char_constraints.h"
#include "engine/physactor/cdt_char_filters.h"
#include "engine/physactor/cdt_dyn_constraints.h"

bool cdtRegisterCharCollision()
{
    cdtInstallDynConstraints();
    if (!cdtRegisterConstraintScripts())
        osLogOutput("cdtRegisterCharCollision: a constraint script function could not be bound");
    cdtRegisterCharFilters();
    return true;
}
