// Script function pointers: a named function of a value, called later.
//
// sslFUNC_PTR is the script system's dsFUNC_PTR_BASE (ds/ds_func_ptr.h): it
// keeps a copy of a target value (any type; for a script object an "object"
// value) and a function name, and calls that function through the target's
// value type (its call-by-name operation). Scripts make one with
// CreateFuncPtr(obj, func_name) and hand it to engine services as a
// "refFUNC_PTR" value; native code may construct one directly.
//
// Nothing is checked when a pointer is made: a pointer to a function the
// target does not have is simply not valid. Calling a pointer that is not
// valid calls nothing and counts as success, so a service holding a stale
// pointer carries on. Validity follows the target's class, not whether the
// object is still live: calls on a removed object behave as calls on any
// dead object do.
//
// Main thread only, like every script call.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_func_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class sslFUNC_PTR final : public dsFUNC_PTR_BASE {
public:
    // Copies `target`; `name` may be the null id (never valid then).
    sslFUNC_PTR(const dsDATA& target, dsSTRID name);
    ~sslFUNC_PTR() override;

    // True when the target has a type, the name is not the null id, and the
    // target's value type reports a member of that name for the value (for
    // an "object" value: its class or a base class has one, of any kind).
    bool IsValid() const override;
    // Not valid: nothing is called, true. Otherwise the target's type calls
    // the function with the arguments; its answer is returned. The target is
    // held for the whole call, so the call may reset or drop this pointer.
    bool Call(dsDATA* arguments, int count, dsDATA* result) override;
    // The function's name when valid, else "<invalid ssl>".
    dsSTRING GetName() const override;
    // The target becomes empty and the name the null id.
    void Reset() override;

    const dsDATA& GetTarget() const { return target; }
    dsSTRID GetFuncName() const { return funcName; }

private:
    dsDATA target;
    dsSTRID funcName;
};

// A "refFUNC_PTR" value holding a new, owned pointer to the function named
// `funcName` (interned; empty gives the null id) of a copy of `target`.
dsDATA sslMakeFuncPtr(const dsDATA& target, const char* funcName);
