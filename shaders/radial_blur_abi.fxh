// The shader ABI of the pass "radial_blur": generated, do not edit.
#ifndef RADIAL_BLUR_ABI_H
#define RADIAL_BLUR_ABI_H
#define RADIAL_BLUR_PC_CENTER c40
#define RADIAL_BLUR_PC_CENTER_COUNT 1
#define RADIAL_BLUR_PC_CENTER_REG 40
#define RADIAL_BLUR_PC_TINT c41
#define RADIAL_BLUR_PC_TINT_COUNT 1
#define RADIAL_BLUR_PC_TINT_REG 41
#define RADIAL_BLUR_S_SOURCE s3
#define RADIAL_BLUR_S_SOURCE_UNIT 3
#endif
