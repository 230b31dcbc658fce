// The shader ABI of the pass "zfill": generated, do not edit.
#ifndef ZFILL_ABI_H
#define ZFILL_ABI_H
#define ZFILL_PC_ALPHA_REF c38
#define ZFILL_PC_ALPHA_REF_COUNT 1
#define ZFILL_PC_ALPHA_REF_REG 38
#define ZFILL_S_DIFFUSE s3
#define ZFILL_S_DIFFUSE_UNIT 3
#endif
