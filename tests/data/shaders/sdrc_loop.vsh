#include "sdrc_loop_a.fxh"
