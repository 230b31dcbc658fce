// The shader ABI of the pass "fill": generated, do not edit.
#ifndef FILL_ABI_H
#define FILL_ABI_H
#define FILL_PC_COLOR_CONST c37
#define FILL_PC_COLOR_CONST_COUNT 1
#define FILL_PC_COLOR_CONST_REG 37
#define FILL_PC_GAMMA_CONST c40
#define FILL_PC_GAMMA_CONST_COUNT 1
#define FILL_PC_GAMMA_CONST_REG 40
#define FILL_S_COLOR s3
#define FILL_S_COLOR_UNIT 3
#define FILL_S_DEPTH s4
#define FILL_S_DEPTH_UNIT 4
#define FILL_S_GAMMA s5
#define FILL_S_GAMMA_UNIT 5
#endif
