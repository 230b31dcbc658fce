#include "engine/ds/ds_types_string.h"

#include <cstdint>
#include <new>
#include <utility>

#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_value_stream.h"

namespace ds_data {

namespace {

const dsSTRING* Str(const void* value) { return std::launder(static_cast<const dsSTRING*>(value)); }

// Diagnostics have no sink yet: the text is formed, as the log will want
// it, and dropped.
void Diagnostic(const char* format, const char* name)
{
    dsSTRING text;
    text.Format(format, name);
}

}   // namespace

// --- the string type's methods ------------------------------------------------------

namespace {

// A method: runs on the string `self` with `count` arguments; stores its
// return value in *result, or leaves it untouched when it refuses.
using STRING_METHOD = void (*)(const dsSTRING& self, const dsDATA* arguments, int count, dsDATA* result);

struct METHOD_ENTRY {
    dsSTRID name;
    STRING_METHOD method;
};

// Entries ordered by the address of the name's interned text.
struct BY_NAME_ADDRESS {
    using KEY = uintptr_t;
    static KEY KeyOf(const METHOD_ENTRY& entry) { return reinterpret_cast<uintptr_t>(entry.name.GetStr()); }
    static int Compare(KEY a, KEY b) { return dsCompare3(a, b); }
};

uintptr_t KeyOf(dsSTRID name) { return reinterpret_cast<uintptr_t>(name.GetStr()); }

// Filled once by RegisterStringTypes, inside the built-in registration;
// read-only afterwards.
constinit dsSORTED_VECTOR<METHOD_ENTRY, BY_NAME_ADDRESS> g_methods;

// True when at least `needed` arguments are present; else the diagnostic
// the log expects is formed and the method must do nothing.
bool HasArguments(const dsDATA* arguments, int count, int needed)
{
    if (arguments && count >= needed)
        return true;
    dsSTRING text;
    text.Format("Not enough arguments, %d expected", needed);
    return false;
}

void MethodLength(const dsSTRING& self, const dsDATA*, int, dsDATA* result) { *result = dsMakeIntData(self.Length()); }

// (string text, int start, int ignoreCase): the first occurrence of text at
// or after start, -1 when none or start is outside the string.
void MethodFind(const dsSTRING& self, const dsDATA* arguments, int count, dsDATA* result)
{
    if (!HasArguments(arguments, count, 3))
        return;
    const dsSTRING text = arguments[0].AsString();
    const int start = arguments[1].AsInt();
    const bool ignoreCase = arguments[2].AsInt() != 0;
    *result = dsMakeIntData(self.FindSubstring(text.CStr(), start, ignoreCase));
}

// A name already present keeps its first method.
void AddMethod(const char* name, STRING_METHOD method)
{
    g_methods.Insert(METHOD_ENTRY{dsSTRID(name), method}, dsSORTED_KEEP);
}

const METHOD_ENTRY* FindMethod(dsSTRID name)
{
    dsEnsureBuiltinTypes();
    const int32_t i = g_methods.Find(KeyOf(name));
    return i >= 0 ? &g_methods[i] : nullptr;
}

}   // namespace

// --- the string type ----------------------------------------------------------------

constinit dsIMMORTAL<dsDATA_TYPE_IMPL<dsSTRING>> dsDATA_TYPE_IMPL<dsSTRING>::s_instance;

bool dsDATA_TYPE_IMPL<dsSTRING>::HasFunction(dsSTRID name) const
{
    return name == RefNewName() || FindMethod(name) != nullptr;
}

bool dsDATA_TYPE_IMPL<dsSTRING>::HasProperty(dsSTRID) const { return false; }

bool dsDATA_TYPE_IMPL<dsSTRING>::CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count,
                                              dsDATA* result) const
{
    if (name == RefNewName()) {
        if (result)
            result->AssignString(dsSTRING());
        return true;
    }
    const METHOD_ENTRY* entry = FindMethod(name);
    if (!entry) {
        Diagnostic("EH<dsDATA>: func '%s' not found", name.GetStr());
        return false;
    }
    if (value && result)
        entry->method(*Str(value), arguments, count, result);
    return true;
}

bool dsDATA_TYPE_IMPL<dsSTRING>::GetProperty(dsSTRID name, const void*, dsDATA*) const
{
    Diagnostic("EH<dsDATA>: property '%s' not found", name.GetStr());
    return false;
}

bool dsDATA_TYPE_IMPL<dsSTRING>::SetProperty(dsSTRID name, void*, const dsDATA*) const
{
    Diagnostic("EH<dsDATA>: property '%s' not found", name.GetStr());
    return false;
}

void dsDATA_TYPE_IMPL<dsSTRING>::ToText(dsSTRING& out, const void* value) const { out = *Str(value); }

bool dsDATA_TYPE_IMPL<dsSTRING>::Write(const void* value, dsBYTE_STREAM* file) const
{
    const dsSTRING& text = *Str(value);
    return WriteStringRecord(file, text.CStr(), text.Length());
}

bool dsDATA_TYPE_IMPL<dsSTRING>::Read(dsBYTE_STREAM* file, void* value) const
{
    dsSTRING text;
    if (!ReadStringRecord(file, text))
        return false;
    *Word(value) = std::move(text);
    return true;
}

// --- the wide-string type -----------------------------------------------------------

constinit dsIMMORTAL<dsDATA_TYPE_IMPL<dsWSTRING>> dsDATA_TYPE_IMPL<dsWSTRING>::s_instance;

void dsDATA_TYPE_IMPL<dsWSTRING>::ToText(dsSTRING& out, const void*) const { out = "undef"; }

// --- the string-id type -------------------------------------------------------------

constinit dsIMMORTAL<dsDATA_TYPE_IMPL<dsSTRID>> dsDATA_TYPE_IMPL<dsSTRID>::s_instance;

void dsDATA_TYPE_IMPL<dsSTRID>::ToText(dsSTRING& out, const void*) const { out = "undef"; }

void RegisterStringTypes()
{
    // The method table is complete before the string type is reachable
    // through the type table.
    AddMethod("Length", &MethodLength);
    AddMethod("Find", &MethodFind);
    RegisterTypeIndexRaw(&dsGetStringType());
    RegisterTypeIndexRaw(&dsGetWStringType());
    RegisterTypeIndexRaw(&dsGetStrIdType());
}

}   // namespace ds_data
