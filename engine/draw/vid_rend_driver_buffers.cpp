// vidREND_DRIVER: uploading an object's faces and streams into video chunks,
// forgetting them, and where a draw finds them.
#include <cstring>
#include <new>

#include "engine/draw/vid_draw_stream.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/ap_defrag_buf.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_vbuf_mng.h"

namespace {

// Per stream kind 0-4: the sharing bit of the source's stream and the bit
// of the object data's first word that keeps the stream in system memory.
constexpr uint64_t kBufStreamShareBits[vidORD_STREAMS] = {0x2, 0x40, 0x80, 0x200000, 0x400000};
constexpr uint32_t kBufStreamSysBits[vidORD_STREAMS] = {vidDATA_SYS_POSITIONS, 0, 0, vidDATA_SYS_INSTANCES,
                                                        vidDATA_SYS_INTERLEAVED};
constexpr uint64_t kBufShareFaces = 0x1;
// Bytes of one face: three 16-bit indices.
constexpr uint32_t kBufFaceBytes = 6;
// Sources that share a source's data: a bound on the chain.
constexpr int32_t kBufMaxSourceDepth = 32;

uint32_t DataWord(const m3dOBJECT* object, int index) { return object->geom ? object->geom->words[index] : 0; }

// Copies size bytes into the chunk at offset; false when it cannot be
// locked.
bool CopyIntoChunk(vidDEFRAG_CHUNK* chunk, uint32_t offset, const void* data, uint32_t size)
{
    if (!data || size == 0)
        return true;
    if (uint64_t(offset) + size > chunk->GetSize())
        return false;
    void* bytes = chunk->Lock();
    if (!bytes)
        return false;
    std::memcpy(static_cast<uint8_t*>(bytes) + offset, data, size);
    chunk->Unlock();
    return true;
}

// The video chunk of the defragmenting pools that holds the address; null
// when none does.
vidDEFRAG_CHUNK* PoolChunkAt(const void* address)
{
    if (!address)
        return nullptr;
    apDEFRAG_CHUNK* chunk = apDEFRAG_REGISTRY::Get().FindChunk(reinterpret_cast<uintptr_t>(address), nullptr);
    return dynamic_cast<vidDEFRAG_CHUNK*>(chunk);
}

// The buffer a chunk lies in and the chunk's offset from the buffer's base.
vidBUFFER_RANGE ChunkRange(const vidDEFRAG_CHUNK* chunk)
{
    vidBUFFER_RANGE range;
    const apDEFRAG_BUF* buffer = chunk->GetBuf();
    if (!buffer)
        return range;
    range.buffer = dynamic_cast<vidBUFFER*>(const_cast<apDEFRAG_BUF*>(buffer));
    range.offset = uint32_t(chunk->GetPos() - buffer->GetBase());
    return range;
}

// Writes size bytes into the ring of kind; the ring's buffer and the
// offset, or a null buffer when it refuses them.
vidBUFFER_RANGE WriteIntoRing(int32_t kind, const void* data, uint32_t size)
{
    vidBUFFER_RANGE range;
    vidVBUF_MNG* manager = vidGetVbufManager();
    if (!manager || !data || size == 0)
        return range;
    const int32_t offset = manager->WriteRing(kind, data, size, 0);
    if (offset < 0)
        return range;
    range.buffer = manager->GetRingBuffer(kind);
    range.offset = uint32_t(offset);
    return range;
}

}   // namespace

// The chunks an object's upload needs: asked of the buffer manager at once
// (their objects in one block) with the bytes they are filled with. A
// chunk that was had and filled lands in its slot (with its element size,
// when it has one); one that was not leaves the slot empty.
struct vidBUF_UPLOAD {
    struct ITEM {
        vidDEFRAG_CHUNK** slot;
        uint8_t* sizeSlot;
        uint8_t elementSize;
    };
    // Made one by one as they are added (Add), never read past `count`: an
    // upload does not clear the room it does not use.
    union {
        vidCHUNK_REQUEST requests[vidMAX_UPLOAD_CHUNKS];
    };
    ITEM items[vidMAX_UPLOAD_CHUNKS];
    int32_t count = 0;

