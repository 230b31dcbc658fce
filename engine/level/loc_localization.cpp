#include "engine/level/loc_localization.h"

#include "engine/os/os_stand_in.h"

namespace {
locLOCALIZATION* gLocalization = nullptr;
}   // namespace

TVX_STAND_IN("locLOCALIZATION", "the localisation: an empty object");
locLOCALIZATION* locGetLocalization() { return gLocalization; }
void locSetLocalization(locLOCALIZATION* localization) { gLocalization = localization; }
