// aitool tasks CMD... runs a headless unit's task system through the
// commands, in order:
//   do:FUNC[,ARG...]      tDo of the unit's script function FUNC with the
//                         text arguments (an empty one is the empty text)
//   dowait:FUNC[,ARG...]  tDoWait of the same
//   wait:SECONDS          tWait with the time
//   waitflag:FLAG         tWait with the flag
//   setflag:FLAG          tSetFlag
//   lock:N, unlock:N      tLock, tUnlock
//   step:N                N frames of 1/30 s (the stack, the queue, the
//                         stack's late step and timers, the queue's timers)
// The unit's functions (at most kMaxFunctions names, each a script name)
// print "call FUNC at frame N" and answer true; a behaviour command of the
// task system's table ("MoveToPoint" ...) called with its behaviour link
// starts a behaviour named by its second argument that ends after 15
// frames. After each command the tool prints the end reports the unit's
// script hears ("OnBhvEnd NAME" ...), the answers of refused commands
// ("do:FUNC refused") and then "tasks: " with the debug text (each task on
// its own line, the separators 0x01 shown as "|"). A bad command prints
// the usage, exit 2.
#include "apps/aitool/aitool_tasks.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr long kMaxSteps = 100000;
constexpr int kMaxFunctions = 8;
constexpr int kBehaviourFrames = 15;
constexpr float kFrameTime = 1.0f / 30.0f;

struct RUN {
    std::FILE* out = stdout;
    long frame = 0;
    std::vector<std::string> functions;
};
RUN gRun;

// Ends after its frames.
class FRAMED_BEHAVIOUR : public bhvBASE {
public:
    using bhvBASE::bhvBASE;
    void Update() override
    {
        if (++m_updates >= kBehaviourFrames)
            Finish();
    }

private:
    int m_updates = 0;
};

bhvBASE* MakeFramed(int32_t kind, aiUNIT* unit)
{
    (void)kind;
    return new FRAMED_BEHAVIOUR(unit);
}

class TOOL_UNIT : public aiUNIT {
public:
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        dsSTRING text;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT))
            std::fprintf(gRun.out, "%s %s\n", name, text.CStr());
        else
            std::fprintf(gRun.out, "%s\n", name);
    }
};

bool IsCommandFunction(const std::string& name)
{
    static const char* const kCommands[] = {"MoveToPoint",           "MoveToHO", "MoveToNavSys", "UseSmartObject",
                                            "UseSmartObjectInstant", "UseTurret"};
    for (const char* command : kCommands)
        if (name == command)
            return true;
    return false;
}

// The unit's script function number N.
template <int N>
void Function(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const std::string& name = gRun.functions[N];
    std::fprintf(gRun.out, "call %s at frame %ld\n", name.c_str(), gRun.frame);
    auto* unit = static_cast<aiUNIT*>(static_cast<iaIACTOR*>(self.GetNative()));
    const aiTASK_SYSTEM* tasks = unit ? aiGetTaskSystem(*unit) : nullptr;
    if (IsCommandFunction(name) && tasks && (unit->GetState().aimWord & aiTASK_CALL_LINKING)) {
        dsSTRING behaviour;
        if (count > 1)
            arguments[1].GetString(behaviour, dsCONV_EXPLICIT);
        bhvPARAMS params;
        params.kind = bhvPATH_KIND;
        params.link = true;
        unit->GetSubsystems().best->PushByParams(params, true, behaviour.IsEmpty() ? nullptr : behaviour.CStr());
    }
    if (result)
        result->AssignBool(true);
}

constexpr sslCB_FUNC_EX kFunctions[kMaxFunctions] = {&Function<0>, &Function<1>, &Function<2>, &Function<3>,
                                                     &Function<4>, &Function<5>, &Function<6>, &Function<7>};