    vidBUF_UPLOAD() {}
    vidBUF_UPLOAD(const vidBUF_UPLOAD&) = delete;
    vidBUF_UPLOAD& operator=(const vidBUF_UPLOAD&) = delete;

    void Add(int32_t kind, uint8_t flags, const void* data, uint32_t bytes, vidDEFRAG_CHUNK*& slot, uint8_t* sizeSlot,
             uint8_t elementSize)
    {
        if (count == vidMAX_UPLOAD_CHUNKS)
            return;
        new (&requests[count]) vidCHUNK_REQUEST{kind, flags, bytes, data};
        items[count] = ITEM{&slot, sizeSlot, elementSize};
        ++count;
    }
    void Run()
    {
        vidVBUF_MNG* manager = vidGetVbufManager();
        if (!manager || count == 0)
            return;
        vidDEFRAG_CHUNK* chunks[vidMAX_UPLOAD_CHUNKS];
        manager->AllocTrackedChunks(requests, count, chunks);
        for (int32_t i = 0; i < count; ++i) {
            const ITEM& item = items[i];
            if (!chunks[i])
                continue;
            *item.slot = chunks[i];
            if (item.sizeSlot)
                *item.sizeSlot = item.elementSize;
        }
    }
};

int32_t vidREND_DRIVER::FaceBufferKind(const m3dOBJECT* object) const
{
    return m_changingGeometry && (object->stateFlags & vidRFLAG_CHANGING) ? vidBUF_DYN_INDEX : vidBUF_INDEX;
}

int32_t vidREND_DRIVER::StreamBufferKind(const m3dOBJECT* object, int32_t kind) const
{
    const bool changing = (object->stateFlags & vidRFLAG_CHANGING) != 0;
    return m_changingGeometry && kind != vidDATA_INST && (kind > vidDATA_INDICES || changing) ? vidBUF_DYN_VERTEX
                                                                                              : vidBUF_VERTEX;
}

uint8_t vidREND_DRIVER::ChunkPoolFlags(const m3dOBJECT* object) const
{
    return m_managedMarked && (DataWord(object, 1) & vidDATA_MANAGED) ? vidBUF_MANAGED : 0;
}

void vidREND_DRIVER::PrepareSource(m3dOBJECT* object, int32_t depth)
{
    m3dOBJECT* source = object->GetGeometrySource();
    if (!source || source == object || depth >= kBufMaxSourceDepth)
        return;
    uint64_t shared = kBufShareFaces;
    for (uint64_t bit : kBufStreamShareBits)
        shared |= bit;
    if (!(object->borrowFlags & shared))
        return;
    PrepareSource(source, depth + 1);
    PrepareOne(source);
}

void vidREND_DRIVER::PrepareObjectBuffers(m3dOBJECT* object)
{
    if (!object || !IsDeviceReady())
        return;
    PrepareSource(object, 0);
    PrepareOne(object);
}

void vidREND_DRIVER::PrepareOne(m3dOBJECT* object)
{
    if (object->faceCount <= 0 || (object->flags & vidOBJ_NO_BUFFERS))
        return;
    // The geometry's description is read right after the record: asked for
    // first, its lines come while the record's do.
    if (const m3dGEOM_DESC* desc = object->GetDesc()) {
        const char* bytes = reinterpret_cast<const char*>(desc);
        for (size_t at = 0; at < sizeof(m3dGEOM_DESC); at += 64)
            __builtin_prefetch(bytes + at);
    }
    vidORD* ord = vidORD::Ensure(object);
    if (!ord)
        return;
    // The record build follows the upload: what it reads arrives while the
    // upload copies.
    vidOrdPrefetchForBuild(*ord, *object);
    const bool faces = !(object->stateFlags & vidRFLAG_FACES);
    const bool streams = !(object->stateFlags & vidRFLAG_STREAMS);
    if (faces || streams) {
        vidRUNNING_DRIVER_LOCK lock;
        vidSTREAM_DATA data[vidSTREAM_DATA_SLOTS];
        vidGetStreamData(*object, data);
        vidBUF_UPLOAD upload;
        if (faces)
            PrepareFaces(object, *ord, data[vidSTREAM_DATA_FACES], upload);
        if (streams)
            PrepareStreams(object, *ord, data, upload);
        upload.Run();
        // A face chunk that could not be had is tried again next time; so
        // is every stream while one of them has no chunk.
        if (faces && ord->faceChunk)
            object->stateFlags |= vidRFLAG_FACES;
        bool complete = streams;
        for (int32_t k = 0; complete && k < vidORD_STREAMS; ++k)
            complete = !data[k].data || ord->streamChunks[k];
        if (complete)
            object->stateFlags |= vidRFLAG_STREAMS;
    }
    const m3dGEOM_DESC* desc = object->GetDesc();
    for (int32_t k = 0; k < vidORD_STREAMS; ++k)
        ord->streamParams[k] = desc ? desc->texRange[k] : 0;
}

