// The shader ABI of the pass "lava": generated, do not edit.
#ifndef LAVA_ABI_H
#define LAVA_ABI_H
#define LAVA_PC_LAVA c41
#define LAVA_PC_LAVA_COUNT 2
#define LAVA_PC_LAVA_REG 41
#define LAVA_S_NOISE s3
#define LAVA_S_NOISE_UNIT 3
#define LAVA_S_DEPTH s4
#define LAVA_S_DEPTH_UNIT 4
#define LAVA_S_SURFACE s5
#define LAVA_S_SURFACE_UNIT 5
#endif
