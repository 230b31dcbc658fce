// Shared handles and their value types.
//
// Script-visible engine objects (parameter lists, vectors of values, raw
// byte buffers, bit sets, callable references, configurations, 3D vectors)
// travel through the value system as shared handles. ds_data::REF_TYPE<T>
// is one pointer to a shared block {object, count, mode}; any number of
// handles (and so of dsDATA values) share one block. The mode says who owns
// the object:
//   dsREF_OWNED      the object is destroyed with the last handle;
//   dsREF_BORROWED   someone else owns it; the handle never destroys it;
//   dsREF_READ_ONLY  borrowed, and scripts may neither call non-const
//                    methods nor write properties through the handle.
// Counts are plain integers: a block and its object belong to one thread at
// a time.
//
// ds_data::dsDATA_TYPE_IMPL<REF_TYPE<T>> is the value type of such handles;
// one template serves every handle type. An instance is declared by
// specialising ds_data::REF_TRAITS<T> with its type id, registration index
// and name. Scripts reach the object through two tables per T, filled once
// by the instance's registration: methods (ds_data_call::HandlerBase<T>
// handlers of ds_native.h, with IsConst and Call) and properties
// (REF_PROPERTY<T> handlers with Get and Set), both searched by the numeric
// value of the name's interned pointer. Neither table owns its handlers.
// (Elsewhere the block goes by dsSHARED_HOLDER, a REF_PROPERTY by property
// accessor, and the two tables by the property and method tables.)
// An instance whose traits define the five script members itself
// (HasFunction, HasProperty, CallFunction, GetProperty, SetProperty as
// static functions) uses those instead of the tables ("own dispatch").
//
// Refusals answer false and tell the log output (os/os_log_output.h) why:
// "EH<dsDATA>: property '%s' not found", "EH<dsDATA>: property '%s' write
// in RO object", "EH<dsDATA>: func '%s' not found", "EH<dsDATA>:
// non-const method '%s' call of RO object", each with the name's text.
//
// The value word of a handle value holds the handle; GetData answers the
// address of the handle. Handles are never written to files, are not
// thread-safe values and read as the text "undef".
#pragma once

#include <concepts>
#include <cstdint>
#include <new>
#include <utility>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ds/ds_word_type.h"
#include "engine/os/os_log_output.h"

// Type names of the handle types that have an operator row. Each carries a
// double-quote character at each end, as part of the name.
inline constexpr char dsREF_PARAM_LIST_TYPE_NAME[] = "\"refParamList\"";
inline constexpr char dsREF_VECTOR_TYPE_NAME[] = "\"refVector\"";
inline constexpr char dsREF_RAW_DATA_TYPE_NAME[] = "\"refRawData\"";
inline constexpr char dsM3DV_TYPE_NAME[] = "\"m3dV\"";

// Ownership modes of a shared block.
enum {
    dsREF_OWNED = 0,
    dsREF_BORROWED = 1,
    dsREF_READ_ONLY = 2,
};

// Registration index meaning "take the next free index at registration"
// (handle types that have no reserved index).
inline constexpr int dsTYPE_INDEX_ASSIGN = -1;

namespace ds_data {

template <class T>
struct REF_BLOCK {
    T* object;
    int32_t count;
    int32_t mode;
};

template <class T>
class REF_TYPE {
public:
    // An empty handle: no block.
    constexpr REF_TYPE() noexcept = default;
    REF_TYPE(const REF_TYPE& other) noexcept : block(other.block)
    {
        if (block)
            ++block->count;
    }
    REF_TYPE(REF_TYPE&& other) noexcept : block(other.block) { other.block = nullptr; }
    ~REF_TYPE() { Release(); }

    // Shares other's block; nothing when both already share one.
    REF_TYPE& operator=(const REF_TYPE& other) noexcept
    {
        if (block != other.block) {
            REF_BLOCK<T>* incoming = other.block;
            if (incoming)
                ++incoming->count;
            Release();
            block = incoming;
        }
        return *this;
    }
    REF_TYPE& operator=(REF_TYPE&& other) noexcept
    {
        if (this != &other) {
            Release();
            block = other.block;
            other.block = nullptr;
        }
        return *this;
    }

