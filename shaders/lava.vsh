// The lava pass, vertex stage: a plain object draw (tvx_object.fxh).
#include "lava_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_object.fxh"

vec4 lava() { return tvxObject(); }
