// The shader ABI of the pass "particles": generated, do not edit.
#ifndef PARTICLES_ABI_H
#define PARTICLES_ABI_H
#define PARTICLES_S_BACK_BUFFER s3
#define PARTICLES_S_BACK_BUFFER_UNIT 3
#define PARTICLES_S_PART_BUFFER s4
#define PARTICLES_S_PART_BUFFER_UNIT 4
#define PARTICLES_S_PART_EDGES s5
#define PARTICLES_S_PART_EDGES_UNIT 5
#define PARTICLES_S_DEPTH s6
#define PARTICLES_S_DEPTH_UNIT 6
#endif
