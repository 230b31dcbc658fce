// Maps from an actor message id to the managed objects listening for it.
//
// acBUCKET_MAP keeps its entries sorted by message id; each entry holds the
// listeners in the order they were added. The actor manager's
// message-subscription map is one global instance (acGetMessageMap): the
// shell sends the tool-window message 1043 and the restore message 1037 to
// its listeners.
//
// The least the shell needs: adding, removing and looking up listeners. The
// actor subsystem builds the rest in place.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ds/ds_vector.h"

class iaOBJECT;

class acBUCKET_MAP {
public:
    // Adds the object as a listener of the message id; adding it twice
    // changes nothing. False for a null object.
    bool Add(int32_t messageId, iaOBJECT* object);
    // Removes the object from the listeners of the id; false when it was not
    // one of them. An id left without listeners loses its entry.
    bool Remove(int32_t messageId, iaOBJECT* object);
    // The listeners of the id, or null when there are none. The list stays
    // valid until the next Add or Remove on this map.
    const dsVECTOR<iaOBJECT*>* Find(int32_t messageId) const;
    // Drops every entry.
    void Clear();

private:
    struct ENTRY {
        int32_t messageId;
        dsVECTOR<iaOBJECT*> objects;
    };
    // The index of the entry for the id, or of the place it would take.
    int32_t LowerBound(int32_t messageId) const;

    dsVECTOR<ENTRY> m_entries;
};

// The actor manager's message-subscription map.
acBUCKET_MAP& acGetMessageMap();
