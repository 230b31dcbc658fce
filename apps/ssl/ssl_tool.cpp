#include "apps/ssl/ssl_tool.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/ssl/ssl_expect.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_func_ptr.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_string.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_global_funcs.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

const char kUsage[] = "usage: ssl run|test FILE.ssl\n";

std::vector<std::string> gLog;

void CaptureLog(int, const char* text, int) { gLog.push_back(text ? text : ""); }

// The run time's messages and where the last run-time failure happened:
// the message the failing instruction formed, its function and line.
struct RUN_ERROR {
    bool seen = false;
    int reports = 0;   // a failure is reported once, by the function that failed
    std::string message;
    std::string function;
    int line = 0;
};
std::string gLastMessage;
RUN_ERROR gRunError;

void CaptureMessage(int, const char* message) { gLastMessage = message ? message : ""; }

void CaptureRunError(int, const sslFUNC& function, int line)
{
    // The first report names the function that failed; any further one is
    // counted as the fault it is.
    if (gRunError.reports++ > 0)
        return;
    gRunError.seen = true;
    gRunError.message = gLastMessage;
    gRunError.function = function.GetName().IsValid() ? function.GetName().GetStr() : "";
    gRunError.line = line;
}

// The text after "FILE:LINE: " of a run-time failure: "run-time error in
// function 'F': MESSAGE", as compile errors name their place.
std::string RunErrorMessage(const sslRESULT& ran)
{
    std::string message = gRunError.seen ? gRunError.message : std::string();
    if (message.empty())
        message = "status " + std::to_string(ran.code);
    if (gRunError.reports > 1)
        message += " (reported " + std::to_string(gRunError.reports) + " times)";
    if (gRunError.seen && !gRunError.function.empty())
        return "run-time error in function '" + gRunError.function + "': " + message;
    return "run-time error: " + message;
}

// Receives each output line of a script: its print()s and, when asked for,
// the value "main" returns.
using OUTPUT_SINK = void (*)(const std::string& line);
OUTPUT_SINK gSink = nullptr;

void Print(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    const dsSTRING text = count > 0 ? arguments[0].AsString() : dsSTRING();
    gSink(text.CStr());
}

// Stands in for the player manager: appends a player holding the object.
void AddPlayer(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    gsGetPlayerList().AddPlayer(count > 0 ? arguments[0].ToSslRef() : sslOBJ_REF());
}

// Stands in for the end of a frame: the pending mode word becomes current.
void EndFrame(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    gsFRAME_STATE::SetCurrentMode(gsFRAME_STATE::GetPendingMode());
}

// Parameter-script text as a section, for scripts that need one; the keys
// read before a fault when the text does not parse.
void ParsePs(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    const dsSTRING text = count > 0 ? arguments[0].AsString() : dsSTRING();
    psSECTION section;
    section.Create();
    psPARSER parser;
    parser.Parse(text.CStr(), text.CStr() + text.Length(), section);
    *result = dsDataFromSection(section);
}

// What the game's script start-up and start-up sequence give every script:
// the script names of the engine's handle types and the global functions.
bool RegisterGameServices(sslSystem& system)
{
    system.RegisterType(dsSTRID("params"), &dsGetRefParamListType());
    system.RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
    system.RegisterType(dsSTRID("refFUNC_PTR"), &dsGetRefFuncPtrType());
    return sslRegisterGlobalFunctions(system);
}

// The whole file; false, with "ssl: PATH: cannot read: REASON" on err, when
// it cannot be read. Only a regular file below 2 GB is read: a FIFO or a
// device is refused at once.
bool ReadFile(const char* path, std::string& out, std::FILE* err)
{
    int32_t size = 0;
    int error = 0;
    char* bytes = osReadWholeFileBytes(path, &size, &error);
    if (!bytes) {
        std::fprintf(err, "ssl: %s: cannot read: %s\n", path, osErrorText(error));
        return false;
    }
    out.assign(bytes, static_cast<size_t>(size));
    dsFree(bytes);
    return true;
}

