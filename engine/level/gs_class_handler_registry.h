// The class handler registry: a process-wide table of {class name,
// handler} through which systems claim the scene objects of a class name.
// The flare manager registers "flare" and the navigation-aid manager
// "navaid" when they start. The level loader asks the table for the class
// of each object record it loads; with a handler it places the record's
// scene instance and hands it over, and removes the instance from the
// scene again when the handler does not keep it. The entity farm leaves a
// class with a handler alone.
//
// Names are compared byte for byte, case-sensitively, and hold at most
// gsCLASS_HANDLER_NAME_SIZE - 1 characters (the table's entries are fixed
// arrays). Names come from level files, so a lookup reads no further than
// that many bytes of the name it is given. Entries are searched linearly in
// the order they were added; the first handler added under a name is the
// one found. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_vector.h"

class objINSTANCE;

inline constexpr int gsCLASS_HANDLER_NAME_SIZE = 64;

// A system that manages the scene objects of a class.
class gsCLASS_HANDLER {
public:
    virtual ~gsCLASS_HANDLER() = default;
    // Takes the newly placed scene instance of a loaded object; true when
    // the handler keeps it, false when the loader is to remove it again
    // (the handler then holds nothing of it).
    virtual bool TakeInstance(objINSTANCE* instance) = 0;
};

class gsCLASS_HANDLER_REGISTRY {
public:
    // One entry of the table.
    struct ENTRY {
        char name[gsCLASS_HANDLER_NAME_SIZE];   // zero-terminated
        gsCLASS_HANDLER* handler;               // not owned
    };
    using TABLE = dsVECTOR<ENTRY>;

    // Adds the handler (not owned: it outlives its use by the table) under
    // the name. False, nothing changed, for a null or empty name, a name of
    // gsCLASS_HANDLER_NAME_SIZE characters or more, a null handler, or a
    // name already in the table.
    static bool Add(const char* name, gsCLASS_HANDLER* handler);
    // The handler of the name; null for a null, empty, over-long or unknown
    // name and on the empty table.
    static gsCLASS_HANDLER* Find(const char* name);
    // The same for a name of `length` bytes that need not end in a zero
    // (bytes read from a file): a zero among them matches nothing.
    static gsCLASS_HANDLER* Find(const char* name, size_t length);
    // The number of entries.
    static int32_t Count();

    // Gives the program an empty table for its lifetime and puts the
    // previous one back afterwards (tests, fuzz targets).
    class SCOPED_EMPTY {
    public:
        SCOPED_EMPTY();
        ~SCOPED_EMPTY();
        SCOPED_EMPTY(const SCOPED_EMPTY&) = delete;
        SCOPED_EMPTY& operator=(const SCOPED_EMPTY&) = delete;

    private:
        TABLE* m_previous;
    };
};
