// The scene-object handlers: what the level loader makes of an object
// record whose class is not an entity class but an object type with a
// handler of its own (the flares register "flare"). The loader places the
// record's instance and hands it to the handler of that name.
//
// Names are up to gsSCENE_OBJ_NAME_MAX characters, compared as given.
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class objINSTANCE;

inline constexpr int gsSCENE_OBJ_NAME_MAX = 64;

class gsSCENE_OBJ_HANDLER {
public:
    virtual ~gsSCENE_OBJ_HANDLER() = default;
    // Makes what the placed instance stands for; false when it makes
    // nothing (the instance stays as placed).
    virtual bool Create(objINSTANCE* instance) = 0;
};

class gsSCENE_OBJ_HANDLERS {
public:
    // Adds the handler (not owned: it outlives the registry's use) under the
    // name; false, nothing added, for a null handler, an empty name, one
    // longer than gsSCENE_OBJ_NAME_MAX or one that is taken.
    bool Register(const char* name, gsSCENE_OBJ_HANDLER* handler);
    // Null for a name without a handler.
    gsSCENE_OBJ_HANDLER* Lookup(const char* name) const;
    // Forgets every handler (a test, the end of the program).
    void Clear() { m_entries.Clear(); }

private:
    struct ENTRY {
        dsSTRING name;
        gsSCENE_OBJ_HANDLER* handler = nullptr;
    };
    dsVECTOR<ENTRY> m_entries;
};

// The program's registry.
gsSCENE_OBJ_HANDLERS& gsGetSceneObjHandlers();