    // A new T built by its value-initialising constructor, owned, count 1.
    static REF_TYPE Create() { return Wrap(new T(), dsREF_OWNED); }

    // A new block for `object` with count 1. dsREF_BORROWED and
    // dsREF_READ_ONLY lend the object (the caller keeps it alive while
    // handles exist); dsREF_OWNED hands it over (it must come from new, and
    // is deleted through T's destructor, virtual when T has one). Any other
    // mode gives an empty handle.
    static REF_TYPE Wrap(T* object, int mode)
    {
        REF_TYPE handle;
        if (mode < dsREF_OWNED || mode > dsREF_READ_ONLY)
            return handle;
        handle.block = new REF_BLOCK<T>{object, 1, mode};
        return handle;
    }

    // Drops this handle's count: at zero the block is freed, and an owned
    // object is destroyed first. The handle becomes empty.
    void Release() noexcept
    {
        REF_BLOCK<T>* old = block;
        block = nullptr;
        if (!old || --old->count > 0)
            return;
        if (old->mode == dsREF_OWNED)
            delete old->object;
        delete old;
    }

    bool IsEmpty() const noexcept { return block == nullptr; }
    // The object; null for an empty handle or a block without one.
    T* Get() const noexcept { return block ? block->object : nullptr; }
    T* operator->() const noexcept { return block->object; }
    T& operator*() const noexcept { return *block->object; }

    bool IsReadOnly() const noexcept { return block && block->mode == dsREF_READ_ONLY; }
    // The block's mode, -1 when empty.
    int GetMode() const noexcept { return block ? block->mode : -1; }
    // Handles sharing the block, 0 when empty.
    int GetRefCount() const noexcept { return block ? block->count : 0; }
    bool SharesWith(const REF_TYPE& other) const noexcept { return block == other.block; }

private:
    REF_BLOCK<T>* block = nullptr;
};

// --- script members of handle types ------------------------------------------

// A script property of T.
template <class T>
class REF_PROPERTY {
public:
    virtual void Get(const T* object, dsDATA* result) const = 0;
    virtual bool Set(T* object, const dsDATA* value) const = 0;

protected:
    ~REF_PROPERTY() = default;
};

// Name -> handler, sorted by the numeric value of the name's interned
// pointer. The table does not own its handlers and never deletes them: they
// must live as long as the program (static objects, such as a static
// ds_data_call::Handler bound to a member function). Adding a name already
// present keeps the first handler.
template <class H>
class REF_MEMBER_TABLE {
public:
    struct ENTRY {
        dsSTRID name;
        const H* handler;
    };

    void Add(dsSTRID name, const H* handler)
    {
        int low = 0;
        int high = entries.Count();
        while (low < high) {
            const int middle = (low + high) / 2;
            if (Key(entries[middle].name) < Key(name))
                low = middle + 1;
            else
                high = middle;
        }
        if (low < entries.Count() && entries[low].name == name)
            return;
        entries.Insert(low, ENTRY{name, handler});
    }

    // The handler of `name`, or null.
    const H* Find(dsSTRID name) const
    {
        int low = 0;
        int high = entries.Count() - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const uintptr_t key = Key(entries[middle].name);
            if (key == Key(name))
                return entries[middle].handler;
            if (key < Key(name))
                low = middle + 1;
            else
                high = middle - 1;
        }
        return nullptr;
    }

    int Count() const { return entries.Count(); }

private:
    static uintptr_t Key(dsSTRID name) { return reinterpret_cast<uintptr_t>(name.GetStr()); }

    dsVECTOR<ENTRY> entries;
};

// The method and property tables of the handle type of T. Created empty on
// first use; written only by the instance's registration, read afterwards.
template <class T>
REF_MEMBER_TABLE<ds_data_call::HandlerBase<T>>& RefMethods()
{
    static REF_MEMBER_TABLE<ds_data_call::HandlerBase<T>> table;
    return table;
}

