// pstool commands: reading a file, parsing it and reporting or printing.
#include "apps/pstool/pstool.h"
#include "apps/pstool/pstool_ctrl.h"
#include "apps/pstool/pstool_fsm.h"
#include "apps/pstool/pstool_mtl.h"
#include "apps/pstool/pstool_smt.h"
#include "apps/pstool/pstool_td.h"
#include "apps/pstool/pstool_usable.h"

#include <cstring>
#include <memory>

#include "engine/ds/ds_string.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

const char kUsage[] = "usage: pstool check|print|fsm|mtl FILE.ps | pstool smt FILE.ps NAME | pstool ctrl FILE.ctrl | "
                      "pstool usable FILE.cls CLASS | pstool td FILE.td | pstool config | pstool --help\n";

}   // namespace

bool pstoolLoadFile(const char* path, psSECTION& section, std::FILE* err)
{
    // Only a regular file below 2 GB is read (a FIFO would wait for ever,
    // a device never end).
    int32_t size = 0;
    int readError = 0;
    const std::unique_ptr<char, void (*)(void*)> bytes(osReadWholeFileBytes(path, &size, &readError), dsFree);
    if (!bytes) {
        std::fprintf(err, "pstool: %s: cannot read: %s\n", path, osErrorText(readError));
        return false;
    }
    // Macro references ("#set.key") resolve through the loader, as when the
    // game loads the file, and fail with its message.
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    psPARSER parser;
    parser.SetMacroResolver(&psLOADER::ResolveMacro, psLOADER::Get());
    section.Create();
    // The excerpt of a fault points into the bytes, which live to the end.
    const bool parsed = parser.Parse(bytes.get(), bytes.get() + size, section);
    if (ownLoader)
        psLoaderDestroy();
    if (parsed)
        return true;

    const char* message = parser.GetError().CStr();
    std::fprintf(err, "%s(%d): %s\n", path, parser.GetLine(), message);
    dsSTRING excerpt = parser.GetExcerpt();
    if (!excerpt.IsEmpty()) {
        // The excerpt's line ends are written as line feeds (a lone CR would
        // draw the next line over the faulty one), and the report ends with one.
        const char* text = excerpt.CStr();
        const int length = excerpt.Length();
        for (int i = 0; i < length; ++i) {
            if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
                continue;
            std::fputc(text[i] == '\r' ? '\n' : text[i], err);
        }
        if (text[length - 1] != '\n' && text[length - 1] != '\r')
            std::fputc('\n', err);
    }
    return false;
}

namespace {

// Prints the effective configuration: the base with the machine's local copy
// over it (the local copy's own header left out). Exit 1 when the
// configuration cannot be started.
int PrintConfig(std::FILE* out, std::FILE* err)
{
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    int code = 1;
    // Read-only: showing the settings never creates the save folder, keeps,
    // moves, saves or removes a file.
    if (apConfigCreateGlobal("game.cfg", true)) {
        const psSECTION& own = apConfigGetGlobal()->GetSection();
        psSECTION effective = own.GetLink(0).Clone();
        psSECTION local = own.Clone();
        local.RemoveKey("cfg_header");
        effective.Merge(local, PS_SET_REPLACE);
        dsSTRING text = effective.ToText();
        std::fwrite(text.CStr(), 1, size_t(text.Length()), out);
        std::fflush(out);
        code = std::ferror(out) ? 1 : 0;
        apConfigDestroyGlobal();
    } else {
        std::fputs("pstool: the configuration cannot be started\n", err);
    }
    if (ownLoader)
        psLoaderDestroy();
    return code;
}

}   // namespace

int pstoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        std::fflush(out);
        return std::ferror(out) ? 1 : 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "config") == 0)
        return PrintConfig(out, err);
    if (argc == 4 && std::strcmp(argv[1], "smt") == 0)
        return pstoolSmt(argv[2], argv[3], out, err);
    if (argc == 4 && std::strcmp(argv[1], "usable") == 0)
        return pstoolUsable(argv[2], argv[3], out, err);
    if (argc != 3) {
        std::fputs(kUsage, err);
        return 2;
    }
    const char* command = argv[1];
    const char* path = argv[2];
    const bool check = std::strcmp(command, "check") == 0;
    const bool print = std::strcmp(command, "print") == 0;
    if (std::strcmp(command, "ctrl") == 0)
        return pstoolCtrl(path, out, err);
    if (std::strcmp(command, "fsm") == 0)
        return pstoolFsm(path, out, err);
    if (std::strcmp(command, "td") == 0)
        return pstoolTd(path, out, err);
    if (std::strcmp(command, "mtl") == 0)
        return pstoolMtl(path, out, err);
    if (!check && !print) {
        std::fputs(kUsage, err);
        return 2;
    }

    psSECTION section;
    if (!pstoolLoadFile(path, section, err))
        return 1;
    if (check) {
        std::fprintf(out, "%s: ok\n", path);
    } else {
        dsSTRING text = section.ToText();
        std::fwrite(text.CStr(), 1, size_t(text.Length()), out);
    }
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}
