/*
 * Gives the draw-item builder its lookups: vertex formats, draw-queue entries, the texture-set
 * service and the camera count. The service and the count are single atomics, while the queue
 * entries sit in a map behind a mutex and are made on first request.
 */
#include "engine/video/vid_draw_desc.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "engine/video/vid_fvf_descr.h"

namespace {

std::atomic<vidTEXTURE_SET_SERVICE> gTextureSetService{nullptr};
std::atomic<int32_t> gCameraCount{0};

// Entries live as long as the process, so their addresses stay fixed.
struct DRAW_QUEUE_TABLE {
    std::mutex lock;
    std::map<uint32_t, std::unique_ptr<vidDRAW_QUEUE_ENTRY>> entries;
};

DRAW_QUEUE_TABLE& DrawQueues()
{
    static DRAW_QUEUE_TABLE table;
    return table;
}

}   // namespace

const vidFVF_DESCR* vidGetVertexDecl(int32_t index)
{
    const vidFVF_TABLE* table = vidGetFormatTable();
    // A negative index is refused before the cast, which would turn it into a huge unsigned one.
    return table && index >= 0 ? table->Get(uint32_t(index)) : nullptr;
}

const vidDRAW_QUEUE_ENTRY* vidFindDrawQueueEntry(uint8_t kind, uint16_t variant)
{
    DRAW_QUEUE_TABLE& table = DrawQueues();
    // The variant fills the low 16 bits, so pairs cannot collide: kind 2, variant 5 gives 0x20005.
    const uint32_t key = uint32_t(kind) << 16 | variant;
    std::lock_guard<std::mutex> hold(table.lock);
    // A new key yields an empty pointer, filled under the same lock, so threads asking for one
    // pair share one entry.
    std::unique_ptr<vidDRAW_QUEUE_ENTRY>& slot = table.entries[key];
    if (!slot) {
        slot = std::make_unique<vidDRAW_QUEUE_ENTRY>();
        slot->kind = kind;
        slot->variant = variant;
    }
    return slot.get();
}

void vidSetTextureSetService(vidTEXTURE_SET_SERVICE service) { gTextureSetService.store(service); }

void vidApplyTextureSet(uint16_t textureSet, int32_t words[3])
{
    if (words[0] != -2 || words[1] != -2)
        return;
    // Loaded once, so the pointer tested is the one called.
    if (vidTEXTURE_SET_SERVICE service = gTextureSetService.load())
        service(textureSet, words);
}

void vidSetCameraCount(int32_t count) { gCameraCount.store(count); }
int32_t vidGetCameraCount() { return gCameraCount.load(); }
