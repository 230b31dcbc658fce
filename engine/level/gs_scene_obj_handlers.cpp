/*
 * Keeps handlers in one vector that Lookup scans by exact name; Register runs the same scan before
 * it adds, so a name has at most one entry.
 */
#include "engine/level/gs_scene_obj_handlers.h"

#include <cstring>

bool gsSCENE_OBJ_HANDLERS::Register(const char* name, gsSCENE_OBJ_HANDLER* handler)
{
    // The null test on the name must come before strlen, which cannot take null.
    if (!handler || !name || !*name || std::strlen(name) > size_t(gsSCENE_OBJ_NAME_MAX) || Lookup(name))
        return false;
    m_entries.Push(ENTRY{dsSTRING(name), handler});
    return true;
}

gsSCENE_OBJ_HANDLER* gsSCENE_OBJ_HANDLERS::Lookup(const char* name) const
{
    if (!name)
        return nullptr;
    for (const ENTRY& entry : m_entries)
        if (entry.name == name)
            return entry.handler;
    return nullptr;
}

gsSCENE_OBJ_HANDLERS& gsGetSceneObjHandlers()
{
    // Kept to the end of the program: handlers are looked up until then.
    static gsSCENE_OBJ_HANDLERS* registry = new gsSCENE_OBJ_HANDLERS;
    return *registry;
}
