// objtool's command line: the command table and its dispatch.
#include "apps/objtool/objtool.h"

#include <cerrno>
#include <cstring>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_load.h"
#include "engine/os/os_file.h"

#include "engine/fio/fio_chunk_list.h"

namespace {

// A row is chosen by its name and argument count together, so one name may hold several rows:
// "export" with two arguments runs objtoolExport, with three objtoolExportWithOptions.
struct COMMAND {
    const char* name;
    const char* args;   // the argument words of the usage text
    // Counts words that are not files too, such as FORMAT or DIST. The dispatch matches it
    // exactly, so run may read args[0] to args[fileCount - 1] without a check of its own.
    int fileCount;      // the arguments after the command
    objtoolCOMMAND_FN run;
};

// clang-format off
const COMMAND kCommands[] = {
    {"template", "FILE", 1, objtoolTemplate},
    {"scene",    "FILE", 1, objtoolScene},
    {"shapes",   "FILE", 1, objtoolShapes},
    {"info",     "FILE", 1, objtoolInfo},
    {"memstats", "FILE", 1, objtoolMemStats},
    {"resave",   "IN OUT", 2, objtoolResave},
    {"picture",  "FILE", 1, objtoolPicture},
    {"convert",  "IN OUT FORMAT", 3, objtoolConvert},
    {"convert",  "IN OUT FORMAT -mips", 4, objtoolConvertMips},
    {"arc",      "FILE.q3darc", 1, objtoolArchive},
    {"pak",      "FILE.q3dpak", 1, objtoolPackage},
    {"lst",      "FILE.q3dlst", 1, objtoolPackageList},
    {"pack",     "LIST OUT", 2, objtoolPack},
    {"extract",  "FILE KIND NAME OUT", 4, objtoolExtract},
    {"export",   "IN OUT", 2, objtoolExport},
    {"export",   "IN OUT OPTIONS.ps", 3, objtoolExportWithOptions},
    {"slo",      "FILE.slo", 1, objtoolLevelObjects},
    {"wheels",   "FILE.cls CLASS DIST", 3, objtoolWheels},
    {"wheels",   "FILE.cls CLASS DIST MODEL.tpl", 4, objtoolWheelsOfModel},
    {"decal",    "FILE.tpl X Y Z NX NY NZ SIZE", 8, objtoolDecal},
};
// clang-format on

void PrintUsage(std::FILE* stream)
{
    std::fputs("usage:", stream);
    // Only the first row follows "usage:" after a plain blank; the whole usage stays on one line.
    const char* separator = " ";
    for (const COMMAND& c : kCommands) {
        std::fprintf(stream, "%sobjtool %s %s", separator, c.name, c.args);
        separator = " | ";
    }
    std::fputs(" | objtool --help\n", stream);
}

}   // namespace

bool objtoolSaveObjectFile(const char* path, const std::function<bool()>& save, std::FILE* err)
{
    // Cleared first because objtoolReportWriteFailure prints whatever errno holds; a value left by
    // an earlier call would name the wrong reason.
    errno = 0;
    fioFILE_DISK disk;
    bool saved = disk.Open(path, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0);
    if (saved) {
        // The save callback gets no file argument and writes through this global, which must be
        // reset before the local disk goes out of scope.
        objSetLoadFile(&disk, false);
        saved = save();
        objSetLoadFile(nullptr, false);
        // Closing can still fail, so its result decides success; after a failed save the output is
        // discarded instead.
        if (saved)
            saved = disk.Close();
        else
            disk.Discard();
    }
    if (!saved)
        objtoolReportWriteFailure(path, err);
    return saved;
}

bool objtoolReadFile(const char* path, fioFILE_MEM& file, std::FILE* err)
{
    errno = 0;
    if (file.LoadFile(path))
        return true;
    // A failure that sets no errno is reported as EIO, so a reason is always printed.
    std::fprintf(err, "objtool: %s: cannot read: %s\n", path, osErrorText(errno != 0 ? errno : EIO));
    return false;
}

void objtoolReportWriteFailure(const char* path, std::FILE* err)
{
    if (errno != 0)
        std::fprintf(err, "objtool: %s: cannot write: %s\n", path, osErrorText(errno));
    else
        std::fprintf(err, "objtool: %s: cannot write\n", path);
}

int objtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // Help counts only as the sole argument; with further words it ends in the usage on err and
    // exit code 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(out);
        return 0;
    }
    // For example, "convert a b F" has argc 5 = 2 + 3 and runs objtoolConvert; one word more
    // matches the next row.
    if (argc >= 2)
        for (const COMMAND& c : kCommands)
            if (std::strcmp(argv[1], c.name) == 0 && argc == 2 + c.fileCount)
                return c.run(argv + 2, out, err);
    PrintUsage(err);
    return 2;
}

void objtoolPrintRefused(const char* path, const char* refusal, std::FILE* err)
{
    // The early end is shared state not tied to path, and it wins over refusal. A caller that
    // tries a second load clears it in between, as objtoolExportWithOptions does.
    if (const fioEARLY_END* early = fioGetEarlyEnd())
        std::fprintf(err, "%s: ends early at byte %d (%s)\n", path, int(early->offset), early->due);
    else
        std::fprintf(err, "%s: %s\n", path, refusal);
}
