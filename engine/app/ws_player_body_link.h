// The player controls' link to the character body (plrBODY_LINK,
// engine/player/plr_body_link.h), installed by the shared-world
// registration: a body's movement check is its first collision part's
// (cdtCHAR::CanMove along the direction, up the owner instance's up), and
// its flag bits go to the flag word of its body record.
//
// Main thread only.
#pragma once

// Installs the link (once; later calls keep it).
void wsInstallPlayerBodyLink();
