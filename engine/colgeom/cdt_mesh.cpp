/*
 * Seals a payload behind a 20-byte header and opens it again after checking the header fields.
 * Both directions copy the fields in the same order, so a change to one function's sequence must
 * be made in the other. Opening copies no payload: the result points into the caller's bytes and
 * lasts only as long as they do.
 */
#include "engine/colgeom/cdt_mesh.h"

#include <zlib.h>

#include <cstring>

namespace {

// Records are little-endian, as is every machine the engine runs on.
template <typename T>
void MeshPut(dsVECTOR<uint8_t>& out, const T& value)
{
    const int32_t at = out.Count();
    out.Resize(at + int32_t(sizeof(T)));
    std::memcpy(out.Data() + at, &value, sizeof(T));
}

template <typename T>
T MeshGet(const uint8_t*& at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

uint32_t MeshChecksum(const uint8_t* data, int32_t size)
{
    // An empty payload gives 0, the starting value zlib returns for a null buffer.
    return uint32_t(crc32(0L, size > 0 ? data : Z_NULL, uInt(size > 0 ? size : 0)));
}

}   // namespace

void cdtSealMeshData(const uint8_t* payload, int32_t payloadSize, dsVECTOR<uint8_t>& out)
{
    if (payloadSize < 0)
        payloadSize = 0;
    out.Clear();
    MeshPut(out, cdtMESH_DATA_MAGIC);
    MeshPut(out, cdtMESH_DATA_VERSION);
    MeshPut(out, uint32_t(sizeof(void*)));
    MeshPut(out, payloadSize);
    MeshPut(out, MeshChecksum(payload, payloadSize));
    if (payloadSize > 0) {
        out.Resize(cdtMESH_DATA_HEADER_BYTES + payloadSize);
        std::memcpy(out.Data() + cdtMESH_DATA_HEADER_BYTES, payload, size_t(payloadSize));
    }
}

bool cdtOpenMeshData(const uint8_t* data, int32_t size, const uint8_t*& payload, int32_t& payloadSize)
{
    payload = nullptr;
    payloadSize = 0;
    if (!data || size < cdtMESH_DATA_HEADER_BYTES)
        return false;
    const uint8_t* at = data;
    const uint32_t magic = MeshGet<uint32_t>(at);
    const uint32_t version = MeshGet<uint32_t>(at);
    const uint32_t width = MeshGet<uint32_t>(at);
    const int32_t count = MeshGet<int32_t>(at);
    const uint32_t checksum = MeshGet<uint32_t>(at);
    // The checksum comes last because || stops early: by then count is known to match the bytes
    // present, such as 100 for a size of 120.
    if (magic != cdtMESH_DATA_MAGIC || version != cdtMESH_DATA_VERSION || width != sizeof(void*) || count < 0 ||
        count != size - cdtMESH_DATA_HEADER_BYTES || MeshChecksum(at, count) != checksum)
        return false;
    payload = at;
    payloadSize = count;
    return true;
}
