#ifndef SDRC_COMMON_FXH
#define SDRC_COMMON_FXH
#define BONE_COUNT 48
#define FOG_MODE 2
#define SCALE 2.0
#define TRANSFORM(p) ((p) * SCALE)
#endif
