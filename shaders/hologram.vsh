// The hologram pass, vertex stage: a plain object draw (tvx_object.fxh).
#include "hologram_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_object.fxh"

vec4 hologram() { return tvxObject(); }
