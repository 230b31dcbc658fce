#include "apps/ssl/ssl_tool.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_func_ptr.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_string.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_global_funcs.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

const char kUsage[] = "usage: ssl run FILE.ssl\n";

std::FILE* g_out = nullptr;
std::vector<std::string> g_log;

void CaptureLog(int, const char* text, int) { g_log.push_back(text ? text : ""); }

// The run time's messages and where the last run-time failure happened:
// the message the failing instruction formed, its function and line.
struct RUN_ERROR {
    bool seen = false;
    std::string message;
    std::string function;
    int line = 0;
};
std::string g_lastMessage;
RUN_ERROR g_runError;

void CaptureMessage(int, const char* message) { g_lastMessage = message ? message : ""; }

void CaptureRunError(int, const char* function, int line)
{
    g_runError.seen = true;
    g_runError.message = g_lastMessage;
    g_runError.function = function ? function : "";
    g_runError.line = line;
}

// "FILE:LINE: run-time error in function 'F': MESSAGE", as compile errors
// name their place.
void PrintRunError(std::FILE* err, const char* path, const sslRESULT& ran)
{
    const int line = g_runError.seen ? g_runError.line : ran.line;
    std::string message = g_runError.seen ? g_runError.message : std::string();
    if (message.empty())
        message = "status " + std::to_string(ran.code);
    if (g_runError.seen && !g_runError.function.empty())
        std::fprintf(err, "%s:%d: run-time error in function '%s': %s\n", path, line, g_runError.function.c_str(),
                     message.c_str());
    else
        std::fprintf(err, "%s:%d: run-time error: %s\n", path, line, message.c_str());
}

void Print(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    const dsSTRING text = count > 0 ? arguments[0].AsString() : dsSTRING();
    std::fprintf(g_out, "%s\n", text.CStr());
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

// The whole file; false when it cannot be read.
bool ReadFile(const char* path, std::string& out)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

int Run(const char* path, std::FILE* out, std::FILE* err)
{
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(err, "%s: cannot read the file\n", path);
        return 1;
    }
    if (text.find('\0') != std::string::npos) {
        std::fprintf(err, "%s: not a text file\n", path);
        return 1;
    }
    g_out = out;
    g_log.clear();
    g_lastMessage.clear();
    g_runError = RUN_ERROR();
    sslSetLogCallback(CaptureLog);
    sslSetResultMessageHook(CaptureMessage);
    const sslRUN_ERROR_HOOK previousRunErrorHook = sslSetRunErrorHook(CaptureRunError);
    int code = 0;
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
            std::fprintf(err, "%s: cannot register the global functions\n", path);
            code = 1;
        } else if (const sslRESULT compiled = cls.ParseScript(text.c_str(), nullptr); !compiled.IsOk()) {
            // The first line of the compiler's report is the message.
            std::fprintf(err, "%s:%d: %s\n", path, compiled.line, g_log.empty() ? "error" : g_log.front().c_str());
            code = 1;
        } else {
            sslOBJ_REF object = system.CreateObject(cls, "main", nullptr);
            dsDATA result;
            const sslRESULT ran = object.CallFuncByName(dsSTRID("main"), nullptr, 0, &result);
            if (ran.code == 4) {
                std::fprintf(err, "%s: no function 'main'\n", path);
                code = 1;
            } else if (!ran.IsOk()) {
                PrintRunError(err, path, ran);
                code = 1;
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
    std::fflush(out);
    return code;
}

}   // namespace

int sslToolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "run") != 0) {
        std::fputs(kUsage, err);
        return 2;
    }
    return Run(argv[2], out, err);
}