template <class T>
REF_MEMBER_TABLE<REF_PROPERTY<T>>& RefProperties()
{
    static REF_MEMBER_TABLE<REF_PROPERTY<T>> table;
    return table;
}

// The id of the special function "ref_New", interned on first use.
dsSTRID RefNewName();

// Per-instance facts; each handle type specialises it with
//   static constexpr int typeId;           // 0: no operator row
//   static constexpr int typeIndex;        // or dsTYPE_INDEX_ASSIGN
//   static constexpr const char* typeName;
// and optionally the five static script members of an own dispatch.
template <class T>
struct REF_TRAITS;

template <class T>
concept dsREF_OWN_DISPATCH = requires(dsSTRID name, REF_TYPE<T>& handle, const REF_TYPE<T>& constHandle, dsDATA* data,
                                      const dsDATA* constData, int count)
{
    {
        REF_TRAITS<T>::HasFunction(name)
        } -> std::same_as<bool>;
    {
        REF_TRAITS<T>::HasProperty(name)
        } -> std::same_as<bool>;
    {
        REF_TRAITS<T>::CallFunction(name, handle, data, count, data)
        } -> std::same_as<bool>;
    {
        REF_TRAITS<T>::GetProperty(name, constHandle, data)
        } -> std::same_as<bool>;
    {
        REF_TRAITS<T>::SetProperty(name, handle, constData)
        } -> std::same_as<bool>;
};

template <class T>
class dsDATA_TYPE_IMPL<REF_TYPE<T>> final : public dsWORD_VALUE_TYPE<REF_TYPE<T>> {
public:
    using HANDLE = REF_TYPE<T>;
    using TRAITS = REF_TRAITS<T>;

    constexpr dsDATA_TYPE_IMPL() noexcept
        : dsWORD_VALUE_TYPE<HANDLE>(TRAITS::typeIndex == dsTYPE_INDEX_ASSIGN ? 0 : TRAITS::typeIndex)
    {
    }

    static const dsDATA_TYPE_IMPL& Instance() noexcept { return Storage().object; }

    // Puts the singleton in the type table: at its reserved index, or at the
    // next free one for dsTYPE_INDEX_ASSIGN. Run once by the instance's
    // registration. Returns the index, -1 when the table is full.
    static int Register()
    {
        if constexpr (TRAITS::typeIndex == dsTYPE_INDEX_ASSIGN)
            return dsAssignTypeIndex(Storage().object);
        else
            return RegisterTypeIndexRaw(&Storage().object);
    }

    // A value of this type sharing `handle`'s block (empty for an empty
    // handle).
    static dsDATA MakeValue(const HANDLE& handle)
    {
        dsDATA value;
        if (!handle.IsEmpty())
            value.AssignTyped(&Instance(), &handle);
        return value;
    }
    // The object a value of this type holds; null for a value of another
    // type or a handle without an object.
    static T* ObjectOf(const dsDATA& value) noexcept
    {
        if (value.GetType() != &Instance())
            return nullptr;
        return Word(value.Word())->Get();
    }

    // A new owned object: construct default.
    void* ConstructDefault(void* value) const override
    {
        if (value)
            ::new (value) HANDLE(HANDLE::Create());
        return value;
    }

    bool HasFunction(dsSTRID name) const override
    {
        if constexpr (dsREF_OWN_DISPATCH<T>)
            return TRAITS::HasFunction(name);
        else
            return name == RefNewName() || RefMethods<T>().Find(name) != nullptr;
    }

    bool HasProperty(dsSTRID name) const override
    {
        if constexpr (dsREF_OWN_DISPATCH<T>)
            return TRAITS::HasProperty(name);
        else
            return RefProperties<T>().Find(name) != nullptr;
    }