// How one script went: where it stopped, with the message `ssl run` prints
// after "FILE:LINE: " (no line: after "FILE: "), and the status.
struct SCRIPT_FAILURE {
    bool failed = false;
    int line = 0;   // 0: the failure has no line
    std::string message;
    int status = 0;
};

// Compiles `text` into the class of one object in a run time of its own and
// calls the object's "main". `needMain`: a missing "main" is a failure;
// `printResult`: main's value, when it returns one, goes to the sink too.
// `reportChecked` is set false when a compile error's report does not name
// the error's line.
SCRIPT_FAILURE RunScript(const std::string& text, bool needMain, bool printResult, bool& reportChecked)
{
    SCRIPT_FAILURE failure;
    reportChecked = true;
    // The compiler reads NUL-terminated text: a NUL byte would end the
    // script early and silently.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        failure = {true, sslLineAt(text, nul), "unexpected NUL byte", 1};
        return failure;
    }
    gLog.clear();
    gLastMessage.clear();
    gRunError = RUN_ERROR();
    sslSetLogCallback(CaptureLog);
    sslSetResultMessageHook(CaptureMessage);
    const sslRUN_ERROR_HOOK previousRunErrorHook = sslSetRunErrorHook(CaptureRunError);
    psRegisterTypes();
    const bool ownEvents = dsEVENT_MGR::Create();
    {
        sslSystem system;
        system.Init();
        sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        cls.AddCbFuncEx("print(value)", Print, nullptr, nullptr);
        cls.AddCbFuncEx("addPlayer(player : object)", AddPlayer, nullptr, nullptr);
        cls.AddCbFuncEx("endFrame()", EndFrame, nullptr, nullptr);
        cls.AddCbFuncEx("parsePs(text : string) : psSECTION", ParsePs, nullptr, nullptr);
        if (!RegisterGameServices(system)) {
            failure = {true, 0, "cannot register the global functions", 1};
        } else if (const sslRESULT compiled = cls.ParseScript(text.c_str(), nullptr); !compiled.IsOk()) {
            // The first line of the compiler's report is the message; the
            // report goes on with where it happened.
            failure = {true, compiled.line, gLog.empty() ? "error" : gLog.front(), compiled.code};
            const std::string where = "at line " + std::to_string(compiled.line) + ", contents:";
            bool inFunction = false;
            for (const std::string& line : gLog)
                inFunction |= line == "in function:";
            reportChecked = gLog.size() >= 2 && gLog[1] == where && inFunction;
        } else if (cls->FindMember(dsSTRID("main")) < 0 && !needMain) {
            // Nothing to run: the script was to compile.
        } else {
            sslOBJ_REF object = system.CreateObject(cls, "main", nullptr);
            dsDATA result;
            const sslRESULT ran = object.CallFuncByName(dsSTRID("main"), nullptr, 0, &result);
            if (ran.code == sslST_NAME && !gRunError.seen) {
                failure = {true, 0, "no function 'main'", ran.code};
            } else if (!ran.IsOk()) {
                failure = {true, gRunError.seen ? gRunError.line : ran.line, RunErrorMessage(ran), ran.code};
            } else if (printResult && !result.IsEmpty() && result.GetType()->GetTypeId() != dsTYPE_ID_NULL) {
                gSink(result.AsString().CStr());
            }
            object.Release();
        }
        gsGetPlayerList().Clear();
        cls.Release();
        system.Term();
    }
    if (ownEvents)
        dsEVENT_MGR::Destroy();
    sslSetLogCallback(nullptr);
    sslSetResultMessageHook(nullptr);
    sslSetRunErrorHook(previousRunErrorHook);
    return failure;
}

std::FILE* gOut = nullptr;

void WriteLine(const std::string& line) { std::fprintf(gOut, "%s\n", line.c_str()); }

