/*
 * Makes the unspecialised gravity source accept every oriented box it is asked about.
 */
#include "game/gravity/dro_gravity_source.h"

bool droGRAVITY_SOURCE::Accepts(const m3dOBOX& box) const
{
    (void)box;
    // An override narrows this; the box is not looked at here.
    return true;
}