    // "ref_New" makes *result a value of this type holding a new owned
    // object (the handle called on is not used and may be empty). A method
    // of the table runs on the handle's object; a non-const one is refused
    // on a read-only handle. False for an unknown name, a refused call, or a
    // handle without an object; the result is then untouched.
    bool CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count, dsDATA* result) const override
    {
        if constexpr (dsREF_OWN_DISPATCH<T>) {
            return TRAITS::CallFunction(name, *Word(value), arguments, count, result);
        } else {
            if (name == RefNewName()) {
                if (result) {
                    HANDLE fresh = HANDLE::Create();
                    result->AssignTyped(this, &fresh);
                }
                return true;
            }
            const ds_data_call::HandlerBase<T>* method = RefMethods<T>().Find(name);
            if (!method) {
                osLogOutput("EH<dsDATA>: func '%s' not found", name.GetStr());
                return false;
            }
            // A copy keeps the object alive for the whole call, even when the
            // method (a script callback of "Find" or "Sort") overwrites the
            // value that held the last reference.
            const HANDLE handle = *Word(value);
            if (handle.IsReadOnly() && !method->IsConst()) {
                osLogOutput("EH<dsDATA>: non-const method '%s' call of RO object", name.GetStr());
                return false;
            }
            if (!handle.Get())
                return false;
            method->Call(handle.Get(), arguments, count, result);
            return true;
        }
    }

    // Reading is allowed on a read-only handle.
    bool GetProperty(dsSTRID name, const void* value, dsDATA* out) const override
    {
        if constexpr (dsREF_OWN_DISPATCH<T>) {
            return TRAITS::GetProperty(name, *Word(value), out);
        } else {
            const REF_PROPERTY<T>* property = RefProperties<T>().Find(name);
            if (!property) {
                osLogOutput("EH<dsDATA>: property '%s' not found", name.GetStr());
                return false;
            }
            const HANDLE& handle = *Word(value);
            if (!handle.Get() || !out)
                return false;
            property->Get(handle.Get(), out);
            return true;
        }
    }

    // Refused on a read-only handle.
    bool SetProperty(dsSTRID name, void* value, const dsDATA* in) const override
    {
        if constexpr (dsREF_OWN_DISPATCH<T>) {
            return TRAITS::SetProperty(name, *Word(value), in);
        } else {
            const REF_PROPERTY<T>* property = RefProperties<T>().Find(name);
            if (!property) {
                osLogOutput("EH<dsDATA>: property '%s' not found", name.GetStr());
                return false;
            }
            const HANDLE& handle = *Word(value);
            if (handle.IsReadOnly()) {
                osLogOutput("EH<dsDATA>: property '%s' write in RO object", name.GetStr());
                return false;
            }
            if (!handle.Get() || !in)
                return false;
            return property->Set(handle.Get(), in);
        }
    }

    int GetTypeId() const override { return TRAITS::typeId; }
    bool IsMTSafe(const void*) const override { return false; }
    const char* GetTypeName() const override { return TRAITS::typeName; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }

private:
    static dsIMMORTAL<dsDATA_TYPE_IMPL>& Storage() noexcept
    {
        static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
        return instance;
    }

    using dsWORD_VALUE_TYPE<HANDLE>::Word;
};

// --- instances defined here -----------------------------------------------------

}   // namespace ds_data

struct m3dV;

namespace ds_data {

template <>
struct REF_TRAITS<m3dV> {
    static constexpr int typeId = dsTYPE_ID_M3DV;
    static constexpr int typeIndex = dsTYPE_INDEX_M3DV;
    static constexpr const char* typeName = dsM3DV_TYPE_NAME;
};

// Registers the built-in handle types of the data system (the parameter-list
// types). Run once by the built-in registration.
void RegisterHandleTypes();
// Registers the 3D vector handle at dsTYPE_INDEX_M3DV. Run once by the
// built-in registration, after the script object type.
void RegisterM3dVHandleType();

}   // namespace ds_data

// The value type of the 3D vector handle (id 27, registration index 27); the code that creates such
// a handle stores the three components.
const dsDATA_TYPE& dsGetM3dVRefType();
