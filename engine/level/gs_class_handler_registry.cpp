#include "engine/level/gs_class_handler_registry.h"

#include <cstring>

namespace {

using CLASS_HANDLER_ENTRY = gsCLASS_HANDLER_REGISTRY::ENTRY;
using CLASS_HANDLER_TABLE = gsCLASS_HANDLER_REGISTRY::TABLE;

CLASS_HANDLER_TABLE*& ClassHandlerTable()
{
    // Kept to the end of the program: handlers are looked up until then.
    static CLASS_HANDLER_TABLE* table = new CLASS_HANDLER_TABLE;
    return table;
}

// The entry whose name is exactly the `length` bytes at `name`.
const CLASS_HANDLER_ENTRY* FindClassHandlerEntry(const char* name, size_t length)
{
    if (!name || length == 0 || length >= size_t(gsCLASS_HANDLER_NAME_SIZE))
        return nullptr;
    for (const CLASS_HANDLER_ENTRY& entry : *ClassHandlerTable())
        if (std::memcmp(entry.name, name, length) == 0 && entry.name[length] == '\0')
            return &entry;
    return nullptr;
}

// The length of a zero-terminated name, reading at most one byte more than
// an entry holds (gsCLASS_HANDLER_NAME_SIZE for one too long).
size_t ClassHandlerNameLength(const char* name) { return name ? strnlen(name, size_t(gsCLASS_HANDLER_NAME_SIZE)) : 0; }

}   // namespace

bool gsCLASS_HANDLER_REGISTRY::Add(const char* name, gsCLASS_HANDLER* handler)
{
    const size_t length = ClassHandlerNameLength(name);
    if (!handler || length == 0 || length >= size_t(gsCLASS_HANDLER_NAME_SIZE) || FindClassHandlerEntry(name, length))
        return false;
    CLASS_HANDLER_ENTRY entry{};
    std::memcpy(entry.name, name, length);
    entry.handler = handler;
    ClassHandlerTable()->Push(entry);
    return true;
}

gsCLASS_HANDLER* gsCLASS_HANDLER_REGISTRY::Find(const char* name) { return Find(name, ClassHandlerNameLength(name)); }

gsCLASS_HANDLER* gsCLASS_HANDLER_REGISTRY::Find(const char* name, size_t length)
{
    // A zero inside the bytes ends the name short of `length`: no entry
    // holds such a name.
    if (!name || length >= size_t(gsCLASS_HANDLER_NAME_SIZE) || std::memchr(name, '\0', length))
        return nullptr;
    const CLASS_HANDLER_ENTRY* entry = FindClassHandlerEntry(name, length);
    return entry ? entry->handler : nullptr;
}

int32_t gsCLASS_HANDLER_REGISTRY::Count() { return ClassHandlerTable()->Count(); }

gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY::SCOPED_EMPTY() : m_previous(ClassHandlerTable())
{
    ClassHandlerTable() = new CLASS_HANDLER_TABLE;
}

gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY::~SCOPED_EMPTY()
{
    delete ClassHandlerTable();
    ClassHandlerTable() = m_previous;
}
