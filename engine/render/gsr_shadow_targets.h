// The shadow-map system's render targets: a depth target (and, where the
// adapter wants one, a dummy colour companion) for each of the five map
// size classes, the 1024-texel static sun map, the 256-texel random
// rotation texture of the mask's filter taps, the cache builder's pair
// of 4096-texel test targets, and for each size class the map of a point
// light's six cube faces side by side (made on first use).
//
// Every target is a texture of the texture manager, made by name; one that
// cannot be created is released and its slot stays empty, the others are
// still made. Nothing is made while the driver reports no shadow-map
// support (its capability bit 26).
//
// The random texture: each texel holds a 2 x 2 rotation (cos, sin, -sin,
// cos) biased into bytes, its angle drawn from the engine's generator
// (m3dRAND from state 0), level after level continuing one sequence.
//
// Video-lock thread only.
#pragma once

#include <cstdint>

#include "engine/render/gsr_shadow_light.h"

class txmTEXTURE;
class vidDRIVER;
struct m3dRAND;

// The driver's capability bits the targets depend on.
constexpr uint32_t gsSM_CAP_SHADOW_MAPS = 1u << 26;
constexpr uint32_t gsSM_CAP_COLOUR_TARGETS = 1u << 21;

constexpr int32_t gsSM_STATIC_SIZE = 1024;
constexpr int32_t gsSM_RANDOM_SIZE = 256;
constexpr int32_t gsSM_RANDOM_LEVELS = 7;
constexpr int32_t gsSM_TEST_SIZE = 4096;

// Sampling modes of the depth targets with and without hardware filtering,
// and of the random texture.
constexpr uint32_t gsSM_SAMPLE_DEPTH_FILTERED = 0x1 | 0x90;
constexpr uint32_t gsSM_SAMPLE_DEPTH_UNFILTERED = 0x1 | 0x48;
constexpr uint32_t gsSM_SAMPLE_RANDOM = 0x4a;

struct gsSM_TARGETS {
    txmTEXTURE* depth[gsSM_SIZE_CLASSES] = {};
    txmTEXTURE* colour[gsSM_SIZE_CLASSES] = {};
    txmTEXTURE* staticDepth = nullptr;
    txmTEXTURE* staticColour = nullptr;
    txmTEXTURE* random = nullptr;
    txmTEXTURE* testDepth = nullptr;
    txmTEXTURE* testColour = nullptr;
    // The cube faces' maps: gsSM_CUBE_COLUMNS x gsSM_CUBE_ROWS tiles of the
    // class's size.
    txmTEXTURE* cubeDepth[gsSM_SIZE_CLASSES] = {};
    txmTEXTURE* cubeColour[gsSM_SIZE_CLASSES] = {};
    bool hardwareFilter = false;
};

// The four bytes of a random texel of the angle (radians), in memory order:
// (0.5 - 0.5 s), (0.5 + 0.5 s), (0.5 + 0.5 c) twice, each times 255 and
// truncated.
void gsSmRandomTexel(float angle, uint8_t out[4]);
// The next texel of the generator: an angle drawn uniformly from -pi to pi.
void gsSmNextRandomTexel(m3dRAND& random, uint8_t out[4]);

// Whether the adapter wants the dummy colour companions: its class below 4,
// or the capability bit 21.
bool gsSmWantsColourTargets(const vidDRIVER& driver);

// The size-class, static and random targets (found again by name when they
// exist; the random texture filled when new), then
// hardware filtering (on, unless an adapter of class 4 to 7 refuses a
// 24-bit depth-stencil texture) and the depth targets' sampling modes.
// False, nothing made, without shadow-map support.
bool gsSmCreateTargets(vidDRIVER& driver, gsSM_TARGETS& targets);
// The cube faces' map of a size class and its colour companion (as the
// class's own), made when missing; false when the depth target could not be
// made, or without the class's own depth target.
constexpr int32_t gsSM_CUBE_COLUMNS = 3;
constexpr int32_t gsSM_CUBE_ROWS = 2;
bool gsSmCreateCubeTargets(vidDRIVER& driver, gsSM_TARGETS& targets, int32_t sizeClass);
// Every target but the test pair given back to the texture manager.
void gsSmReleaseTargets(gsSM_TARGETS& targets);
// The builder's 4096-texel depth target and, for adapter classes below 4,
// its colour companion. False when the depth target could not be made.
bool gsSmCreateTestTargets(vidDRIVER& driver, gsSM_TARGETS& targets);
void gsSmReleaseTestTargets(gsSM_TARGETS& targets);
// Issues an event query and waits for the device to reach it.
void gsSmFlushGpu(vidDRIVER& driver);
