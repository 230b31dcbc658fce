// The shader ABI of the pass "sparks": generated, do not edit.
#ifndef SPARKS_ABI_H
#define SPARKS_ABI_H
#define SPARKS_VC_SPRITES c19
#define SPARKS_VC_SPRITES_COUNT 3
#define SPARKS_VC_SPRITES_REG 19
#define SPARKS_VC_TRAILS c40
#define SPARKS_VC_TRAILS_COUNT 216
#define SPARKS_VC_TRAILS_REG 40
#define SPARKS_PC_EMISSIVE c40
#define SPARKS_PC_EMISSIVE_COUNT 1
#define SPARKS_PC_EMISSIVE_REG 40
#define SPARKS_S_TEX s3
#define SPARKS_S_TEX_UNIT 3
#endif
