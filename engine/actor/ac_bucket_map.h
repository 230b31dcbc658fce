// The listener map: from an actor message id to the managed objects that
// listen for it.
//
// A sorted array of entries {message id, object count, first node, last
// node}; each entry's listeners form a doubly linked list of nodes {object,
// next, previous} in the order they were added (a new listener goes to the
// tail). An id whose list empties loses its entry. The actor manager owns the
// one map of the process (iaMANAGER::Get().GetListenerMap()); it tells
// listeners of ids 3 and 4 about starts and removals, and the shell sends
// its tool-window and restore messages through it.
//
// Notify may run handlers that add and remove listeners (of any id) and
// notify again. The listeners of the moment receive the message once each,
// in list order, unless they were removed before their turn; listeners added
// while it runs wait for the next notification. To keep the walk safe, a
// node removed while any Notify runs is only marked and is freed when the
// outermost Notify returns.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class iaOBJECT;

class acBUCKET_MAP {
public:
    acBUCKET_MAP() = default;
    // Frees the nodes; never touches the listed objects.
    virtual ~acBUCKET_MAP();
    acBUCKET_MAP(const acBUCKET_MAP&) = delete;
    acBUCKET_MAP& operator=(const acBUCKET_MAP&) = delete;

    // Appends the object to the listeners of the id and sets its listener
    // bit; an object already listed under the id stays where it is. False
    // for a null object.
    bool Add(int32_t messageId, iaOBJECT* object);
    // Takes the object out of the listeners of the id; false when it was not
    // one of them.
    bool Remove(int32_t messageId, iaOBJECT* object);
    // Takes the object out of every id and clears its listener bit.
    void RemoveFromAll(iaOBJECT* object);
    // Sends the message with iaSendMessage to every listener of the id in
    // list order, skipping `except`, listeners with the terminating bit and,
    // unless the id is 2 or 4, listeners with the termination-queued bit.
    void Notify(int32_t messageId, intptr_t data, iaOBJECT* sender, const iaOBJECT* except = nullptr);
    // Drops every listener without touching the objects (their listener bits
    // stay): the objects may already be gone.
    void Clear();

    // Inspection.
    int32_t GetIdCount() const { return m_entries.Count(); }
    // Listeners of the id (0 when it has none).
    int32_t GetListenerCount(int32_t messageId) const;
    bool IsListening(int32_t messageId, const iaOBJECT* object) const;
    // The index-th listener of the id in list order, or null.
    iaOBJECT* GetListener(int32_t messageId, int32_t index) const;

private:
    struct NODE {
        iaOBJECT* object;   // null once removed during a Notify
        NODE* next;
        NODE* previous;
    };
    struct ENTRY {
        int32_t messageId;
        int32_t count;   // live listeners
        NODE* first;
        NODE* last;
    };

    // The index of the entry for the id, or of the place it would take.
    int32_t LowerBound(int32_t messageId) const;
    // The entry's index, or -1.
    int32_t FindEntry(int32_t messageId) const;
    // The live node of the object in the entry, or null.
    static NODE* FindNode(const ENTRY& entry, const iaOBJECT* object);
    // Takes the node out of the entry at `at`: frees it at once outside
    // Notify, else marks it for the sweep. Drops an emptied entry outside
    // Notify. The caller must not use `at` afterwards.
    void RemoveNode(int32_t at, NODE* node);
    // Frees the marked nodes and drops entries without nodes.
    void Sweep();
    static void FreeList(NODE* node);

    dsVECTOR<ENTRY> m_entries;
    int32_t m_notifyDepth = 0;
    bool m_sweepPending = false;
};