void vidREND_DRIVER::PrepareFaces(m3dOBJECT* object, vidORD& ord, const vidSTREAM_DATA& faces, vidBUF_UPLOAD& upload)
{
    const uint32_t words = DataWord(object, 0);
    const uint32_t bytes = uint32_t(faces.count) * kBufFaceBytes;
    m3dOBJECT* source = object->GetGeometrySource();
    const bool sharesSource = source && source != object && (object->borrowFlags & kBufShareFaces);

    // An object sharing its source's faces draws them from its first face
    // on, whether they are in a chunk or in system memory.
    const vidORD* sourceOrd = sharesSource ? vidORD::Of(source) : nullptr;
    const uint32_t sharedOffset =
        sharesSource ? (sourceOrd ? sourceOrd->faceByteOffset : 0) + uint32_t(object->geom->faceOffset) * kBufFaceBytes
                     : 0;
    if (words & (vidDATA_SYS_ALL | vidDATA_SYS_FACES)) {
        ord.faceChunk = vidOrdSystemMemory();
        ord.faceByteOffset = sharedOffset;
    } else if (!ord.faceChunk) {
        if (sharesSource) {
            // The source's chunk, no copy of its own.
            if (sourceOrd && sourceOrd->faceChunk) {
                ord.faceChunk = sourceOrd->faceChunk;
                ord.faceByteOffset = sharedOffset;
            }
        } else if (object->stateFlags & vidRFLAG_IN_POOLS) {
            if (vidDEFRAG_CHUNK* chunk = PoolChunkAt(faces.data)) {
                ord.faceChunk = chunk;
                ord.faceByteOffset = uint32_t(reinterpret_cast<uintptr_t>(faces.data) - chunk->GetPos());
            }
        } else if (faces.data && bytes > 0) {
            ord.faceByteOffset = 0;
            upload.Add(FaceBufferKind(object), ChunkPoolFlags(object), faces.data, bytes, ord.faceChunk, nullptr, 0);
        }
    } else if ((object->stateFlags & vidRFLAG_REUPLOAD) && vidOrdIsChunk(ord.faceChunk) && !sharesSource &&
               !(object->stateFlags & vidRFLAG_IN_POOLS)) {
        // Only a chunk of the object's own: a shared one is its owner's to
        // refresh, a pool chunk is the data itself.
        CopyIntoChunk(ord.faceChunk, ord.faceByteOffset, faces.data, bytes);
    }
}

