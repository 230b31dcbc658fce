// Path clean-up for the engine's backslash-separated paths.
#pragma once

#include "engine/ds/ds_string.h"

// Every '/' becomes '\'; then, until neither is left, the first "\.\"
// becomes "\" and otherwise the first "\\" becomes "\". ".." components are
// kept. A null path gives the empty string.
dsSTRING fnmNormalizePath(const char* path);
dsSTRING fnmNormalizePath(dsSTRING path);
