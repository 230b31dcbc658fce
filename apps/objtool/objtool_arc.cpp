// objtool's archive command: "arc" lists the entries of a ".q3darc" archive.
#include <cerrno>
#include <string>

#include "apps/objtool/objtool.h"
#include "engine/archive/arc_archive.h"
#include "engine/os/os_file.h"

int objtoolArchive(const char* const* args, std::FILE* out, std::FILE* err)
{
    // A parent archive is looked for beside the archive itself.
    std::string folder(args[0]);
    size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut + 1);
    // Only a regular file below 2 GB is opened, as the archive reader opens
    // it: a FIFO or a device is refused at once.
    errno = 0;
    if (osFILE_HANDLE probe = osOpenFile(args[0], osFILE_READ)) {
        osCloseFile(probe);
    } else {
        std::fprintf(err, "objtool: %s: cannot read: %s\n", args[0], osErrorText(errno != 0 ? errno : EIO));
        return 1;
    }
    arcCreateManager();
    arcMANAGER* manager = arcGetManager();
    manager->AddSearchPath(folder.c_str());
    arcARCHIVE* archive = manager->Open(args[0]);
    if (!archive) {
        std::fprintf(err, "%s: not an archive\n", args[0]);
        arcDestroyManager();
        return 1;
    }
    for (const arcENTRY& e : archive->GetEntries()) {
        if (e.offset == arcIN_PARENT)
            std::fprintf(out, "%s bucket %u parent\n", e.name.c_str(), e.bucket & 0xFF);
        else
            std::fprintf(out, "%s bucket %u unpacked %u packed %u\n", e.name.c_str(), e.bucket & 0xFF, e.unpackedSize,
                         e.packedSize);
    }
    manager->Release(archive);
    arcDestroyManager();
    return 0;
}
