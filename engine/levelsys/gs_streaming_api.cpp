/*
 * Registers a table of script signatures on the global object's class, all bound to one callback
 * that does nothing, so that scripts calling them carry on.
 */
#include "engine/levelsys/gs_streaming_api.h"

#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {
// Takes any arguments (or none), returns nothing and keeps nothing.
void NoEffect(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) {}

constexpr const char* kSignatures[] = {
    "StrmPreloadTexturesTpl(tplName : string)",
    "StrmEnableHardCutMode()",
    "StrmDisableHardCutMode()",
};
}   // namespace

bool gsRegisterStreamingApi()
{
    sslSystem* system = sslGetSystem();
    const sslOBJ_REF global = system ? system->GetGlobalObject() : sslOBJ_REF();
    if (global.IsNull())
        return true;
    const sslCLASS_REF cls = global.GetClass();
    bool registered = true;
    // The registration stands left of the && so that it runs for each signature even after one has
    // failed.
    for (const char* signature : kSignatures)
        registered = cls.AddCbFuncEx(signature, &NoEffect, nullptr, nullptr).IsOk() && registered;
    return registered;
}
