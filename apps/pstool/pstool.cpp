// pstool commands: reading a file, parsing it and reporting or printing.
#include "apps/pstool/pstool.h"
#include "apps/pstool/pstool_ctrl.h"
#include "apps/pstool/pstool_fsm.h"
#include "apps/pstool/pstool_td.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>

#include "engine/ds/ds_string.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

const char kUsage[] = "usage: pstool check|print|fsm FILE.ps | pstool ctrl FILE.ctrl | pstool td FILE.td | pstool "
                      "config | pstool --help\n";

// The bytes of a file: a read-only mapping of a regular file (its pages
// come from the system's file cache: nothing is copied and no fresh memory
// is filled), or a copy read in chunks when the file cannot be mapped.
class FILE_BYTES {
public:
    FILE_BYTES() = default;
    ~FILE_BYTES()
    {
        if (m_mapped != nullptr)
            munmap(m_mapped, m_size);
    }
    FILE_BYTES(const FILE_BYTES&) = delete;
    FILE_BYTES& operator=(const FILE_BYTES&) = delete;

    // False with errno's text in `error` when the file cannot be opened or read.
    bool Read(const char* path, const char*& error)
    {
        std::FILE* file = std::fopen(path, "rb");
        if (file == nullptr) {
            error = std::strerror(errno);
            return false;
        }
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                                fileno(file), 0);
            if (mapped != MAP_FAILED) {
                m_mapped = mapped;
                m_size = static_cast<size_t>(info.st_size);
                std::fclose(file);
                return true;
            }
        }
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            m_copy.insert(m_copy.end(), chunk, chunk + got);
        const bool failed = std::ferror(file) != 0;
        if (failed)
            error = std::strerror(errno);
        std::fclose(file);
        return !failed;
    }

    const char* Data() const { return m_mapped != nullptr ? static_cast<const char*>(m_mapped) : m_copy.data(); }
    size_t Size() const { return m_mapped != nullptr ? m_size : m_copy.size(); }

private:
    void* m_mapped = nullptr;
    size_t m_size = 0;
    std::vector<char> m_copy;
};

}   // namespace

bool pstoolLoadFile(const char* path, psSECTION& section, std::FILE* err)
{
    FILE_BYTES bytes;
    const char* readError = "";
    if (!bytes.Read(path, readError)) {
        std::fprintf(err, "%s: cannot read: %s\n", path, readError);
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
    const char* start = bytes.Data();
    const bool parsed = parser.Parse(start, start + bytes.Size(), section);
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
