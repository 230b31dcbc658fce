#include "engine/level/loc_localization.h"

namespace {
locLOCALIZATION* gLocalization = nullptr;
}   // namespace

locLOCALIZATION* locGetLocalization() { return gLocalization; }
void locSetLocalization(locLOCALIZATION* localization) { gLocalization = localization; }
