/*
 * Holds only a notice about aiSTATE::coverRequest; the functions that read it are inline in the
 * header.
 */
#include "engine/ai/ai_cover_request.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("aiSTATE::coverRequest", "no cover user of the unit installs its request yet: the readers answer as "
                                      "without one (never asked out of cover, a path starts without an exit)");
