// Script objects and member access by index.
//
// An object is an instance of a script class: one value per stored variable
// of its class, an optional pointer to the native (engine) object it stands
// for, a name and flags (dead, delayed-call bits, inert). The operations
// here act on one member given by its index: read and write a variable,
// call a function, raise an event, call with a named parameter list, and
// save and load the stored values.
//
// A dead object runs no native or script function unless the function is
// marked callable on dead objects (the call then succeeds without effect);
// an inert object drops member writes and skips calls made by scripts.
//
// Stored-values format (fioFILE, integers 2 bytes in the file's order):
// u16 count; when not 0, u16 first (a member index), then for each member
// index first..first+count-1 that is a stored variable, its value's script
// type name as a zero-terminated string and the value in its type's file
// form. The range spans the stored variables whose values differ from their
// type's default; count 0 means every value is the default.
//
// Main thread only, except the reference count (interlocked).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class dsVECTOR_PARAM_LIST;
class fioFILE;

class sslOBJECT {
public:
    // An object of `cls` (may be null: then it has no values); the values
    // are built by InitValues.
    sslOBJECT(const char* objectName, const sslCLASS_REF& cls);
    ~sslOBJECT();
    sslOBJECT(const sslOBJECT&) = delete;
    sslOBJECT& operator=(const sslOBJECT&) = delete;

    // Fixes the class's layout and rebuilds the value array: slot i holds
    // the default of the i-th stored variable's type, then that variable's
    // own default when it has one.
    void InitValues();
    // Every stored value becomes its type's default (own defaults unused).
    void ResetValues();

    // Reads variable or constant `index` into `out` (converted to the
    // member's type in dsCONV_EXPRESSION); on failure `out` is empty. Status sslST_RUN_ERROR for a
    // bad index, another kind or a failed conversion.
    sslRESULT GetVar(int index, dsDATA& out) const;
    // Writes a variable (a copy converted to its type in dsCONV_EXPRESSION); status sslST_RUN_ERROR
    // for a bad index, a const, function or event, or a failed conversion
    // (the variable is then unchanged).
    sslRESULT SetVar(int index, const dsDATA& value);
    // Calls function `index` with `count` arguments: from the array, or,
    // when it is null, the top `count` entries of the run time's value
    // stack (consumed). The result may be null. Status sslST_RUN_ERROR for a bad index or
    // a member that is no function.
    sslRESULT CallByIndex(int index, int count, dsDATA* arguments, dsDATA* result, const sslOBJ_REF* caller);
    // Builds positional arguments from a named list (a missing entry takes
    // the parameter's default, converted in dsCONV_EXPLICIT) and calls CallByIndex.
    sslRESULT CallByIndexWithParams(int index, const dsVECTOR_PARAM_LIST& params, dsDATA* result,
                                    const sslOBJ_REF* caller);
    // Walks event `index`'s handler chain, newest first: 0 and 9 go on, 10
    // stops with 0, anything else stops with that status.
    sslRESULT RaiseEventByIndex(int index, int count, dsDATA* values);
    sslRESULT RaiseEventByIndexWithParams(int index, const dsVECTOR_PARAM_LIST& params);

    // The stored values in the format above; false on a file error.
    bool SaveValues(fioFILE* file) const;
    // Reads that format; every variable outside the saved range takes its
    // type's default. False on a read error (values read so far are kept).
    bool LoadValues(fioFILE* file);

    const char* GetName() const { return name.CStr(); }
    sslCLASS* GetClass() const { return cls.Get(); }
    int GetValueCount() const { return values.Count(); }
    // Slot `slot` of the value array; null when out of range.
    dsDATA* GetValue(int slot) { return slot >= 0 && slot < values.Count() ? &values[slot] : nullptr; }

    std::atomic<int32_t> refCount{0};
    dsSTRING name;
    int flags = 0;
    void* native = nullptr;
    sslCLASS_REF cls;
    dsVECTOR<dsDATA> values;
};
