// aitool behav FILE.ps prints, for each descriptor section of the file,
//   NAME: type WORD kind K KINDNAME[ preset P]
// or "NAME: type WORD makes nothing" for a type word that makes no kind.
//
// aitool stack FILE.ps CMD... runs a headless unit's behaviour stack, the
// file serving as its descriptors and as the presets. The commands:
// set:NAME, push:NAME (the descriptor's behaviour set or pushed),
// cancel:NAME, fail:NAME (that entry and those above it finished or
// failed), step:N (N frames: update, late update, timers). The tool's
// behaviours finish after their descriptor's "frames" updates (never
// without it). After each command it prints each end report the unit's
// script hears ("OnBhvEnd NAME", "OnBhvEndSuccess NAME", ...) and
//   stack: DESCRIPTION
// (the full stack description, its separators 0x01 shown as "|"). A name
// that resolves to no descriptor prints `no descriptor "NAME"` and leaves
// the stack; one that makes nothing `"NAME" makes nothing`. A file that
// cannot be read or parsed: "aitool: FILE: ERROR", exit 1; a bad command:
// the usage, exit 2.
#include "apps/aitool/aitool_behav.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/aitool/aitool_file.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The most frames one step command runs.
constexpr long kMaxSteps = 100000;

class TOOL_PARAMS : public bhvPARAMS {
public:
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override
    {
        (void)unit;
        frames = section.GetIntDef("frames", -1);
    }
    int frames = -1;
};

// Finishes after its descriptor's "frames" updates.
class TOOL_BEHAVIOUR : public bhvBASE {
public:
    using bhvBASE::bhvBASE;
    bhvPARAMS& GetDefaultParams() override
    {
        static TOOL_PARAMS params;
        params = TOOL_PARAMS();
        params.kind = kind;
        return params;
    }
    void ApplyParams(const bhvPARAMS& params) override
    {
        bhvBASE::ApplyParams(params);
        if (const auto* own = dynamic_cast<const TOOL_PARAMS*>(&params))
            m_frames = own->frames;
    }
    void OnStart() override { Count(0); }
    void Update() override { Count(1); }

private:
    void Count(int step)
    {
        m_updates += step;
        if (m_frames >= 0 && m_updates >= m_frames)
            Finish();
    }
    int m_frames = -1;
    int m_updates = 0;
};

bhvBASE* MakeToolBehaviour(int32_t kind, aiUNIT* unit)
{
    (void)kind;
    return new TOOL_BEHAVIOUR(unit);
}

// Prints the end reports its script would hear.
class TOOL_UNIT : public aiUNIT {
public:
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        dsSTRING text;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT))
            std::fprintf(out, "%s %s\n", name, text.CStr());
        else
            std::fprintf(out, "%s\n", name);
    }
    std::FILE* out = stdout;
};

// Runs the body with the script system and the loader up.
template <class FN>
int WithLoader(FN body)
{
    sslGetSystem()->Init();
    psLoaderCreate();
    const int code = body();
    psLoaderDestroy();
    return code;
}

void PrintStack(const bhvSTACK& stack, std::FILE* out)
{
    std::string text = stack.Describe(dsSTRID("BHV_STACK_FULL")).CStr();
    for (char& c : text)
        c = c == '\x01' ? '|' : c;
    std::fprintf(out, "stack: %s\n", text.c_str());
}

}   // namespace

int aitoolBehav(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    if (argc != 3) {
        std::fputs(usage, err);
        return 2;
    }
    return WithLoader([&] {
        const psSECTION root = aitoolReadPs(argv[2], err);
        if (root.IsNull())
            return 1;
        for (int i = 0; i < root.Count(); ++i) {
            const char* name = root.GetKeyName(i).GetStr();
            const psSECTION section = root.GetSectionDef(name, PS_FIND_OWN_ONLY);
            if (section.IsNull())
                continue;
            const dsSTRING word = section.GetStringDef("type", dsSTRING("NONE"), PS_FIND_OWN_ONLY);
            const int32_t kind = bhvKindOfType(word.CStr());
            if (kind < 0) {
                std::fprintf(out, "%s: type %s makes nothing\n", name, word.CStr());
                continue;
            }
            std::fprintf(out, "%s: type %s kind %d %s", name, word.CStr(), kind, bhvKindName(kind));
            const dsSTRING preset = section.GetStringDef("preset", dsSTRING(), PS_FIND_OWN_ONLY);
            if (!preset.IsEmpty())
                std::fprintf(out, " preset %s", preset.CStr());
            std::fputc('\n', out);
        }
        return 0;
    });
}

int aitoolStack(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    // Every command is checked before anything runs.
    for (int i = 3; i < argc; ++i) {
        const char* command = argv[i];
        const char* colon = std::strchr(command, ':');
        const std::string verb = colon ? std::string(command, colon) : std::string();
        bool good = colon && colon[1] != 0;
        if (good && verb == "step") {
            char* end = nullptr;
            const long n = std::strtol(colon + 1, &end, 10);
            good = *end == 0 && n >= 1 && n <= kMaxSteps;
        } else if (good) {
            good = verb == "set" || verb == "push" || verb == "cancel" || verb == "fail";
        }
        if (!good) {
            std::fputs(usage, err);
            return 2;
        }
    }
    if (argc < 3) {
        std::fputs(usage, err);
        return 2;
    }
    return WithLoader([&] {
        const psSECTION root = aitoolReadPs(argv[2], err);
        if (root.IsNull())
            return 1;
        bhvSetGlobalDescriptors(root);
        bhvSetGameFactory(&MakeToolBehaviour);
        aiSYSTEM::SetNextBehaviourId(0);
        {
            TOOL_UNIT unit;
            unit.out = out;
            bhvSTACK stack(&unit);
            stack.SetDescriptorSet(root);
            for (int i = 3; i < argc; ++i) {
                const char* colon = std::strchr(argv[i], ':');
                const std::string verb(argv[i], colon);
                const char* name = colon + 1;
                psSECTION found;
                if (verb == "step") {
                    for (long n = std::strtol(name, nullptr, 10); n > 0; --n)
                        stack.FrameStep(0.1f);
                } else if ((verb == "set" || verb == "push") && !bhvResolveDescriptor(name, root, found)) {
                    std::fprintf(out, "no descriptor \"%s\"\n", name);
                } else if (verb == "set" || verb == "push") {
                    if (!(verb == "set" ? stack.SetBHV(name) : stack.PushBHV(name)))
                        std::fprintf(out, "%s:%s refused\n", verb.c_str(), name);
                    stack.Settle();
                } else if (!(verb == "cancel" ? stack.CancelByNameAndAbove(name) : stack.FailByNameAndAbove(name))) {
                    std::fprintf(out, "no entry \"%s\"\n", name);
                }
                PrintStack(stack, out);
            }
        }
        bhvSetGameFactory(nullptr);
        bhvSetGlobalDescriptors(psSECTION());
        return 0;
    });
}