void vidREND_DRIVER::PrepareStreams(m3dOBJECT* object, vidORD& ord, const vidSTREAM_DATA* streams,
                                    vidBUF_UPLOAD& upload)
{
    const uint32_t words = DataWord(object, 0);
    m3dOBJECT* source = object->GetGeometrySource();
    const vidORD* sourceOrd = source && source != object ? vidORD::Of(source) : nullptr;
    for (int32_t k = 0; k < vidORD_STREAMS; ++k) {
        const vidSTREAM_DATA& stream = streams[k];
        if (!stream.data)
            continue;
        const uint32_t bytes = uint32_t(stream.count) * stream.elementSize;
        const bool sharesSource = sourceOrd && (object->borrowFlags & kBufStreamShareBits[k]);
        if ((words & vidDATA_SYS_ALL) || (words & kBufStreamSysBits[k])) {
            ord.streamChunks[k] = vidOrdSystemMemory();
            ord.elementSizes[k] = stream.elementSize;
        } else if (ord.streamChunks[k]) {
            if ((object->stateFlags & vidRFLAG_REUPLOAD) && vidOrdIsChunk(ord.streamChunks[k]) && !sharesSource &&
                !(object->stateFlags & vidRFLAG_IN_POOLS))
                CopyIntoChunk(ord.streamChunks[k], 0, stream.data, bytes);
        } else if (sharesSource) {
            ord.streamChunks[k] = sourceOrd->streamChunks[k];
            ord.elementSizes[k] = sourceOrd->elementSizes[k];
        } else if (object->stateFlags & vidRFLAG_IN_POOLS) {
            ord.streamChunks[k] = PoolChunkAt(stream.data);
            ord.elementSizes[k] = stream.elementSize;
        } else if (bytes > 0) {
            upload.Add(StreamBufferKind(object, k), ChunkPoolFlags(object), stream.data, bytes, ord.streamChunks[k],
                       &ord.elementSizes[k], stream.elementSize);
        }
    }
}

void vidREND_DRIVER::ReleaseObjectBuffers(m3dOBJECT* object)
{
    if (!object)
        return;
    if (object->vertexCount > 0 && object->faceCount > 0) {
        if (vidORD* ord = vidORD::Of(object)) {
            ord->faceChunk = nullptr;
            ord->faceByteOffset = 0;
            ord->ownership &= uint8_t(~vidORD_OWN_FACES);
            for (int32_t k = 0; k < vidORD_STREAMS; ++k) {
                ord->streamChunks[k] = nullptr;
                ord->elementSizes[k] = 255;
                ord->ownership &= uint8_t(~(1u << k));
            }
        }
    }
    object->stateFlags &= uint16_t(~(vidRFLAG_STREAMS | vidRFLAG_FACES));
}

vidBUFFER_RANGE vidREND_DRIVER::GetFaceRange(m3dOBJECT* object, int32_t part, const vidORD& ord) const
{
    vidBUFFER_RANGE range;
    const m3dGEOM_PARTS* parts = object ? object->GetParts() : nullptr;
    if (!parts || part < 0 || part >= parts->count || !parts->items[part])
        return range;
    const m3dGEOM_PART& p = *parts->items[part];
    if (vidOrdIsChunk(ord.faceChunk)) {
        range = ChunkRange(ord.faceChunk);
        range.offset += uint32_t(p.firstFace) * kBufFaceBytes + ord.faceByteOffset;
        return range;
    }
    if (ord.faceChunk != vidOrdSystemMemory())
        return range;
    // Faces in system memory: the part's faces into the index ring (an
    // object drawing a source's faces starts at its byte offset in them,
    // as in the chunk).
    vidODQ* query = GetStreamQuery(object, vidDATA_FACE_INDICES);
    const uint8_t* faces = query ? static_cast<const uint8_t*>(query->GetData()) : nullptr;
    const int64_t first = int64_t(ord.faceByteOffset / kBufFaceBytes) + p.firstFace;
    if (!faces || first + p.faceCount > query->count)
        return range;
    return WriteIntoRing(vidBUF_INDEX, faces + size_t(first) * kBufFaceBytes, uint32_t(p.faceCount) * kBufFaceBytes);
}

vidBUFFER_RANGE vidREND_DRIVER::GetStreamRange(int32_t kind, const vidORD& ord, m3dOBJECT* object) const
{
    if (kind < 0 || kind >= vidORD_STREAMS)
        return {};
    vidDEFRAG_CHUNK* chunk = ord.streamChunks[kind];
    if (vidOrdIsChunk(chunk))
        return ChunkRange(chunk);
    if (chunk != vidOrdSystemMemory())
        return {};
    vidODQ* query = GetStreamQuery(object, kind);
    if (!query)
        return {};
    return WriteIntoRing(vidBUF_VERTEX, query->GetData(), uint32_t(query->count) * query->elementSize);
}
