// The shader ABI of the pass "base": generated, do not edit.
#ifndef BASE_ABI_H
#define BASE_ABI_H
#define BASE_PC_COLOR_CONST c37
#define BASE_PC_COLOR_CONST_COUNT 1
#define BASE_PC_COLOR_CONST_REG 37
#define BASE_S_TEX s3
#define BASE_S_TEX_UNIT 3
#endif
