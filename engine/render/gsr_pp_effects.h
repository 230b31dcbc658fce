// The effect objects of the post-processing kinds, made at the renderer's
// start-up and installed in the store (gsrPOSTPROC), deleted at shut-down.
//
// gsrPpCreateEffects makes the 14 objects in the order 1, 2, 0, 3 to 13,
// links the two desaturations, loads the flare types of the parameter
// record "lens_flares" and the overlay textures of "scope_effects" (its
// sub-sections "noise", "distort" and "film_grain"; both records through
// the package loader, a missing one leaves no types or textures), and
// installs the frame pass.
#pragma once

class gsrPOSTPROC;

void gsrPpCreateEffects(gsrPOSTPROC& store);
// Deletes the store's objects and its frame pass.
void gsrPpDestroyEffects(gsrPOSTPROC& store);
