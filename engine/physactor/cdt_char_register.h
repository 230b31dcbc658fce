// The start-up registration of character collision, run from the shared
// gameplay registration (engine/app/gs_shared_init.cpp).
#pragma once

// Makes the dynamic-constraint list, binds the team and special-constraint
// script functions, registers the nine refine filters and installs the
// animation side's dynamic-constraint hook. Always true; a second call
// adds nothing.
bool cdtRegisterCharCollision();
