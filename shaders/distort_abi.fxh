// The shader ABI of the pass "distort": generated, do not edit.
#ifndef DISTORT_ABI_H
#define DISTORT_ABI_H
#define DISTORT_VC_OFFSETS c20
#define DISTORT_VC_OFFSETS_COUNT 1
#define DISTORT_VC_OFFSETS_REG 20
#define DISTORT_S_NM s3
#define DISTORT_S_NM_UNIT 3
#endif
