#include "engine/video/vid_shader_cache.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("vidLoadShaderCaches", "loads the shader cache archives");
bool vidLoadShaderCaches() { return true; }
