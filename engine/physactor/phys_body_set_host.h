// The actors' side of the body sets (physBODY_SET_HOST): the frame number
// and game time of the frame state, removing the entity whose instance
// carries a set, telling that entity that a piece broke off its set, and
// whether it follows animation.
#pragma once

// Installs the host every body set asks; the start-up of the engine's
// physics actors calls it.
void physInstallBodySetHost();
