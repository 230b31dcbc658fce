/*
 * Holds one flag, false at start and changed through its setter.
 */
#include "engine/level/gs_level_loading.h"

namespace {
bool gLoading = false;
}   // namespace

bool gsIsLevelLoading() { return gLoading; }
void gsSetLevelLoading(bool loading) { gLoading = loading; }
