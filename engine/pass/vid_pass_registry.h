// RegisterAllPasses: the factory of the 35 render pass kinds.
//
// Each call builds the kinds not built yet (one static object each, built
// in index order and destroyed at program exit in reverse order) and
// stores every kind in the video driver's pass table at its index. The
// shell's start-up installs it (vidSetPassRegistrar) before the video
// driver starts; vidDRIVER::StartDriver runs it.
//
// Main thread only: it writes the pass table.
#pragma once

void RegisterAllPasses();
