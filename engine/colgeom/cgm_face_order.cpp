// The face order comes from meshoptimizer's vertex-cache optimiser, which
// adapts to the cache sizes of current hardware and takes no tuning values.
#include "engine/colgeom/cgm_face_order.h"

#include <meshoptimizer.h>

namespace {

bool FaceOrderIndicesValid(int64_t indexCount, const uint32_t* indices, int32_t vertexCount)
{
    if (indexCount < 0 || (indexCount > 0 && !indices))
        return false;
    for (int64_t i = 0; i < indexCount; ++i)
        if (vertexCount < 0 || indices[i] >= uint32_t(vertexCount))
            return false;
    return true;
}

}   // namespace

bool cgmOptimizeFaceOrder(int32_t faceCount, const uint32_t* indices, int32_t vertexCount, dsVECTOR<uint32_t>& out)
{
    out.Clear();
    const int64_t indexCount = 3 * int64_t(faceCount);
    if (indexCount > INT32_MAX || !FaceOrderIndicesValid(indexCount, indices, vertexCount))
        return false;
    out.Resize(int32_t(indexCount));
    if (indexCount > 0)
        meshopt_optimizeVertexCache(out.Data(), indices, size_t(indexCount), size_t(vertexCount));
    return true;
}

int32_t cgmOrderVerticesByFirstUse(int32_t indexCount, uint32_t* indices, int32_t vertexCount, dsVECTOR<int32_t>& remap)
{
    remap.Clear();
    if (!FaceOrderIndicesValid(indexCount, indices, vertexCount))
        return -1;
    remap.Resize(vertexCount, -1);
    int32_t used = 0;
    for (int32_t i = 0; i < indexCount; ++i) {
        int32_t& number = remap[int32_t(indices[i])];
        if (number < 0)
            number = used++;
        indices[i] = uint32_t(number);
    }
    return used;
}
