// Callable references: the engine's interface for "call this later".
//
// Engine services that call back into game code when their moment comes
// (timers, statistics helpers and the like) hold a dsFUNC_PTR_BASE and call
// it without knowing what stands behind it. The script system's
// implementation (sslFUNC_PTR, scripts/ssl_func_ptr.h) names a function of
// a value, usually a script object; native code may add others.
//
// Pointers travel through the value system as shared handles
// (ds_data::REF_TYPE<dsFUNC_PTR_BASE>, ds_handle.h) of the value type
// "refFUNC_PTR", registration index dsTYPE_INDEX_REF_FUNC_PTR. The value type
// has no script methods of its own and no operator row; its default value
// holds a new base pointer, which is never valid.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_string.h"

class dsFUNC_PTR_BASE {
public:
    using REF = ds_data::REF_TYPE<dsFUNC_PTR_BASE>;

    dsFUNC_PTR_BASE() = default;
    dsFUNC_PTR_BASE(const dsFUNC_PTR_BASE&) = delete;
    dsFUNC_PTR_BASE& operator=(const dsFUNC_PTR_BASE&) = delete;
    virtual ~dsFUNC_PTR_BASE() = default;

    // True when a call would reach a function. The base: false.
    virtual bool IsValid() const { return false; }
    // Calls the function with `count` values of `arguments`, filling
    // `result` (may be null). True on success. The base calls nothing: false.
    virtual bool Call(dsDATA* arguments, int count, dsDATA* result)
    {
        (void)arguments;
        (void)count;
        (void)result;
        return false;
    }
    // The name of what is called, for messages. The base: empty.
    virtual dsSTRING GetName() const { return dsSTRING(); }
    // Forgets the target; afterwards the pointer is not valid.
    virtual void Reset() {}
};

namespace ds_data {

template <>
struct REF_TRAITS<dsFUNC_PTR_BASE> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_REF_FUNC_PTR;
    static constexpr const char* typeName = "refFUNC_PTR";
};

// Puts the "refFUNC_PTR" value type in the type table at
// dsTYPE_INDEX_REF_FUNC_PTR. Idempotent; run on the main thread during
// start-up, before other threads read the table.
inline void RegisterFuncPtrType() { dsDATA_TYPE_IMPL<REF_TYPE<dsFUNC_PTR_BASE>>::Register(); }

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetRefFuncPtrType() { return ds_data::dsDATA_TYPE_IMPL<dsFUNC_PTR_BASE::REF>::Instance(); }

// A "refFUNC_PTR" value sharing `pointer`.
inline dsDATA dsMakeFuncPtrData(const dsFUNC_PTR_BASE::REF& pointer)
{
    dsDATA value;
    value.AssignTyped(&dsGetRefFuncPtrType(), &pointer);
    return value;
}

// A new reference to the pointer a "refFUNC_PTR" value holds; an empty
// handle for any other value.
inline dsFUNC_PTR_BASE::REF dsDataToFuncPtr(const dsDATA& value)
{
    if (value.GetType() != &dsGetRefFuncPtrType())
        return dsFUNC_PTR_BASE::REF();
    return *static_cast<const dsFUNC_PTR_BASE::REF*>(value.GetConstData());
}
