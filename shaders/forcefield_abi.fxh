// The shader ABI of the pass "forcefield": generated, do not edit.
#ifndef FORCEFIELD_ABI_H
#define FORCEFIELD_ABI_H
#endif
