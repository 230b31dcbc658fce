// The shader ABI of the pass "ui": generated, do not edit.
#ifndef UI_ABI_H
#define UI_ABI_H
#define UI_VC_STEREO_EYE c8
#define UI_VC_STEREO_EYE_COUNT 1
#define UI_VC_STEREO_EYE_REG 8
#define UI_VC_TRANSFORM c20
#define UI_VC_TRANSFORM_COUNT 2
#define UI_VC_TRANSFORM_REG 20
#define UI_VC_TEXGEN c22
#define UI_VC_TEXGEN_COUNT 2
#define UI_VC_TEXGEN_REG 22
#define UI_VC_STEREO_DEPTH c24
#define UI_VC_STEREO_DEPTH_COUNT 1
#define UI_VC_STEREO_DEPTH_REG 24
#define UI_PC_COLOR_CONST c37
#define UI_PC_COLOR_CONST_COUNT 1
#define UI_PC_COLOR_CONST_REG 37
#define UI_PC_CXFORM c40
#define UI_PC_CXFORM_COUNT 2
#define UI_PC_CXFORM_REG 40
#define UI_S_TEX s3
#define UI_S_TEX_UNIT 3
#define UI_S_GAMMA_LOOKUP s4
#define UI_S_GAMMA_LOOKUP_UNIT 4
#define UI_S_TEX2 s5
#define UI_S_TEX2_UNIT 5
#define UI_S_TEX3 s6
#define UI_S_TEX3_UNIT 6
#define UI_S_TEX4 s7
#define UI_S_TEX4_UNIT 7
#endif
