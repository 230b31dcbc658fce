// The actor manager's state, shared by its two source files: ia_manager.cpp
// (buckets, sets, handles, start, removal, purge) and ia_queue.cpp (the
// next-frame and delayed message queues). Not for other modules.
#pragma once

#include <cstdint>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_vector.h"

// One bucket: the objects of one sort key, linked through their bucket links.
struct iaBUCKET {
    int32_t key;
    int32_t count;
    iaOBJECT* first;
    iaOBJECT* last;
};

// An object of the update order, how far its update reads
// (iaOBJECT::GetUpdateFootprint, taken when it is listed), and whether it
// is idle: its last update answered that the next ones would change nothing
// until it is woken (iaOBJECT::DeliverUpdate, iaOBJECT::WakeUpdate). The pass
// reads nothing of an idle object.
struct iaUPDATE_ENTRY {
    iaOBJECT* object;
    int32_t footprint;
    bool idle;
};

// A message waiting for the next frame.
struct iaQUEUED_MESSAGE {
    iaOBJECT* target;   // null when cleared
    iaOBJECT* sender;   // null when cleared
    int32_t id;
    uint32_t dataSize;   // 0 without data
    void* data;          // owned copy of the record, or null
};

// A message waiting for game time to pass.
struct iaDELAYED_MESSAGE {
    iaDELAYED_MESSAGE* previous;
    iaDELAYED_MESSAGE* next;
    iaOBJECT* target;
    iaOBJECT* sender;
    int32_t id;
    uint32_t dataSize;
    void* data;
    float remaining;   // seconds of unsuspended game time still to wait
    bool due;          // fell due in the current delivery
};

struct iaMANAGER::IMPL {
    enum : uint32_t { PURGE_PENDING = 0x1 };
    static constexpr int32_t QUEUE_RESERVE = 512;
    static constexpr int32_t HANDLE_BUCKETS = 300;

    uint32_t flags = 0;
    dsVECTOR<iaBUCKET> buckets;   // ascending key
    // The bucketed objects in update order, for the update pass to walk
    // without chasing bucket links. StartObject appends to it (a new object
    // is always last); anything else that changes the buckets marks it
    // stale and the next pass rebuilds it. Each listed object keeps its
    // index (iaOBJECT::m_orderSlot). A stale order keeps its entries until
    // the rebuild, which carries each object's idle state over: a wake
    // while it is stale is not lost.
    dsVECTOR<iaUPDATE_ENTRY> order;
    dsVECTOR<iaUPDATE_ENTRY> previousOrder;   // the rebuild's scratch
    bool orderValid = true;
    // The objects whose priority changed since the last Flush, each once,
    // in the order Reprioritise was called (null where Unqueue took one
    // out): Flush rebuckets them in that order, so the update order never
    // depends on where the objects were allocated. A listed object has
    // iaFLAG_REPRIORITISE.
    dsVECTOR<iaOBJECT*> reprioritiseOrder;
    dsSORTED_PTR_VECTOR<iaOBJECT*> pendingRemoval;
    dsHASH_MAP<int32_t, iaOBJECT*> handles;
    int32_t nextHandle = 1;

    // Next-frame queue: `current` is delivered this frame from readIndex on,
    // `incoming` takes what is queued now.
    dsVECTOR<iaQUEUED_MESSAGE> current;
    dsVECTOR<iaQUEUED_MESSAGE> incoming;
    int32_t readIndex = 0;

    // Delayed queue, in queuing order.
    iaDELAYED_MESSAGE* delayedHead = nullptr;
    iaDELAYED_MESSAGE* delayedTail = nullptr;
    int32_t delayedCount = 0;
    int32_t dueCount = 0;
    iaDELAYED_MESSAGE* cursor = nullptr;

    // Clears the object as target and sender from both queues (ia_queue.cpp).
    void UnqueueMessages(iaOBJECT* object);
    // Frees every queued entry and delayed node (ia_queue.cpp).
    void FreeQueues();
};
