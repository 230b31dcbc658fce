// The shader ABI of the pass "hdr": generated, do not edit.
#ifndef HDR_ABI_H
#define HDR_ABI_H
#define HDR_PC_EXPOSURE c28
#define HDR_PC_EXPOSURE_COUNT 3
#define HDR_PC_EXPOSURE_REG 28
#define HDR_PC_GAMMA c45
#define HDR_PC_GAMMA_COUNT 1
#define HDR_PC_GAMMA_REG 45
#define HDR_PC_DESAT c46
#define HDR_PC_DESAT_COUNT 1
#define HDR_PC_DESAT_REG 46
#define HDR_PC_TINT c47
#define HDR_PC_TINT_COUNT 1
#define HDR_PC_TINT_REG 47
#define HDR_PC_PULSE c48
#define HDR_PC_PULSE_COUNT 1
#define HDR_PC_PULSE_REG 48
#define HDR_PC_FOCUS c49
#define HDR_PC_FOCUS_COUNT 1
#define HDR_PC_FOCUS_REG 49
#define HDR_PC_EDGES c43
#define HDR_PC_EDGES_COUNT 1
#define HDR_PC_EDGES_REG 43
#define HDR_S_SOURCE s3
#define HDR_S_SOURCE_UNIT 3
#define HDR_S_BLOOM s4
#define HDR_S_BLOOM_UNIT 4
#endif
