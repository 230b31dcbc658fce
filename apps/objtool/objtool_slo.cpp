// objtool's level-object command: "slo FILE.slo" prints "version V, N
// records" (N the header's count), then one line per record: the name the
// restorer would give it ("slo_0", "slo_1", ...), its class and its flag. A
// file that is not one, or is cut short or lies, prints what was read, then
// "FILE: REASON" on stderr, exit 1.
#include "apps/objtool/objtool.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_slo_file.h"

int objtoolLevelObjects(const char* const* args, std::FILE* out, std::FILE* err)
{
    const char* path = args[0];
    fioFILE_MEM file;
    if (!objtoolReadFile(path, file, err))
        return 1;
    objSLO_HEADER header;
    dsSTRING error;
    int32_t index = 0;
    bool printedHeader = false;
    const bool read = objReadSloFile(
        file, header,
        [&](const objSLO_RECORD& record) {
            if (!printedHeader) {
                std::fprintf(out, "version %d, %d records\n", int(header.version), int(header.count));
                printedHeader = true;
            }
            std::fprintf(out, "slo_%d %s flag %d\n", int(index++), record.className.CStr(), int(record.flag));
        },
        error);
    if (!printedHeader && header.version >= 0)
        std::fprintf(out, "version %d, %d records\n", int(header.version), int(header.count));
    if (!read) {
        std::fprintf(err, "%s: %s\n", path, error.CStr());
        return 1;
    }
    return 0;
}
