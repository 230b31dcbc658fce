// The shader ABI of the pass "dof": generated, do not edit.
#ifndef DOF_ABI_H
#define DOF_ABI_H
#define DOF_VC_RADIUS c20
#define DOF_VC_RADIUS_COUNT 1
#define DOF_VC_RADIUS_REG 20
#define DOF_PC_MERGE c40
#define DOF_PC_MERGE_COUNT 2
#define DOF_PC_MERGE_REG 40
#define DOF_PC_VIGNETTE c42
#define DOF_PC_VIGNETTE_COUNT 1
#define DOF_PC_VIGNETTE_REG 42
#define DOF_PC_EXPOSURE c28
#define DOF_PC_EXPOSURE_COUNT 1
#define DOF_PC_EXPOSURE_REG 28
#define DOF_S_DEPTH s3
#define DOF_S_DEPTH_UNIT 3
#define DOF_S_BLURRED s4
#define DOF_S_BLURRED_UNIT 4
#define DOF_S_FRAME s5
#define DOF_S_FRAME_UNIT 5
#define DOF_S_MOTION_BLUR s6
#define DOF_S_MOTION_BLUR_UNIT 6
#endif
