// The actor manager: starts managed objects, keeps them in buckets ordered
// by update priority, delivers queued and delayed messages, applies mode
// changes, tells listeners about starts and removals, and destroys removed
// objects at a fixed point at the start of the next frame.
//
// The frame drives it: "pre_process_frame" runs DeliverQueued, Purge and
// Flush; "process_frame" runs UpdateAll (iaMSG_UPDATE in update order);
// "post_process_frame" runs Flush and NextFrame, which advances the frame
// counter (gsFRAME's one counter). Buckets change only in Purge, Flush and
// RemoveAll, which the frame calls outside any walk; handlers may start,
// remove and re-prioritise objects and queue messages during a walk.
//
// Main thread only; no locks.
#pragma once

#include <cstdint>

#include "engine/actor/ac_bucket_map.h"
#include "engine/actor/ia_object.h"
#include "engine/ds/ds_vector.h"

// A place in the update order: {bucket index, object}; {-1, null} past the end.
struct iaPOSITION {
    int32_t bucket = -1;
    iaOBJECT* object = nullptr;
};

class iaMANAGER {
public:
    // The one manager of the process.
    static iaMANAGER& Get();

    iaMANAGER();
    ~iaMANAGER();
    iaMANAGER(const iaMANAGER&) = delete;
    iaMANAGER& operator=(const iaMANAGER&) = delete;

    // Sizes the message queues (512 entries) and the handle map; true.
    bool Init();
    // Removes every bucketed object (null remover), purges, clears the
    // handle map.
    void RemoveAll();

    // Delivers iaMSG_INIT (false when the default handler refuses it: the
    // object stays unbucketed and its owner deletes it), the play and level
    // messages a late start missed, buckets it at the end (sort key
    // INT_MAX), tells the listeners of iaMSG_STARTED and applies the current mode.
    bool StartObject(iaOBJECT* object, intptr_t data);
    // Tells the object and the listeners of iaMSG_REMOVING, delivers iaMSG_TERM when
    // not yet terminating, and marks it dead; it is destroyed by the next
    // Purge. May be called from the object's own handlers.
    void RemoveObject(iaOBJECT* object, iaOBJECT* remover);
    // Destroys the dead objects (only when a purge is pending).
    void Purge();
    // Rebuckets the objects whose priority changed, in the order of their
    // first Reprioritise since the last Flush (each at the head of its
    // bucket), then the newly started.
    void Flush();
    // Takes the object out of the re-prioritise list and both message queues.
    void Unqueue(iaOBJECT* object);

    // Puts a bucketed object whose priority changed into the re-prioritise
    // list; the next Flush rebuckets it (iaOBJECT::SetUpdatePriority).
    void Reprioritise(iaOBJECT* object);

    void First(iaPOSITION& position) const;
    void Next(iaPOSITION& position) const;

    // The update pass of "process_frame": nothing while the current mode
    // word has "freeze" (0x4); else walks First/Next and sends iaMSG_UPDATE
    // to every object whose suspend mask is zero and that has none of the
    // no-update, terminating, termination-queued and dead bits, then hands
    // each object with the has-instance bit to onInstance (when not null),
    // whether or not it was updated. Objects started during the pass are
    // updated in the same pass. The message goes through the object's
    // DeliverUpdate; the walk uses a dense list of the objects in update
    // order, rebuilt after the buckets change. An object whose DeliverUpdate
    // answered that it is idle (never one with the has-instance bit) is
    // left out, its memory untouched, until it is woken.
    void UpdateAll(void (*onInstance)(iaOBJECT*));
    // The object's update has work again (iaOBJECT::WakeUpdate): the pass
    // calls it from its next place in the order on.
    void Wake(iaOBJECT* object);
    // Every idle object has work again: for changes that reach many objects
    // at once, such as a class's rule program being replaced.
    void WakeAll();

    // Sends the message to every bucketed object in update order, skipping
    // suspended objects (unless the id is 5) and terminating ones.
    void Broadcast(int32_t id, intptr_t data);

    // Listeners (acBUCKET_MAP): id 0 or negative in RemoveListener removes
    // the object from every id.
    void AddListener(int32_t id, iaOBJECT* object);
    void RemoveListener(iaOBJECT* object, int32_t id);
    void NotifyListeners(int32_t id, intptr_t data, iaOBJECT* sender);
    acBUCKET_MAP& GetListenerMap() { return m_listeners; }

    // Handles.
    void SetHandle(iaOBJECT* object, int32_t handle);
    void RegisterHandle(iaOBJECT* object);
    void ReleaseHandle(iaOBJECT* object);
    iaOBJECT* FindByHandle(int32_t handle) const;
    // Gives an object whose handle is -1 the next value of the handle
    // counter (starting at 1) and registers it.
    void AssignHandle(iaOBJECT* object);

    // --- queued and delayed messages -----------------------------------------

    // Queues a message without data for the next frame. Ignored for a null
    // target or one terminating or whose termination is queued; iaMSG_TERM sets
    // the target's termination-queued bit and calls its OnTermQueued.
    void QueueMessage(iaOBJECT* target, int32_t id, iaOBJECT* sender);
    // Queues a copy of the data record (null: none) for the next frame.
    // Ignored for a null target or one whose termination is queued.
    void QueueMessageData(iaOBJECT* target, int32_t id, const void* data, iaOBJECT* sender);
    // Queues the message (with a copy of the record, or none) to arrive
    // after `delay` seconds of game time during which the target was not
    // suspended.
    void QueueDelayedMessage(iaOBJECT* target, int32_t id, const void* data, float delay, iaOBJECT* sender);
    // Counts the delays down by the frame time and delivers what is due,
    // then this frame's queued messages.
    void DeliverQueued();
    // Swaps the next-frame arrays (the incoming one sorted by the targets'
    // sort keys) and advances the frame counter.
    void NextFrame();
    // Drops every pending message of both queues.
    void ClearQueues();
    // Whether a next-frame message `id` to `target` waits: queued and not
    // yet delivered nor dropped (delayed messages are not looked at).
    bool HasQueuedMessage(const iaOBJECT* target, int32_t id) const;

    // Inspection (tests).
    int32_t GetBucketCount() const;
    // Bucketed objects, dead ones included.
    int32_t GetObjectCount() const;
    // Entries with a target waiting in either next-frame array.
    int32_t GetQueuedCount() const;
    int32_t GetDelayedCount() const;

    struct IMPL;   // ia_manager_internal.h

private:
    // Takes the object out of the list of bucket b; the bucket stays.
    void Unlink(int32_t b, iaOBJECT* object);
    // Moves the object from the bucket of its current key (dropping that
    // bucket when it empties) to the head of the bucket of newKey.
    void Rebucket(iaOBJECT* object, int32_t newKey);
    // Puts the object, in no bucket, at the head of the bucket of newKey.
    void LinkAtHead(iaOBJECT* object, int32_t newKey);
    // Lists the bucketed objects in update order for the update pass.
    void RebuildOrder();

    IMPL* m_impl;
    acBUCKET_MAP m_listeners;
};

// The free forms of queuing: with a copy of the data record (no flag is set
// whatever the id), and delayed without data.
void iaQueueMessage(iaOBJECT* target, int32_t id, const void* data, iaOBJECT* sender);
void iaQueueDelayedMessage(iaOBJECT* target, int32_t id, float delay, iaOBJECT* sender);
