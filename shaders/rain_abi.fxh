// The shader ABI of the pass "rain": generated, do not edit.
#ifndef RAIN_ABI_H
#define RAIN_ABI_H
#define RAIN_VC_COLOUR c18
#define RAIN_VC_COLOUR_COUNT 1
#define RAIN_VC_COLOUR_REG 18
#define RAIN_VC_ALPHA c20
#define RAIN_VC_ALPHA_COUNT 1
#define RAIN_VC_ALPHA_REG 20
#define RAIN_VC_DISTORTION c21
#define RAIN_VC_DISTORTION_COUNT 1
#define RAIN_VC_DISTORTION_REG 21
#define RAIN_PC_TINT c40
#define RAIN_PC_TINT_COUNT 1
#define RAIN_PC_TINT_REG 40
#define RAIN_S_LBUF_COL s0
#define RAIN_S_LBUF_COL_UNIT 0
#define RAIN_S_NORMAL s3
#define RAIN_S_NORMAL_UNIT 3
#define RAIN_S_CUBE s4
#define RAIN_S_CUBE_UNIT 4
#define RAIN_S_LBUF_DIR s5
#define RAIN_S_LBUF_DIR_UNIT 5
#endif
