#include "engine/video/vid_shader_cache.h"

bool vidLoadShaderCaches() { return true; }
