// objtool's extract command: "extract FILE KIND NAME OUT" writes the bytes
// of the entry NAME of kind KIND (an archive's bucket) of a ".q3darc"
// archive or a ".q3dpak" package to OUT. The first entry of that kind and
// name (ignoring case) is taken; none prints "FILE: no entry NAME of kind
// KIND" and exits 1.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/objtool/objtool.h"
#include "engine/archive/arc_archive.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_package_file.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"

namespace {

bool EndsWith(const std::string& text, const char* end)
{
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The entry of an archive; false when it is missing or does not inflate.
bool FromArchive(const char* path, uint32_t kind, const char* name, std::vector<unsigned char>& out, std::FILE* err)
{
    std::string folder(path);
    const size_t cut = folder.find_last_of('/');
    folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut + 1);
    arcCreateManager();
    arcMANAGER* manager = arcGetManager();
    manager->AddSearchPath(folder.c_str());
    arcARCHIVE* archive = manager->Open(path);
    bool found = false;
    if (!archive) {
        std::fprintf(err, "%s: not an archive\n", path);
    } else if (arcENTRY_STREAM* stream = archive->OpenEntry(archive->FindEntry(kind, name))) {
        if (stream->Load()) {
            out.resize(size_t(stream->GetSize()));
            found = out.empty() || stream->Read(out.data(), int32_t(out.size())) == int32_t(out.size());
        }
        if (!found)
            std::fprintf(err, "%s: entry %s of kind %u does not unpack\n", path, name, kind);
        arcCloseStream(stream);
    } else {
        std::fprintf(err, "%s: no entry %s of kind %u\n", path, name, kind);
    }
    if (archive)
        manager->Release(archive);
    arcDestroyManager();
    return found;
}

// The block of a package; false when the directory is damaged or the entry
// is missing.
bool FromPackage(const char* path, uint32_t kind, const char* name, std::vector<unsigned char>& out, std::FILE* err)
{
    int32_t size = 0;
    int error = 0;
    char* bytes = osReadWholeFileBytes(path, &size, &error);
    if (!bytes) {
        std::fprintf(err, "objtool: %s: cannot read: %s\n", path, osErrorText(error));
        return false;
    }
    fioFILE_MEM file;
    file.OpenBuffer(bytes, size, fioFLAG_READ);
    dsVECTOR<gsPACKAGE_ENTRY> entries;
    int32_t bad = 0;
    bool found = false;
    if (!gsReadPackageDirectory(file, entries, &bad)) {
        std::fprintf(err, "%s: entry %d lies outside the file\n", path, bad);
    } else {
        for (const gsPACKAGE_ENTRY& e : entries)
            if (!found && uint32_t(e.kind) == kind && strcasecmp(e.name.CStr(), name) == 0) {
                out.assign(bytes + e.offset, bytes + e.offset + e.size);
                found = true;
            }
        if (!found)
            std::fprintf(err, "%s: no entry %s of kind %u\n", path, name, kind);
    }
    file.Close();
    dsFree(bytes);
    return found;
}

}   // namespace

int objtoolExtract(const char* const* args, std::FILE* out, std::FILE* err)
{
    (void)out;
    const std::string path = args[0];
    char* end = nullptr;
    errno = 0;
    const unsigned long kind = std::strtoul(args[1], &end, 10);
    if (*args[1] == 0 || *end != 0 || errno != 0 || args[1][0] == '-' || kind > 0xFFFFFFFFul) {
        std::fprintf(err, "%s: kind '%s' is not a number\n", path.c_str(), args[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    bool found = false;
    if (EndsWith(path, ".q3darc"))
        found = FromArchive(path.c_str(), uint32_t(kind), args[2], bytes, err);
    else if (EndsWith(path, ".q3dpak"))
        found = FromPackage(path.c_str(), uint32_t(kind), args[2], bytes, err);
    else
        std::fprintf(err, "%s: extract reads archives (\".q3darc\") and packages (\".q3dpak\")\n", path.c_str());
    if (!found)
        return 1;
    errno = 0;
    fioFILE_DISK disk;
    bool saved = disk.Open(args[3], fioFLAG_WRITE, 0);
    if (saved) {
        saved = (bytes.empty() || disk.Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size())) &&
                !disk.HasWriteFailed();
        if (saved)
            saved = disk.Close();
        else
            disk.Discard();
    }
    if (!saved) {
        objtoolReportWriteFailure(args[3], err);
        return 1;
    }
    return 0;
}