int Run(const char* path, std::FILE* out, std::FILE* err)
{
    std::string text;
    if (!ReadFile(path, text, err))
        return 1;
    gOut = out;
    gSink = WriteLine;
    bool reportChecked = true;
    const SCRIPT_FAILURE failure = RunScript(text, true, false, reportChecked);
    std::fflush(out);
    if (!failure.failed)
        return 0;
    if (failure.line > 0)
        std::fprintf(err, "%s:%d: %s\n", path, failure.line, failure.message.c_str());
    else
        std::fprintf(err, "%s: %s\n", path, failure.message.c_str());
    return 1;
}

// `ssl test`: the outcome so far, shared with the time-limit watch.
std::mutex gOutcomeLock;
sslEXPECT_OUTCOME gOutcome;

int gPart = 0;   // the part of the file running

void CollectLine(const std::string& line)
{
    const std::lock_guard<std::mutex> hold(gOutcomeLock);
    gOutcome.output.push_back({gPart, line});
}

// Prints the verdict on `expected` and the outcome; the exit code.
int Verdict(const char* path, const sslEXPECTATIONS& expected, const sslEXPECT_OUTCOME& outcome, std::FILE* out,
            std::FILE* err)
{
    const std::string report = sslCompareExpectations(expected, outcome);
    if (report.empty()) {
        std::fprintf(out, "%s: as expected\n", path);
        std::fflush(out);
        return 0;
    }
    std::fprintf(err, "%s: not as expected:\n%s", path, report.c_str());
    std::fflush(err);
    return 1;
}

int Test(const char* path, std::FILE* out, std::FILE* err)
{
    std::string text;
    if (!ReadFile(path, text, err))
        return 1;
    const sslEXPECTATIONS expected = sslReadExpectations(text);
    gSink = CollectLine;
    // The evaluator has no bound on loop steps: a runaway script is stopped
    // here, when the process has used its processor time (not wall time, so
    // that a loaded machine does not stop a sound script), with the verdict
    // on what it did until then.
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    std::thread watch([&] {
        const std::clock_t limit = std::clock() + static_cast<std::clock_t>(expected.timeLimitSeconds) * CLOCKS_PER_SEC;
        std::unique_lock<std::mutex> wait(doneLock);
        while (!doneSignal.wait_for(wait, std::chrono::milliseconds(100), [&] { return done; })) {
            if (std::clock() >= limit)
                break;
        }
        if (done)
            return;
        const std::lock_guard<std::mutex> hold(gOutcomeLock);
        gOutcome.timedOut = true;
        std::_Exit(Verdict(path, expected, gOutcome, out, err));
    });
    for (size_t part = 0; part < expected.parts.size(); ++part) {
        {
            const std::lock_guard<std::mutex> hold(gOutcomeLock);
            gPart = static_cast<int>(part);
        }
        bool reportChecked = true;
        const SCRIPT_FAILURE failure = RunScript(expected.parts[part].text, false, true, reportChecked);
        const std::lock_guard<std::mutex> hold(gOutcomeLock);
        if (failure.failed) {
            gOutcome.errors.push_back({gPart, std::to_string(failure.line) + " " + failure.message});
            gOutcome.statuses.push_back({gPart, std::to_string(failure.status)});
        }
        if (!reportChecked)
            gOutcome.errors.push_back({gPart, "(the compiler's report does not name line " +
                                                  std::to_string(failure.line) + " and its function)"});
    }
    {
        const std::lock_guard<std::mutex> hold(doneLock);
        done = true;
    }
    doneSignal.notify_one();
    watch.join();
    const std::lock_guard<std::mutex> hold(gOutcomeLock);
    return Verdict(path, expected, gOutcome, out, err);
}

}   // namespace

int sslToolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "run") == 0)
        return Run(argv[2], out, err);
    if (argc == 3 && std::strcmp(argv[1], "test") == 0)
        return Test(argv[2], out, err);
    std::fputs(kUsage, err);
    return 2;
}
