// The stencil fill pass, vertex stage: a plain object draw
// (tvx_object.fxh).
#include "stencil_fill_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_object.fxh"

vec4 stencil_fill() { return tvxObject(); }
