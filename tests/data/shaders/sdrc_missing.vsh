float4 a;
#include "sdrc_no_such_file.fxh"
