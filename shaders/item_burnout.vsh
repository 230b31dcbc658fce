// The item burnout pass, vertex stage: a plain object draw
// (tvx_object.fxh).
#include "item_burnout_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_object.fxh"

vec4 item_burnout() { return tvxObject(); }
