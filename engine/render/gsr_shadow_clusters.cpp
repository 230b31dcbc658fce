/*
 * Reads and writes the named point sets of a level and finds one by name. Reading bounds each
 * count by the bytes left before it sizes a vector, and drops every cluster if one is damaged. Box
 * and radius are not in the stream: they are worked out from the points after each cluster is
 * read.
 */
#include "engine/render/gsr_shadow_clusters.h"

#include "engine/fio/fio_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A cluster takes at least its name length and its two counts.
constexpr int32_t kMinClusterBytes = 12;
constexpr int32_t kVectorBytes = 12;

bool ClusterReadI32(fioFILE& file, int32_t& value)
{
    int32_t read = 0;
    if (file.Read(&read, 4, 4) != 4 || file.HasError())
        return false;
    value = read;
    return true;
}

bool ClusterReadCount(fioFILE& file, int32_t minBytes, int32_t& count)
{
    return ClusterReadI32(file, count) && count >= 0 && count <= file.GetBytesLeft() / minBytes;
}

bool ClusterReadName(fioFILE& file, char (&name)[gsSM_NAME_SIZE])
{
    int32_t length = 0;
    if (!ClusterReadI32(file, length) || length < 0 || length > file.GetBytesLeft())
        return false;
    // The zero fill also supplies the terminator, since at most 63 characters are copied over it.
    std::memset(name, 0, sizeof name);
    const int32_t kept = std::min(length, gsSM_NAME_SIZE - 1);
    if (file.Read(name, kept) != kept || file.HasError())
        return false;
    if (length > kept)
        file.Seek(length - kept, 0);
    return !file.HasError();
}

bool ClusterReadVectors(fioFILE& file, dsVECTOR<m3dV>& out)
{
    int32_t count = 0;
    if (!ClusterReadCount(file, kVectorBytes, count))
        return false;
    out.Resize(count);
    for (m3dV& v : out) {
        // Going through a plain float array keeps the stream's layout independent of how m3dV lies
        // in memory.
        float xyz[3] = {};
        if (file.Read(xyz, kVectorBytes, 4) != kVectorBytes || file.HasError())
            return false;
        v = {xyz[0], xyz[1], xyz[2]};
    }
    return true;
}

void ClusterWriteI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }

void ClusterWriteVectors(fioFILE& file, const dsVECTOR<m3dV>& vectors)
{
    ClusterWriteI32(file, vectors.Count());
    for (const m3dV& v : vectors) {
        const float xyz[3] = {v.x, v.y, v.z};
        file.WriteSwapped(xyz, kVectorBytes, 4);
    }
}

}   // namespace

// Has to be called again whenever points change; the second vector list plays no part.
void gsSM_CLUSTER::UpdateBounds()
{
    box = {{0, 0, 0}, {0, 0, 0}};
    radius = 0.0f;
    if (points.Count() == 0)
        return;
    // Starting from the first point keeps the origin out of the box. Points (10,0,0) and (14,0,3)
    // give sides 4, 0 and 3, a diagonal of 5 and a radius of 2.5.
    box.min = box.max = points[0];
    for (const m3dV& p : points)
        box.AddPoint(p);
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool gsSmReadClusters(fioFILE& file, dsVECTOR<gsSM_CLUSTER>& clusters)
{
    clusters.Clear();
    int32_t count = 0;
    if (!ClusterReadCount(file, kMinClusterBytes, count))
        return false;
    clusters.Resize(count);
    for (gsSM_CLUSTER& cluster : clusters) {
        if (!ClusterReadName(file, cluster.name) || !ClusterReadVectors(file, cluster.points) ||
            !ClusterReadVectors(file, cluster.vectors)) {
            // Clusters already read are dropped too, so the caller never sees part of a file.
            clusters.Clear();
            return false;
        }
        cluster.UpdateBounds();
    }
    return true;
}

bool gsSmWriteClusters(fioFILE& file, const dsVECTOR<gsSM_CLUSTER>& clusters)
{
    ClusterWriteI32(file, clusters.Count());
    for (const gsSM_CLUSTER& cluster : clusters) {
        const int32_t length = int32_t(strnlen(cluster.name, gsSM_NAME_SIZE - 1));
        ClusterWriteI32(file, length);
        file.Write(cluster.name, length);
        ClusterWriteVectors(file, cluster.points);
        ClusterWriteVectors(file, cluster.vectors);
    }
    return !file.HasError();
}

// With duplicate names the first one wins. The result points into the vector, so it holds only
// until the vector is changed or destroyed; name must not be null.
const gsSM_CLUSTER* gsSmFindCluster(const dsVECTOR<gsSM_CLUSTER>& clusters, const char* name)
{
    for (const gsSM_CLUSTER& cluster : clusters) {
        if (std::strcmp(cluster.name, name) == 0)
            return &cluster;
    }
    return nullptr;
}
