/*
 * Brings up the script run time, its value types, the root classes and the system actor in order
 * of dependence, and takes them down again. Shut-down has two paths, chosen by whether the system
 * actor is still set: a live actor ends the scripts itself, otherwise the run time is terminated
 * here.
 */
#include "engine/scripts/ssl_init.h"

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_bit_set.h"
#include "engine/ds/ds_func_ptr.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/input/gsi_context.h"
#include "engine/net/net_recipient_list.h"
#include "engine/scripts/ssl_gscls.h"
#include "engine/scripts/ssl_instance.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/scripts/ssl_run_report.h"
#include "engine/scripts/ssl_sys_actor.h"
#include "engine/ssl/ssl_system.h"

bool sslInitScriptSystem()
{
    sslSystem* system = sslGetSystem();
    if (!system->Init())
        return false;
    sslStartRunErrorReport();

    // Must come before the "refFUNC_PTR" name is given below.
    ds_data::RegisterFuncPtrType();
    system->RegisterType(dsSTRID("params"), &dsGetRefParamListType());
    system->RegisterType(dsSTRID("m3dV"), &dsGetM3dVRefType());
    system->RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
    system->RegisterType(dsSTRID("refFUNC_PTR"), &dsGetRefFuncPtrType());
    system->RegisterType(dsSTRID("refGSI_CONTEXT"), &gsiGetRefContextType());
    system->RegisterType(dsSTRID("BIT_SET"), &dsGetRefBitSetType());
    system->RegisterType(dsSTRID("RECIPIENT_LIST"), &net::GetRefRecipientListType());
    system->RegisterType(dsSTRID("refRecipientList"), &net::GetRefRecipientListType());

    // A registry that is already set is kept, and the roots are declared in it.
    if (!sslGetGsclsBrand())
        sslSetGsclsBrand(new sslGSCLS_BRAND());
    sslGSCLS_BRAND* registry = sslGetGsclsBrand();
    // The parent goes first, because "ssl_obj" names it.
    if (sslGSCLS_ENTRY* base = sslAddBaseClass(registry, "ssl_base", "null"))
        base->instanceFactory = &sslNewBaseInstance;
    if (sslGSCLS_ENTRY* obj = sslAddObjClass(registry, "ssl_obj", "ssl_base"))
        obj->instanceFactory = &sslNewObjInstance;

    auto* actor = new sslSYS_ACTOR();
    // Set before the script interface is initialised; if that fails the actor stays set, and
    // shut-down takes the path for a live actor.
    sslSetSysActor(actor);
    if (!actor->InitScriptInterface())
        return false;
    if (!iaMANAGER::Get().StartObject(actor, 0)) {
        // Refused: the manager did not take it, so it is ours to delete.
        sslSetSysActor(nullptr);
        delete actor;
    }
    // Also reached when the manager refused the actor; shut-down then ends the run time itself.
    return true;
}

void sslShutdownScriptSystem()
{
    sslDestroyPSLoader();
    sslStopRunErrorReport();
    if (sslSYS_ACTOR* actor = sslGetSysActor()) {
        // Scripts end while the registry that describes their classes still exists.
        actor->TerminateAll();
        sslSetSysActor(nullptr);
        // The actor is not deleted here, since the manager destroys it later.
        iaMANAGER::Get().RemoveObject(actor, nullptr);
        delete sslGetGsclsBrand();
        sslSetGsclsBrand(nullptr);
        return;
    }
    // The actor went first (the actor manager destroyed it, ending every
    // running script): the registry goes, then the run time with nothing
    // of the registry's left alive.
    delete sslGetGsclsBrand();
    // The destructor has already cleared the pointer if this was the current registry, so a
    // repeated shut-down deletes null, which does nothing.
    sslSetGsclsBrand(nullptr);
    // A null global object means there is no running run time to end.
    if (!sslGetSystem()->GetGlobalObject().IsNull())
        sslGetSystem()->Term();
}
