#include "engine/ssl/ssl_native.h"

#include <cassert>
#include <new>
#include <thread>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_eval.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_stack.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Spare argument arrays by capacity: entry k holds arrays of k values.
// Arrays larger than this are made and freed per call.
constexpr int kPoolCapacities = 64;

struct ARG_POOL {
    dsVECTOR<dsDATA*> spare[kPoolCapacities];
#ifndef NDEBUG
    // The pool is unguarded: the thread that first uses it (the main
    // thread, which runs the scripts) is the only one allowed to.
    std::thread::id owner;

    bool IsOwnerThread()
    {
        const std::thread::id self = std::this_thread::get_id();
        if (owner == std::thread::id())
            owner = self;
        return owner == self;
    }
#endif

    ~ARG_POOL()
    {
        for (dsVECTOR<dsDATA*>& arrays : spare)
            for (dsDATA* array : arrays)
                delete[] array;
    }
};

ARG_POOL& Pool()
{
    static ARG_POOL pool;
    return pool;
}

bool IsTypedResult(const dsDATA_TYPE* type) { return type && type != &dsGetNullType(); }

// The run time whose stack holds the arguments of a call on `self`.
sslSTACK& NativeStackOf(const sslOBJECT* self)
{
    const sslCLASS* cls = self->GetClass();
    return cls && cls->system ? cls->system->GetStack() : sslGetSystem()->GetStack();
}

}   // namespace

namespace ssl {

dsDATA* TakeArgArray(int capacity)
{
    if (capacity <= 0)
        return nullptr;
    if (capacity < kPoolCapacities) {
        assert(Pool().IsOwnerThread() && "argument arrays are taken on the script thread only");
        dsVECTOR<dsDATA*>& arrays = Pool().spare[capacity];
        if (arrays.Count() > 0) {
            dsDATA* array = arrays[arrays.Count() - 1];
            arrays.Pop();
            return array;
        }
    }
    return new dsDATA[capacity];
}

void ReturnArgArray(dsDATA* array, int capacity)
{
    if (!array)
        return;
    if (capacity <= 0 || capacity >= kPoolCapacities) {
        delete[] array;
        return;
    }
    assert(Pool().IsOwnerThread() && "argument arrays are given back on the script thread only");
    for (int i = 0; i < capacity; ++i)
        array[i].Clear();
    Pool().spare[capacity].Push(array);
}

sslRESULT CallNative(const sslCB_FUNC& function, sslOBJECT* self, int count, dsDATA* arguments, dsDATA* result,
                     const sslOBJ_REF* caller)
{
    sslRESULT r;
    dsDATA scratch;
    dsDATA* out = result ? result : &scratch;
    out->Clear();
    const sslFUNC_DESC* desc = function.Desc();
    if (!desc && function.HasBadSignature()) [[unlikely]]
        return r.SetCode(sslST_REFUSED, "native function's signature does not compile");
    const int paramCount = desc ? desc->GetParamCount() : 0;
    const char* functionName = desc ? desc->name.GetStr() : "";
    if (count < 0)
        count = 0;

    dsDATA* array = arguments;
    int passed = count;
    int pooled = 0;   // capacity of the pool array in use, 0 for none
    if (!arguments) {
        // Arguments on the stack: brought to the parameters, read, popped.
        sslSTACK& stack = NativeStackOf(self);
        if (desc) {
            r = PrepareStackArguments(*desc, self, count, stack);
            if (!r.IsOk())
                return r;
            passed = paramCount;
        }
        pooled = passed;
        array = TakeArgArray(pooled);
        const int base = stack.Count() - passed;
        for (int i = 0; i < passed && r.IsOk(); ++i)
            r = stack.ReadValue(stack.At(base + i), array[i]);
        for (int i = 0; i < passed; ++i)
            stack.Pop();
        if (!r.IsOk()) {
            ReturnArgArray(array, pooled);
            return r;
        }
    } else if (count < paramCount) {
        // Missing arguments take their defaults (an empty value when there is
        // none; the type check below refuses it for a typed parameter).
        pooled = paramCount;
        array = TakeArgArray(pooled);
        for (int i = 0; i < count; ++i)
            array[i] = arguments[i];
        for (int i = count; i < paramCount; ++i)
            array[i] = desc->GetParam(i).defaultValue;
        passed = paramCount;
    }
    if (arguments && desc) {
        const int checked = passed < paramCount ? passed : paramCount;
        for (int i = 0; i < checked; ++i) {
            const dsDATA_TYPE* type = desc->GetParam(i).type;
            if (type && array[i].GetType() != type && !sslConvertArgument(array[i], type, dsCONV_CALL)) {
                r.SetCode(sslST_RUN_ERROR, "invalid function '$%s.%s' parameter %i type ", self->GetName(),
                          functionName, i + 1);
                // The caller's own array is the caller's to free.
                ReturnArgArray(array == arguments ? nullptr : array, pooled);
                return r;
            }
        }
    }

    if (self->flags & sslOBJ_INERT) {
        if (desc && IsTypedResult(desc->resultType))
            out->Reset(desc->resultType);
    } else if (function.IsStatic()) {
        if (function.staticCallback)
            function.staticCallback(passed, array, sslOBJ_REF(self), out, caller ? *caller : sslOBJ_REF());
    } else if (!self->native) {
        r.SetCode(sslST_RUN_ERROR, "calling function '%s' of the dead object '$%s'", functionName, self->GetName());
    } else if (function.memberCallback) {
        function.memberCallback(self->native, passed, array, out, caller ? *caller : sslOBJ_REF());
    }

    // A native that leaves its result empty returns nothing; "void" takes
    // whatever it gave.
    if (r.IsOk() && desc && IsTypedResult(desc->resultType) && !out->IsEmpty() && out->GetType() != desc->resultType) {
        const char* from = out->GetType()->GetTypeName();
        if (!out->ConvertTo(desc->resultType, dsCONV_CALL))
            r.SetCode(sslST_RUN_ERROR, "can't convert '$%s.%s' return value from type <%s> to type <%s>",
                      self->GetName(), functionName, from, desc->resultType->GetTypeName());
    }
    ReturnArgArray(array == arguments ? nullptr : array, pooled);
    return r;
}

}   // namespace ssl
