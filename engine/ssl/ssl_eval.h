// The evaluator: runs compiled script functions and event handlers on the
// run time's value stack.
//
// A run executes one compiled function (ssl_func.h) on one object: its
// arguments are the top entries of the stack, its locals are counted from
// the locals count at entry, and each call cuts the stack back to the mark
// it took on entry, so nested calls never share locals. Errors in an
// instruction end the run at once and pass up through every calling
// script function; a few (unknown named object, member of a null object,
// unknown foreach class) are deferred to the end of the run.
//
// Handler statuses: sslST_OK success, sslST_PASS_ON this handler does not
// take the event (filtered out, or the event's declaring record),
// sslST_HANDLED the handler took it
// (it returned true or a non-zero int); others are errors.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

class sslFUNC;
class sslFUNC_DESC;
class sslEVENT_HANDLER;
class sslSTACK;
class dsVECTOR_PARAM_LIST;

namespace ssl {

// Script calls nest at most this deep; a deeper call fails with status sslST_RUN_ERROR
// instead of exhausting the native stack.
constexpr int kMaxCallDepth = 200;

// Script-to-script calls run on a direct frame where they can (the callee
// over the caller's argument entries, without the general call's set-up);
// both ways give the same results, statuses and messages. For tests, which
// compare the two: false sends every call the general way. On by default;
// main thread only.
void SetDirectCalls(bool on);

// Executes `function`'s instructions with self `self`, argument 0 at stack
// index `argumentBase` and the locals counted from the stack's current
// locals count. The result slot may be null. Returns the first failing
// instruction's status, else the first deferred error, else 0. Entries
// left on the stack are for the caller's Restore. The identifier caches in
// the code are written while it runs.
sslRESULT Run(sslFUNC& function, sslOBJECT* self, sslSTACK& stack, int argumentBase, dsDATA* result);

// Brings the top `count` entries to the descriptor's parameters: missing
// ones take their defaults, surplus ones are dropped from the top, each is
// made a value entry and converted (dsCONV_CALL) to its parameter's type.
sslRESULT PrepareStackArguments(const sslFUNC_DESC& desc, sslOBJECT* self, int count, sslSTACK& stack);

// Calls a compiled function with the top `count` entries of self's run
// time's stack as arguments (consumed); the result (may be null) is
// converted to the declared result type in dsCONV_CALL.
sslRESULT CallScriptFunction(sslFUNC& function, sslOBJECT* self, int count, dsDATA* result);

// Runs a compiled function that is no member with no arguments; nothing for
// an absent function or a dead self.
sslRESULT CallFunctionRecord(sslOBJECT* self, sslFUNC* function);

// Calls one record of an event's chain with `count` positional values.
sslRESULT CallHandler(sslEVENT_HANDLER& handler, sslOBJECT* self, int count, const dsDATA* values);
// The same with a named list: every parameter must be in the list.
sslRESULT CallHandlerWithParams(sslEVENT_HANDLER& handler, sslOBJECT* self, const dsVECTOR_PARAM_LIST& params);

// Puts the top `count` arguments, named by the last `count` recorded
// argument names, into the parameter order of member `index` of `cls`;
// afterwards the parameter count of the member is the argument count.
sslRESULT ReorderByName(const sslCLASS* cls, int index, int count, sslSTACK& stack);

}   // namespace ssl
