// The shader ABI of the pass "stencil_fill": generated, do not edit.
#ifndef STENCIL_FILL_ABI_H
#define STENCIL_FILL_ABI_H
#endif
