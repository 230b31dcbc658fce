// bodytool: the body state machine's state types and descriptions as the
// game reads them.
//
//   bodytool types human|body|fsm_conductor
//   bodytool desc FILE.ps [human|body]
//
// types prints the registry's rows in registration order, "NN NAME" a line,
// with " stand-in" after a type that makes the generic state for now; for
// the conductor registry "fsm_conductor" its kinds in the order entered.
// desc reads FILE.ps as a body state-machine description (its top level, or
// the section of its first key when the top level has no "states") with the
// registry it names in "nameStateFactory", else the one given ("human" when
// none), and prints each state as "NAME TYPE", then " parent PARENT" when
// its section names one; a state whose type the registry lacks shows its
// type as "?TYPE". An unknown registry, an unreadable file, one that does
// not parse and one whose registry is unknown print their error, exit 1.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/body/bsm_state_registry.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

const char kBodytoolUsage[] = "usage: bodytool types human|body|fsm_conductor\n"
                              "       bodytool desc FILE.ps [human|body]\n"
                              "  types   the state types of the registry, in registration order\n"
                              "  desc    each state of the description in FILE.ps with its type and parent\n";

// The registry of that name, filled; null for another name.
fsmSTATE_FACTORY* Registry(const char* name, std::FILE* err)
{
    fsmRegisterFsmTypes();
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    bfsmRegisterBodyStateTypes(bfsmBodyStateRegistry());
    bfsmEnterStateRegistries();
    if (std::strcmp(name, "human") == 0)
        return &bfsmHumanStateRegistry();
    if (std::strcmp(name, "body") == 0)
        return &bfsmBodyStateRegistry();
    std::fprintf(err, "bodytool: no state registry \"%s\" (human or body)\n", name);
    return nullptr;
}

int Types(const char* name, std::FILE* out, std::FILE* err)
{
    if (std::strcmp(name, "fsm_conductor") == 0) {
        fsmRegisterFsmTypes();
        const std::vector<dsSTRID> kinds = GetConductorRegistry().KindNames();
        for (size_t i = 0; i < kinds.size(); ++i)
            std::fprintf(out, "%02zu %s\n", i + 1, kinds[i].GetStr());
        std::fflush(out);
        return std::ferror(out) ? 1 : 0;
    }
    if (std::strcmp(name, "human") != 0 && std::strcmp(name, "body") != 0) {
        std::fprintf(err, "bodytool: no state registry \"%s\" (human, body or fsm_conductor)\n", name);
        return 1;
    }
    const fsmSTATE_FACTORY* registry = Registry(name, err);
    if (!registry)
        return 1;
    const auto rows = bfsmStateTypeRows();
    const size_t count = registry == &bfsmHumanStateRegistry() ? rows.size() : size_t(bfsmCOMMON_STATE_TYPE_COUNT);
    for (size_t i = 0; i < count; ++i)
        std::fprintf(out, "%02zu %s\n", i + 1, rows[i].name);
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

// The file parsed into `section`; false with the reason written.
bool LoadFile(const char* path, psSECTION& section, std::FILE* err)
{
    // Only a regular file below 2 GB is read.
    int32_t size = 0;
    int readError = 0;
    const std::unique_ptr<char, void (*)(void*)> bytes(osReadWholeFileBytes(path, &size, &readError), dsFree);
    if (!bytes) {
        std::fprintf(err, "bodytool: %s: cannot read: %s\n", path, osErrorText(readError));
        return false;
    }
    psPARSER parser;
    parser.SetMacroResolver(&psLOADER::ResolveMacro, psLOADER::Get());
    section.Create();
    if (parser.Parse(bytes.get(), bytes.get() + size, section))
        return true;
    std::fprintf(err, "bodytool: %s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
    return false;
}

int Desc(const char* path, const char* registryName, std::FILE* out, std::FILE* err)
{
    fsmSTATE_FACTORY* registry = Registry(registryName, err);
    if (!registry)
        return 1;
    psLoaderCreate();
    int status = 1;
    psSECTION file;
    if (LoadFile(path, file, err)) {
        psSECTION section = file;
        if (section.GetSectionDef("states").IsNull() &&
            (file.Count() == 0 || !psDataToSection(file.GetValueAt(0), section)))
            section = psSECTION();
        if (section.IsNull()) {
            std::fprintf(err, "bodytool: %s: no description (no \"states\" section)\n", path);
        } else {
            const fsmDESC_REF ref = fsmLibrary().ParseDesc(section, fsmDESC_REF(), "bodytool", registry);
            if (!ref.factory) {
                const dsSTRING name = section.GetStringDef("nameStateFactory", dsSTRING());
                std::fprintf(err, "bodytool: %s: no state registry \"%s\"\n", path, name.CStr());
            } else {
                const psSECTION states = section.GetSectionDef("states");
                const fsmDESC& desc = *ref.description;
                for (int i = 0; i < desc.StateCount(); ++i) {
                    const fsmSTATE_ENTRY& state = desc.GetState(i);
                    const psSECTION own = states.GetSectionDef(state.name.GetStr());
                    if (state.description) {
                        std::fprintf(out, "%s %s", state.name.GetStr(), state.description->kind.GetStr());
                    } else {
                        const dsSTRING type = own.GetStringDef("type", dsSTRING(state.name.GetStr()));
                        std::fprintf(out, "%s ?%s", state.name.GetStr(), type.CStr());
                    }
                    const dsSTRING parent = own.GetStringDef("parent", dsSTRING());
                    if (!parent.IsEmpty())
                        std::fprintf(out, " parent %s", parent.CStr());
                    std::fputc('\n', out);
                }
                std::fflush(out);
                status = std::ferror(out) ? 1 : 0;
            }
        }
    }
    fsmLibrary().Clear();
    psLoaderDestroy();
    return status;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kBodytoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "types") == 0)
        return Types(argv[2], out, err);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "desc") == 0)
        return Desc(argv[2], argc == 4 ? argv[3] : "human", out, err);
    std::fputs(kBodytoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
