// The shadow cluster file of a level: named point sets that give the cache
// builder the region a light of that name is built over.
//
// Layout (little-endian, 4-byte integers and floats): the cluster count,
// then per cluster its name (a length and its characters), a point count
// and the points (3 floats each), and a second count with that many
// 3-float vectors. A cluster's box is the box of its points and its radius
// half the box's diagonal.
//
// The reader trusts nothing: counts and lengths are bounded by the bytes
// left, names are cut to 63 characters, and a short read loads no cluster.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/render/gsr_shadow_light.h"

class fioFILE;

struct gsSM_CLUSTER {
    char name[gsSM_NAME_SIZE] = {};
    dsVECTOR<m3dV> points;
    dsVECTOR<m3dV> vectors;
    m3dBOX box = {{0, 0, 0}, {0, 0, 0}};
    float radius = 0.0f;

    // The box and radius from the points (both zero without points).
    void UpdateBounds();
};

// Reads every cluster from the file's position into clusters (emptied
// first). False, clusters empty, when the file is damaged or short.
bool gsSmReadClusters(fioFILE& file, dsVECTOR<gsSM_CLUSTER>& clusters);

// Writes the clusters; false when a write failed.
bool gsSmWriteClusters(fioFILE& file, const dsVECTOR<gsSM_CLUSTER>& clusters);

// The cluster whose name equals the light's name (case-sensitive), or null.
const gsSM_CLUSTER* gsSmFindCluster(const dsVECTOR<gsSM_CLUSTER>& clusters, const char* name);
