// The shader ABI of the pass "edge_aa": generated, do not edit.
#ifndef EDGE_AA_ABI_H
#define EDGE_AA_ABI_H
#define EDGE_AA_PC_PARAMS c40
#define EDGE_AA_PC_PARAMS_COUNT 1
#define EDGE_AA_PC_PARAMS_REG 40
#define EDGE_AA_S_FRAME s3
#define EDGE_AA_S_FRAME_UNIT 3
#define EDGE_AA_S_DEPTH s4
#define EDGE_AA_S_DEPTH_UNIT 4
#endif
