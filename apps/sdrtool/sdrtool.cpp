// sdrtool commands: shader sources as the shader compiler reads them.
#include "apps/sdrtool/sdrtool.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/video/d3d9/d3d_sdr_compiler.h"
#include "engine/video/vid_sdrc_archive.h"
#include "engine/video/vid_sdrc_preprocess.h"

namespace {

// Runs one of two commands on shader files and turns the outcome into an exit code. sdrtoolRun
// picks the command from the argument count and its name, then passes the return value of
// Preprocess or List straight back. Results go to out and complaints to err, both supplied by the
// caller. This usage text goes to out when help is asked for and to err when the command line fits
// no form.
const char kUsage[] = "usage: sdrtool preprocess FILE [DEFINE ...] | sdrtool list FILE.sdrc | sdrtool --help\n";

int Preprocess(const char* path, int defineCount, const char* const* defines, std::FILE* out, std::FILE* err)
{
    // The compiler takes folder, base name and extension apart, so "shaders/lit/water.v2.sdr"
    // becomes "shaders/lit/", "water.v2" and "sdr". The folder keeps its slash, and a bare file
    // name gets "./".
    const std::string file(path);
    const size_t cut = file.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string("./") : file.substr(0, cut + 1);
    const std::string part = cut == std::string::npos ? file : file.substr(cut + 1);
    const size_t dot = part.rfind('.');
    const std::string baseName = dot == std::string::npos ? part : part.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : part.substr(dot + 1);

    // "NAME" defines NAME as "1", "NAME=TEXT" as TEXT; anything else is
    // refused before a file is read.
    std::vector<std::string> names, texts;
    for (int i = 0; i < defineCount; ++i) {
        const std::string define(defines[i]);
        const size_t equals = define.find('=');
        // Without '=' the position is npos and substr takes the whole text. Only the first '='
        // splits, so "A=B=C" defines A as "B=C" and "FOG=" defines FOG as empty text.
        names.push_back(define.substr(0, equals));
        texts.push_back(equals == std::string::npos ? std::string("1") : define.substr(equals + 1));
        if (!vid_sdrc::IsMacroName(names.back().c_str())) {
            std::fprintf(err,
                         "sdrtool: malformed define \"%s\": NAME or NAME=TEXT, NAME a letter or '_' then "
                         "letters, digits and '_'\n",
                         defines[i]);
            return 2;
        }
    }
    // The entries point into the strings of names and texts, so they are taken only once both
    // vectors have stopped growing. Both must outlive the PreprocessSource call.
    std::vector<vid_sdrc::MACRO> macros;
    for (size_t i = 0; i < names.size(); ++i)
        macros.push_back({names[i].c_str(), texts[i].c_str()});
    // A pair of nulls marks the end, as the list is passed without a count.
    macros.push_back({nullptr, nullptr});

    // The source as the shader compiler opens it: only a regular file
    // below 2 GB, so a FIFO or a device is refused at once.
    errno = 0;
    if (osFILE_HANDLE probe = osOpenFile(path, osFILE_READ)) {
        osCloseFile(probe);
    } else {
        // errno was cleared before the open, so a zero here means the open gave no reason, and
        // ENOENT stands in.
        std::fprintf(err, "sdrtool: %s: cannot read: %s\n", path, osErrorText(errno != 0 ? errno : ENOENT));
        return 1;
    }
    vid_sdrc::INCLUDE_LIST includes;
    std::string text, error;
    switch (d3dSDR_COMPILER::PreprocessSource(folder.c_str(), baseName.c_str(), extension.c_str(), macros.data(),
                                              &includes, text, error)) {
    case d3dSDR_PREPROCESS::NO_SOURCE:
        std::fprintf(err, "sdrtool: %s: cannot read: %s\n", path, "read failed");
        return 1;
    case d3dSDR_PREPROCESS::FAILED: std::fprintf(err, "%s\n", error.c_str()); return 1;
    case d3dSDR_PREPROCESS::OK: break;
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fprintf(out, "includes:\n");
    for (const dsSTRING& name : includes)
        std::fprintf(out, "%s\n", name.CStr());
    return 0;
}

int List(const char* path, std::FILE* out, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* bytes = osReadWholeFileBytes(path, &size, &readError);
    if (!bytes) {
        std::fprintf(err, "sdrtool: %s: cannot read: %s\n", path, osErrorText(readError));
        return 1;
    }
    vid_sdrc::LOCAL_ARCHIVE_FILE file;
    std::string error;
    const bool read =
        vid_sdrc::ReadLocalArchiveFile(reinterpret_cast<const uint8_t*>(bytes), size_t(size), file, error);
    // Freed before the result is looked at, so both outcomes release it. Everything printed below
    // comes from file.
    dsFree(bytes);
    if (!read) {
        std::fprintf(err, "sdrtool: %s: damaged shader archive: %s\n", path, error.c_str());
        return 1;
    }
    std::fprintf(out, "version %d\nincludes:\n", vid_sdrc::SDRC_LOCAL_VERSION);
    for (const auto& include : file.includes)
        std::fprintf(out, "%s %08x\n", include.name.c_str(), include.stamp);
    std::fprintf(out, "entries:\n");
    for (const auto& entry : file.entries) {
        std::fprintf(out, "%s %d bytes", entry.kind == 0 ? "vertex" : "pixel", entry.size);
        // The numbers in bits count from 1, so bit 1 names defines[0] and bit 3 names defines[2].
        for (uint8_t bit : entry.bits)
            std::fprintf(out, " %s", file.defines[bit - 1u].c_str());
        std::fprintf(out, "\n");
    }
    return 0;
}

}   // namespace

int sdrtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    // Three arguments are the least that hold a FILE; the defines start at argv[3], so argc 5
    // passes two of them.
    if (argc >= 3 && std::strcmp(argv[1], "preprocess") == 0)
        return Preprocess(argv[2], argc - 3, argv + 3, out, err);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return List(argv[2], out, err);
    std::fputs(kUsage, err);
    return 2;
}
