// Native-call glue: how a call reaches a native callback.
//
// The arguments come as an array from native code or as the top entries of
// the run time's value stack; missing ones take their parameters' defaults,
// each is checked against its parameter's type (dsCONV_CALL), and the result is
// converted to the declared result type. An inert object calls nothing and
// answers the result type's default; a member callback without a native
// owner fails. Argument arrays are recycled through a process-wide pool by
// capacity, so calls in the frame loop allocate nothing once it is warm.
//
// Main thread only: the pool is unguarded, and debug builds assert that
// every pooled take and return comes from the thread that used it first.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

class sslCB_FUNC;

namespace ssl {

// Calls the native `function` on `self` with `count` arguments from the
// array, or, when it is null, from the top of self's run time's stack
// (consumed). The result (may be null) is emptied first. `caller` is handed
// to the callback as its caller reference.
sslRESULT CallNative(const sslCB_FUNC& function, sslOBJECT* self, int count, dsDATA* arguments, dsDATA* result,
                     const sslOBJ_REF* caller);

// An array of `capacity` empty values from the pool (a new one when the
// pool has none of that capacity).
dsDATA* TakeArgArray(int capacity);
// Destroys the array's values and keeps it in the pool; null: nothing.
void ReturnArgArray(dsDATA* array, int capacity);

}   // namespace ssl
