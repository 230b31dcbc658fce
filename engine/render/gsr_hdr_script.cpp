/*
 * Lets scripts ask for an HDR preset by name. Registration binds the script signature to
 * HdrSetPreset, which passes the name on to the HDR module.
 */
#include "engine/render/gsr_hdr_script.h"

#include "engine/ds/ds_string.h"
#include "engine/render/gsr_hdr.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

void HdrSetPreset(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    dsSTRING name;
    // A call with no argument, or with one that doesn't convert to a string, makes no request.
    if (arguments && count > 0 && arguments[0].GetString(name, dsCONV_EXPLICIT))
        gsrGetHdr().RequestPresetByName(name.CStr());
}

}   // namespace

bool gsrRegisterHdrScriptFunctions(sslSystem& system)
{
    const sslCLASS_REF cls = system.GetGlobalObject().GetClass();
    if (!cls)
        return false;
    if (cls.FindMember(dsSTRID("HDRSetPreset")) >= 0)
        return true;   // a renderer started before in this run registered it
    return cls.AddCbFuncEx("HDRSetPreset(name : string)", HdrSetPreset, nullptr, nullptr).IsOk();
}
