#include "engine/scripts/ssl_run_report.h"

#include "engine/ds/ds_string.h"
#include "engine/os/os_log_output.h"
#include "engine/scripts/ssl_sys_actor.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The code and message of the last failure status the run time set with a
// message; a run-time failure is reported after the step that failed has
// set its own.
int gLastCode = 0;
dsSTRING gLastMessage;

void KeepMessage(int code, const char* message)
{
    gLastCode = code;
    gLastMessage = dsSTRING(message ? message : "");
}

void ReportRunError(int code, const sslFUNC& function, int line)
{
    const char* name = function.GetName().IsValid() ? function.GetName().GetStr() : "";
    // A message of another code was an earlier failure's.
    const dsSTRING message =
        gLastMessage.IsEmpty() || gLastCode != code ? dsStrFormat("status %d", code) : gLastMessage;
    gLastMessage = dsSTRING();
    dsSTRING file;
    int fileLine = 0;
    const sslSYS_ACTOR* actor = sslGetSysActor();
    if (actor && actor->FindScriptLine(function.owner, line, file, fileLine)) {
        if (fileLine > 0)
            osErrorOutput("%s:%d: run-time error in function '%s': %s\n", file.CStr(), fileLine, name, message.CStr());
        else
            osErrorOutput("%s: line %d of its script text: run-time error in function '%s': %s\n", file.CStr(), line,
                          name, message.CStr());
        return;
    }
    osErrorOutput("run-time error in function '%s' (line %d of its script): %s\n", name, line, message.CStr());
}

}   // namespace

void sslStartRunErrorReport()
{
    gLastMessage = dsSTRING();
    sslSetRunErrorHook(&ReportRunError);
    sslSetResultMessageHook(&KeepMessage);
}

void sslStopRunErrorReport()
{
    const sslRUN_ERROR_HOOK runError = sslSetRunErrorHook(nullptr);
    if (runError != &ReportRunError)
        sslSetRunErrorHook(runError);
    const sslRESULT_MESSAGE_HOOK message = sslSetResultMessageHook(nullptr);
    if (message != &KeepMessage)
        sslSetResultMessageHook(message);
    gLastMessage = dsSTRING();
}
