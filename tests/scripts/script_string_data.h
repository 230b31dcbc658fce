// A string value for script calls, shared by both script test fixtures so
// that a source using either of them (or both, in one compile unit) names the
// same function.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

namespace script_string_data {

inline dsDATA Str(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

}   // namespace script_string_data
