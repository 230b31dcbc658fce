// The fog's shader registers: the per-camera fog constants
// (gsrPrepareFogConstants, gsrPrepareLocalFogColor) and the fog volumes'
// three blocks set where every fogged pass reads them.
//
//   pixel 32       fogSunDir
//   pixel 33       fogRayleighFactorHDR x 2 (all four components)
//   pixel 34       fogColorHDR
//   pixel 35       fogColor2HDR
//   vertex 4       fogParams
//   vertex 216-219 fogColor, fogColor2, fogSunDir, fogRayleighFactor
//   vertex 220-243 the fog volumes' blocks (gsrFogVolumeConstants)
//   sampler 1      the view's fog mask
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class txmTEXTURE;
class vidDRIVER_INTERFACE;
struct fogPARAMS;

inline constexpr uint32_t gsrFOG_PS_REGISTER = 32;
inline constexpr uint32_t gsrFOG_VS_PARAMS_REGISTER = 4;
inline constexpr uint32_t gsrFOG_VS_REGISTER = 216;
inline constexpr uint32_t gsrFOG_VS_VOLUMES_REGISTER = 220;
inline constexpr uint32_t gsrFOG_MASK_SAMPLER = 1;

// Binds `fogMask` (null unbinds) to sampler 1 with point filtering and sets
// the pixel registers; `withVertexConstants` also the vertex registers,
// the volumes' blocks made for `eye` under `fog`.
void gsrSetFogConstants(vidDRIVER_INTERFACE& device, txmTEXTURE* fogMask, const m3dV& eye, const fogPARAMS& fog,
                        bool withVertexConstants);
