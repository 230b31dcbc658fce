// Managed objects and synchronous actor messages.
//
// Every live object of a running game that needs per-frame work or message
// delivery is an iaOBJECT owned by the actor manager (ia_manager.h). A
// message is an integer id with two word arguments: data (a value, or a
// pointer to a message-data record) and sender (usually an object, or null).
// iaSendMessage delivers one message at once on the calling thread through
// the object's pre-handler, default handler and post-handler.
//
// A message-data record starts with a 4-byte header: byte 0 is 0x40, byte 1
// unused, bytes 2-3 the record's total size in bytes (header included).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/os/ds_class_mask.h"

// Bits of the flag word. Derived classes keep bits of their own in the same
// word (the actor object's sound block is 0x4000).
enum : uint32_t {
    iaFLAG_STARTED = 0x1,               // iaMSG_INIT delivered; refused from then on
    iaFLAG_TERMINATING = 0x2,           // iaMSG_TERM delivered
    iaFLAG_TERM_QUEUED = 0x8,           // only iaMSG_TERM and iaMSG_REMOVING are delivered from then on
    iaFLAG_DEAD = 0x10,                 // removed; destroyed by the next Purge
    iaFLAG_BUCKETED = 0x20,             // in a bucket of the manager
    iaFLAG_REPRIORITISE = 0x40,         // listed for the next Flush's rebucketing
    iaFLAG_LISTENER = 0x80,             // in the listener map
    iaFLAG_HANDLE_REGISTERED = 0x100,   // in the handle map
    iaFLAG_NO_UPDATE = 0x400,           // the update pass skips the object
    iaFLAG_HAS_INSTANCE = 0x1000        // its 3D instance goes to render preparation after its update
};

// Message ids the manager defines or sends.
enum : int32_t {
    iaMSG_INIT = 1,
    iaMSG_TERM = 2,
    iaMSG_STARTED = 3,       // to listeners: sender is the started object
    iaMSG_REMOVING = 4,      // to listeners: data is the removed object
    iaMSG_MODE_CHANGE = 5,   // broadcast; data: iaMODE_CHANGE_DATA
    iaMSG_UPDATE = 1000,
    iaMSG_PLAY_STARTED = 1007,
    iaMSG_PLAY_ENDED = 1008,
    iaMSG_PLAY_ACTIVE = 1009,
    iaMSG_PLAY_STOPPED = 1011,
    iaMSG_LEVEL_STARTED = 1012,
    iaMSG_LEVEL_ENDED = 1013,
    iaMSG_LEVEL_AFTER_START = 1014,
    iaMSG_LEVEL_LOADING = 1015,
    iaMSG_LEVEL_AFTER_START2 = 1016,
    iaMSG_DELAYED_TERM = 1017   // an actor's delayed network-wide termination
};

// Replies of a default handler (iaOBJECT::DefaultMessage).
enum iaREPLY : int {
    iaREPLY_DONE = 0,       // handled; the post-handler does not run
    iaREPLY_CONTINUE = 1,   // go on to the post-handler
    iaREPLY_REFUSED = 2     // refused (iaMSG_INIT: the start is refused)
};

// Results of iaSendMessage.
enum iaSEND_RESULT : int {
    iaSEND_DELIVERED = 0,
    iaSEND_REFUSED = 1,             // dead target, repeated start, or termination queued
    iaSEND_REFUSED_BY_HANDLER = 2   // the default handler replied iaREPLY_REFUSED
};

// The header of a message-data record.
struct iaMSG_DATA_HEADER {
    uint8_t tag;   // 0x40
    uint8_t reserved;
    uint16_t size;   // bytes, header included
};
constexpr uint8_t iaMSG_DATA_TAG = 0x40;

// The record of iaMSG_MODE_CHANGE.
struct iaMODE_CHANGE_DATA {
    iaMSG_DATA_HEADER header;   // {0x40, 0, 12}
    uint32_t previousMode;
    uint32_t newMode;
};

// Null, or a record whose first byte is 0x40 and whose size is positive.
bool iaValidMessageData(const void* data);

// The sort key of a priority and sub-priority: priority x 10 + sub-priority,
// held below INT_MAX (the key of newly started objects) and above INT_MIN so
// that extreme priorities cannot overflow.
int32_t iaSortKey(int32_t priority, int32_t subPriority);

