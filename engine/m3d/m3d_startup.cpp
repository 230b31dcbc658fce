/*
 * Start-up steps chain through short-circuiting &&; shut-down takes the noise down before the
 * module.
 */
#include "engine/m3d/m3d_startup.h"

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_release.h"

bool m3dInit() { return m3dResetIdentity3() && m3dModuleStart() && m3dNoiseInit(); }

void m3dTerm()
{
    m3dNoiseTerm();
    m3dModuleStop();
}
