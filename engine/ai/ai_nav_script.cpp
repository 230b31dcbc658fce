/*
 * Binds four script calls to the navigation manager's link editing. Registration walks one table
 * of names, signatures and callbacks and adds each missing entry to the global class. At run time
 * each callback differs only in the two flags it hands to RunLink, which turns the script
 * arguments into strings and passes them to navLinkByName.
 */
#include "engine/ai/ai_nav_script.h"

#include "engine/ds/ds_data.h"
#include "engine/nav/nav_manager.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// A missing argument gives an empty string, so a script that leaves out the optional smart-object
// name gets the same result as one passing "".
dsSTRING ArgText(int count, dsDATA* arguments, int i)
{
    dsSTRING out;
    if (arguments && i >= 0 && i < count)
        arguments[i].GetString(out, dsCONV_EXPLICIT);
    return out;
}

void RunLink(int count, dsDATA* arguments, dsDATA* result, bool doLink, bool twoWay)
{
    const dsSTRING system = ArgText(count, arguments, 0);
    const dsSTRING wpA = ArgText(count, arguments, 1);
    const dsSTRING wpB = ArgText(count, arguments, 2);
    // Unlinking takes three arguments, so a fourth one is not read and the name stays empty.
    const dsSTRING smt = doLink ? ArgText(count, arguments, 3) : dsSTRING();
    const bool done = navLinkByName(system.CStr(), wpA.CStr(), wpB.CStr(), doLink, twoWay, smt.CStr());
    // The edit is done even when the caller wants no result.
    if (result)
        result->AssignBool(done);
}

void NavLink(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    RunLink(count, arguments, result, true, true);
}

void NavLinkSingle(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    RunLink(count, arguments, result, true, false);
}

void NavUnLink(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    RunLink(count, arguments, result, false, true);
}

void NavUnLinkSingle(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    RunLink(count, arguments, result, false, false);
}

struct NAV_FUNC {
    const char* name;
    const char* signature;
    sslCB_FUNC_EX callback;
};

// The name must equal the one opening the signature: the first is used to look for an existing
// member, the second to create it.
const NAV_FUNC kNavFuncs[] = {
    {"NavLink", "NavLink(sys : string, wpA : string, wpB : string, smtObjName : string = \"\") : bool", NavLink},
    {"NavLinkSingle", "NavLinkSingle(sys : string, wpA : string, wpB : string, smtObjName : string = \"\") : bool",
     NavLinkSingle},
    {"NavUnLink", "NavUnLink(sys : string, wpA : string, wpB : string) : bool", NavUnLink},
    {"NavUnLinkSingle", "NavUnLinkSingle(sys : string, wpA : string, wpB : string) : bool", NavUnLinkSingle},
};

}   // namespace

bool aiRegisterNavScriptFunctions(sslSystem& system)
{
    const sslCLASS_REF cls = system.GetGlobalObject().GetClass();
    if (!cls)
        return false;
    for (const NAV_FUNC& f : kNavFuncs) {
        // Skipping what is already there lets a call after a partial failure add just the
        // remaining functions.
        if (cls.FindMember(dsSTRID(f.name)) >= 0)
            continue;
        if (!cls.AddCbFuncEx(f.signature, f.callback, nullptr, nullptr).IsOk())
            return false;
    }
    return true;
}

bool aiRegisterNavScriptFunctions()
{
    // Before the script start-up (tools and tests that make no run time)
    // there is no global class to bind to.
    sslSystem* system = sslGetSystem();
    if (!system || !system->GetGlobalObject().GetClass())
        return true;
    return aiRegisterNavScriptFunctions(*system);
}
