#include "sdrc_loop_b.fxh"
