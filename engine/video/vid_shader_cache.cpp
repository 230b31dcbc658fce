#include "video/vid_shader_cache.h"

bool vidLoadShaderCaches() { return true; }
