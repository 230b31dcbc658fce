// Binding a table of native functions as global script functions, on the
// class of the run time's global object.
#pragma once

#include <span>

#include "engine/ssl/ssl_obj_ref.h"

// A global script function: its name, signature text and callback.
struct sslGLOBAL_FUNCTION {
    const char* name;
    const char* signature;
    sslCB_FUNC_EX callback;
};

// Binds each function on the global object's class, skipping names it
// already holds (a second registration in one process finds them bound);
// false when one could not be bound (the others are bound all the same).
// True, binding nothing, before the run time has its global object.
bool sslBindGlobalFunctions(std::span<const sslGLOBAL_FUNCTION> functions);
