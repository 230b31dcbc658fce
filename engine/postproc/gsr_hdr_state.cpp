#include "engine/postproc/gsr_hdr_state.h"

namespace {

gsrHDR_STATE gHdrState;

}   // namespace

const gsrHDR_STATE& gsrGetHdrState() { return gHdrState; }

void gsrSetHdrState(const gsrHDR_STATE& state) { gHdrState = state; }
