// The shader ABI of the pass "motion_blur": generated, do not edit.
#ifndef MOTION_BLUR_ABI_H
#define MOTION_BLUR_ABI_H
#define MOTION_BLUR_PC_CAMERA_MOTION c40
#define MOTION_BLUR_PC_CAMERA_MOTION_COUNT 3
#define MOTION_BLUR_PC_CAMERA_MOTION_REG 40
#define MOTION_BLUR_S_SOURCE s3
#define MOTION_BLUR_S_SOURCE_UNIT 3
#define MOTION_BLUR_S_BUFFER s4
#define MOTION_BLUR_S_BUFFER_UNIT 4
#endif
