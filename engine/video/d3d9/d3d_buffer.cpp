/*
 * Creates, locks and releases Direct3D 9 vertex and index buffers whose space is handed out as
 * chunks. d3dCreateBuffer picks usage and pool, raises the size to a minimum for the kind and
 * fills in the bookkeeping. A chunk's Lock finds its buffer, asks whether the device is ready and
 * turns the chunk position into an offset for LockBytes. The matching Unlock goes the same way
 * without asking the device.
 */
#include "engine/video/d3d9/d3d_buffer.h"

#include "engine/os/dbg_debug.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// clang-format off
// Minimum sizes: {dynamic, static with vidBUF_MANAGED, static}.
constexpr uint32_t kIndexMinimum[3]  = {0x80000,  0x60000, 0xC0000};
constexpr uint32_t kVertexMinimum[3] = {0x180000, 0xC0000, 0x500000};
// clang-format on

d3dBUFFER* ChunkBuffer(const apDEFRAG_CHUNK* chunk) { return static_cast<d3dBUFFER*>(chunk->GetBuf()); }

}   // namespace

d3dBUFFER::~d3dBUFFER()
{
    if (indexBuffer)
        indexBuffer->Release();
    if (vertexBuffer)
        vertexBuffer->Release();
}

uint32_t d3dMinBufferSize(int32_t kind, uint8_t flags)
{
    // The dynamic flag is tested first, so vidBUF_DYNAMIC together with vidBUF_MANAGED takes
    // column 0.
    const int column = (flags & vidBUF_DYNAMIC) ? 0 : (flags & vidBUF_MANAGED) ? 1 : 2;
    if (kind == vidBUF_INDEX)
        return kIndexMinimum[column];
    if (kind == vidBUF_VERTEX)
        return kVertexMinimum[column];
    return 0;
}

d3dBUFFER* d3dCreateBuffer(d3d9DEVICE* device, int32_t kind, uint8_t flags, uint32_t size, bool managedStatic)
{
    if (!device || (kind != vidBUF_VERTEX && kind != vidBUF_INDEX)) {
        dbgPrint("d3dCreateBuffer: no device buffer of kind %d\n", int(kind));
        return nullptr;
    }
    const bool dynamic = (flags & vidBUF_DYNAMIC) != 0;
    const uint32_t usage = dynamic ? D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC : D3DUSAGE_WRITEONLY;
    const D3DPOOL pool = (flags & vidBUF_MANAGED) || (!dynamic && managedStatic) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    const uint32_t minimum = d3dMinBufferSize(kind, flags);
    // A small request grows to the minimum: 0x1000 bytes of static, unmanaged vertices become
    // 0x500000, while 0x600000 stays as asked.
    const uint32_t bytes = size < minimum ? minimum : size;

    d3d9INDEX_BUFFER* indices = nullptr;
    d3d9VERTEX_BUFFER* vertices = nullptr;
    // Fills indices or vertices through the captured references, so a success leaves exactly one
    // of the two set.
    auto create = [&](D3DPOOL in) {
        if (kind == vidBUF_INDEX)
            return d3d9Succeeded(device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, in, &indices));
        return d3d9Succeeded(device->CreateVertexBuffer(bytes, usage, 0, in, &vertices));
    };
    if (!create(pool) && !create(D3DPOOL_MANAGED))
        return nullptr;

    d3dBUFFER* buffer = new d3dBUFFER;
    buffer->device = device;
    buffer->indexBuffer = indices;
    buffer->vertexBuffer = vertices;
    buffer->lockCount = 0;
    buffer->kindMask = uint8_t(1u << kind);
    buffer->size = bytes;
    buffer->flags = flags;
    buffer->used = 0;
    // Chunks get the raised size to share, not the size asked for.
    buffer->SetRange(bytes);
    return buffer;
}

void d3dReleaseBuffer(d3dBUFFER* buffer)
{
    if (!buffer)
        return;
    if (buffer->HasKind(vidBUF_INDEX)) {
        if (buffer->indexBuffer)
            buffer->indexBuffer->Release();
        // Cleared before the delete below, because the destructor releases a pointer that is still
        // set and would drop a second reference.
        buffer->indexBuffer = nullptr;
    } else if (buffer->HasKind(vidBUF_VERTEX)) {
        if (buffer->vertexBuffer)
            buffer->vertexBuffer->Release();
        buffer->vertexBuffer = nullptr;
    }
    delete buffer;
}

// --- chunks ---------------------------------------------------------------------

bool d3dDeviceReady(d3d9DEVICE* device) { return device && d3d9Succeeded(device->TestCooperativeLevel()); }

void* d3dBUFFER::LockBytes(uint32_t offset, uint32_t size)
{
    void* data = nullptr;
    const bool locked = indexBuffer ? d3d9Succeeded(indexBuffer->Lock(offset, size, &data, 0))
                                    : vertexBuffer && d3d9Succeeded(vertexBuffer->Lock(offset, size, &data, 0));
    if (!locked)
        return nullptr;
    // A running total for index buffers; UnlockBytes does not lower it.
    if (indexBuffer)
        ++lockCount;
    return data;
}

void d3dBUFFER::UnlockBytes()
{
    if (indexBuffer)
        indexBuffer->Unlock();
    else if (vertexBuffer)
        vertexBuffer->Unlock();
}

namespace {

// The chunk's bytes locked in the buffer holding it, its device ready.
void* LockChunkBytes(const apDEFRAG_CHUNK* chunk)
{
    d3dBUFFER* buffer = ChunkBuffer(chunk);
    if (!buffer || !d3dDeviceReady(buffer->device))
        return nullptr;
    // Position less base is the byte offset in the device buffer: with base 0, a chunk at 0x400
    // locks from byte 0x400.
    return buffer->LockBytes(uint32_t(chunk->GetPos() - buffer->GetBase()), chunk->GetSize());
}

void UnlockChunkBytes(const apDEFRAG_CHUNK* chunk)
{
    // There is no device check here, so a lock taken earlier is ended even if the device has been
    // lost since.
    if (d3dBUFFER* buffer = ChunkBuffer(chunk))
        buffer->UnlockBytes();
}

}   // namespace

void* vidDEFRAG_CHUNK_VTX::Lock() { return LockChunkBytes(this); }
void vidDEFRAG_CHUNK_VTX::Unlock() { UnlockChunkBytes(this); }
void* vidDEFRAG_CHUNK_IDX::Lock() { return LockChunkBytes(this); }
void vidDEFRAG_CHUNK_IDX::Unlock() { UnlockChunkBytes(this); }