bool IsScriptName(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

bool ReadCount(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return *text && *end == 0 && out >= low && out <= high;
}

// FUNC and its arguments of "FUNC,ARG,...".
std::vector<std::string> SplitCall(const char* text)
{
    std::vector<std::string> parts(1);
    for (const char* c = text; *c; ++c) {
        if (*c == ',')
            parts.emplace_back();
        else
            parts.back() += *c;
    }
    return parts;
}

// Whether the command reads; the function names of do and dowait gathered.
bool CheckCommand(const char* command, std::vector<std::string>& functions)
{
    const char* colon = std::strchr(command, ':');
    if (!colon || !colon[1])
        return false;
    const std::string verb(command, colon);
    const char* value = colon + 1;
    long n = 0;
    if (verb == "step")
        return ReadCount(value, 1, kMaxSteps, n);
    if (verb == "lock" || verb == "unlock")
        return ReadCount(value, 0, 1000000, n);
    if (verb == "wait") {
        char* end = nullptr;
        std::strtod(value, &end);
        return *end == 0;
    }
    if (verb == "waitflag" || verb == "setflag")
        return true;
    if (verb != "do" && verb != "dowait")
        return false;
    const std::string function = SplitCall(value)[0];
    if (!IsScriptName(function))
        return false;
    for (const std::string& known : functions)
        if (known == function)
            return true;
    if (static_cast<int>(functions.size()) >= kMaxFunctions)
        return false;
    functions.push_back(function);
    return true;
}

void PrintTasks(const aiTASK_SYSTEM& tasks, std::FILE* out)
{
    dsSTRING text;
    tasks.DebugText(text);
    std::string shown = text.CStr();
    for (char& c : shown)
        c = c == '\x01' ? '|' : c;
    std::fprintf(out, "tasks: %s\n", shown.c_str());
}

void Frame(TOOL_UNIT& unit, aiTASK_SYSTEM& tasks)
{
    ++gRun.frame;
    base_stack& stack = *unit.GetSubsystems().best;
    stack.Update();
    tasks.Update();
    stack.UpdateLate();
    stack.TickAll(kFrameTime);
    tasks.Tick(kFrameTime);
}

bool Perform(const char* command, TOOL_UNIT& unit, aiTASK_SYSTEM& tasks, aiSYSTEM& system)
{
    const char* colon = std::strchr(command, ':');
    const std::string verb(command, colon);
    const char* value = colon + 1;
    if (verb == "step") {
        for (long n = std::strtol(value, nullptr, 10); n > 0; --n)
            Frame(unit, tasks);
        return true;
    }
    if (verb == "lock" || verb == "unlock") {
        const int n = static_cast<int>(std::strtol(value, nullptr, 10));
        verb == "lock" ? tasks.Lock(n) : tasks.Unlock(n);
        return true;
    }
    if (verb == "wait")
        return tasks.AddWaitTime(std::strtof(value, nullptr));
    if (verb == "waitflag")
        return tasks.AddWaitFlag(value);
    if (verb == "setflag")
        return system.SetFlag(dsSTRID(value));
    std::vector<dsDATA> arguments;
    for (const std::string& part : SplitCall(value))
        arguments.push_back(dsDATA::FromString(dsSTRING(part.c_str())));
    return tasks.AddDo(verb == "dowait", 1, static_cast<int32_t>(arguments.size()), arguments.data());
}

}   // namespace

int aitoolTasks(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    std::vector<std::string> functions;
    bool good = argc >= 3;
    for (int i = 2; good && i < argc; ++i)
        good = CheckCommand(argv[i], functions);
    if (!good) {
        std::fputs(usage, err);
        return 2;
    }
    gRun = RUN();
    gRun.out = out;
    gRun.functions = functions;
    sslGetSystem()->Init();
    psLoaderCreate();
    bhvSetGameFactory(&MakeFramed);
    aiSYSTEM::SetNextBehaviourId(0);
    {
        aiSYSTEM system;
        aiSetSystem(&system);
        TOOL_UNIT unit;
        unit.CreateScriptObject();
        const sslCLASS_REF cls = unit.GetSslObj().GetClass();
        for (size_t i = 0; i < functions.size(); ++i) {
            const std::string signature =
                functions[i] + "(par1 : * = null, par2 : * = null, par3 : * = null, par4 : * = null) : bool";
            cls.AddCbFuncEx(signature.c_str(), kFunctions[i], "", nullptr);
        }
        unit.GetSubsystems().best.Reset(new bhvSTACK(&unit));
        auto* tasks = new aiTASK_SYSTEM(&unit);
        unit.GetSubsystems().task.Reset(tasks);
        unit.GetState().flags &= ~aiFLAG2_NOT_STARTED;
        for (int i = 2; i < argc; ++i) {
            if (!Perform(argv[i], unit, *tasks, system))
                std::fprintf(out, "%s refused\n", argv[i]);
            PrintTasks(*tasks, out);
        }
        unit.GetSubsystems().Clear();
        aiSetSystem(nullptr);
    }
    bhvSetGameFactory(nullptr);
    psLoaderDestroy();
    return 0;
}