class iaOBJECT {
public:
    explicit iaOBJECT(int32_t priority = 0);
    iaOBJECT(const iaOBJECT&) = delete;
    iaOBJECT& operator=(const iaOBJECT&) = delete;

    // All zero for the base object.
    virtual void GetClassMask(dsCLASS_MASK& out) const;
    virtual ~iaOBJECT() = default;
    // iaMSG_MODE_CHANGE: ChangeSuspendMask from the record, iaREPLY_DONE;
    // any other id: iaREPLY_CONTINUE (on to the post-handler).
    // iaREPLY_REFUSED refuses the message (iaMSG_INIT: refuses the start).
    virtual int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender);
    // Non-zero when the message is handled and nothing more runs (base: 0).
    virtual int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender);
    virtual void PostMessage(int32_t id, intptr_t data, iaOBJECT* sender);
    // 0-9 orders objects within one update priority.
    virtual int GetSubPriority() const { return 0; }
    // Mode bits that may suspend the object (base: 0x1).
    virtual uint32_t GetSuspendableMask() const { return 0x1; }
    // Adds the allowed bits that appear between the two masks, removes the
    // bits that disappear, keeps the rest; calls OnSuspendChanged when the
    // suspend mask turns non-zero or zero.
    virtual void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode);
    virtual void OnSuspendChanged(bool suspended) { (void)suspended; }
    virtual void OnTermQueued(iaOBJECT* sender) { (void)sender; }
    virtual void OnRemove(iaOBJECT* remover) { (void)remover; }
    // iaMSG_UPDATE from the manager's update pass, with the result of
    // iaSendMessage(this, iaMSG_UPDATE, 0, nullptr). A class may override it
    // to run its update in one call, provided the effect stays that of its
    // three handlers (which it then makes final).
    //
    // True tells the pass that the object is idle: its updates would change
    // nothing until something calls its WakeUpdate, so the pass leaves it
    // out until then. A class answers true only when every change that gives
    // its update work again calls WakeUpdate. The base answers false.
    virtual bool DeliverUpdate();

    // Changes the update priority: at once when the object is not bucketed,
    // else at the manager's next Flush.
    void SetUpdatePriority(int32_t priority);
    // Holds the object still through bit 0x1 of its own suspend mask.
    void Suspend();
    void Resume();
    // The object's update has work again: an idle object (see DeliverUpdate)
    // is updated from the next place the pass reaches it, the current pass
    // included. Cheap; does nothing for an object the pass calls anyway.
    void WakeUpdate();

    uint32_t GetFlags() const { return m_flags; }
    // Setting the has-instance bit wakes an idle object: the pass hands
    // its instance over again every frame.
    void SetFlags(uint32_t bits)
    {
        m_flags |= bits;
        if (bits & iaFLAG_HAS_INSTANCE)
            WakeUpdate();
    }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
    uint32_t GetSuspendMask() const { return m_suspendMask; }
    int32_t GetHandle() const { return m_handle; }
    int32_t GetUpdatePriority() const { return m_priority; }
    int32_t GetSortKey() const { return m_sortKey; }
    int32_t GetUpdateFootprint() const { return m_updateFootprint; }

protected:
    // How many bytes from the start of the object its update reads: the
    // update pass asks the cache for them a few objects ahead. 0 (the
    // default): the first cache line only.
    void SetUpdateFootprint(int32_t bytes) { m_updateFootprint = bytes; }

private:
    friend class iaMANAGER;
    iaOBJECT* m_prev = nullptr;   // bucket links
    iaOBJECT* m_next = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_suspendMask = 0;
    int32_t m_handle = -1;
    int32_t m_priority;
    int32_t m_sortKey;
    int32_t m_updateFootprint = 0;
    // Its index in the manager's update order, or -1 before it is listed.
    int32_t m_orderSlot = -1;
};

// Delivery (iaSEND_RESULT). Refused (iaSEND_REFUSED) when the id is
// iaMSG_INIT and the object is started, when it is dead, or when its
// termination is queued and the id is neither iaMSG_TERM nor
// iaMSG_REMOVING; a null object is refused too. iaSEND_REFUSED_BY_HANDLER
// when the default handler replies iaREPLY_REFUSED.
int iaSendMessage(iaOBJECT* target, int32_t id, intptr_t data, iaOBJECT* sender);
// As iaSendMessage, and also refuses a target with the terminating bit.
int iaSendMessageIfLive(iaOBJECT* target, int32_t id, intptr_t data, iaOBJECT* sender);
