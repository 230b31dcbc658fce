// The shader ABI of the pass "grass": generated, do not edit.
#ifndef GRASS_ABI_H
#define GRASS_ABI_H
#define GRASS_VC_TYPE c19
#define GRASS_VC_TYPE_COUNT 1
#define GRASS_VC_TYPE_REG 19
#define GRASS_VC_PATCH c20
#define GRASS_VC_PATCH_COUNT 236
#define GRASS_VC_PATCH_REG 20
#define GRASS_S_LBUF_COL s0
#define GRASS_S_LBUF_COL_UNIT 0
#define GRASS_S_DIFFUSE s3
#define GRASS_S_DIFFUSE_UNIT 3
#define GRASS_S_LBUF_DIR s5
#define GRASS_S_LBUF_DIR_UNIT 5
#endif
