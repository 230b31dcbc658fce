// objtool's archive and package writer: "pack LIST OUT" writes the
// ".q3darc" archive or the ".q3dpak" package a list text describes.
//
// The list: one entry a line, "KIND NAME FILE [LANGUAGE [VARIANT]]"
// separated by spaces or tabs (KIND a number, the block kind of the
// preload lists and an archive's bucket, below 256 for archives; NAME the
// entry's name; FILE a path relative to the list's folder; the tags, at
// most 4 characters, for packages only). Blank lines and lines starting
// with "#" are skipped. A line that is not an entry, a file that cannot be
// read or an entry the output refuses prints "LIST(LINE): REASON", writes
// nothing and exits 1.
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "apps/objtool/objtool.h"
#include "engine/archive/arc_writer.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/level/gs_package_file.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"

namespace {

bool EndsWith(const std::string& text, const char* end)
{
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool ReadBytes(const std::string& path, std::vector<unsigned char>& out, int& error)
{
    int32_t size = 0;
    char* bytes = osReadWholeFileBytes(path.c_str(), &size, &error);
    if (!bytes)
        return false;
    out.assign(bytes, bytes + size);
    dsFree(bytes);
    return true;
}

// The outputs a list can go to.
struct OUTPUTS {
    bool package = false;
    arcWRITER archive;
    dsVECTOR<gsPACKAGE_ENTRY> entries;
    dsVECTOR<dsVECTOR<uint8_t>> blocks;
};

// One line of the list into the output; false with the reason.
bool AddLine(const std::string& line, const std::string& folder, OUTPUTS& outputs, std::string& reason)
{
    std::istringstream fields(line);
    std::string bucketText, name, file, language, variant, extra;
    if (!(fields >> bucketText >> name >> file) || (fields >> language && fields >> variant && fields >> extra)) {
        reason = "not \"KIND NAME FILE [LANGUAGE [VARIANT]]\"";
        return false;
    }
    if (language.size() > 4 || variant.size() > 4 || (!outputs.package && !language.empty())) {
        reason = outputs.package ? "a tag of at most 4 characters" : "archive entries have no tags";
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long bucket = std::strtoul(bucketText.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || bucketText[0] == '-' || bucket > 0xFFFFFFFFul) {
        reason = "kind '" + bucketText + "' is not a number";
        return false;
    }
    const std::string path = file[0] == '/' ? file : folder + file;
    std::vector<unsigned char> data;
    int error = 0;
    if (!ReadBytes(path, data, error)) {
        reason = path + ": cannot read: " + osErrorText(error);
        return false;
    }
    if (!outputs.package)
        return outputs.archive.Add(uint32_t(bucket), name, data, reason);
    gsPACKAGE_ENTRY entry;
    entry.name = name.c_str();
    entry.kind = int32_t(uint32_t(bucket));
    std::snprintf(entry.language, sizeof entry.language, "%s", language.c_str());
    std::snprintf(entry.variant, sizeof entry.variant, "%s", variant.c_str());
    outputs.entries.Push(entry);
    dsVECTOR<uint8_t> block;
    for (const unsigned char b : data)
        block.Push(b);
    outputs.blocks.Push(block);
    return true;
}

}   // namespace

int objtoolPack(const char* const* args, std::FILE* out, std::FILE* err)
{
    (void)out;
    const std::string list = args[0];
    const std::string target = args[1];
    OUTPUTS outputs;
    outputs.package = EndsWith(target, ".q3dpak");
    if (!outputs.package && !EndsWith(target, ".q3darc")) {
        std::fprintf(err, "%s: pack writes archives (\".q3darc\") and packages (\".q3dpak\")\n", target.c_str());
        return 1;
    }
    std::vector<unsigned char> text;
    int error = 0;
    if (!ReadBytes(list, text, error)) {
        std::fprintf(err, "objtool: %s: cannot read: %s\n", list.c_str(), osErrorText(error));
        return 1;
    }
    const size_t cut = list.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : list.substr(0, cut + 1);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string reason;
        if (!AddLine(line, folder, outputs, reason)) {
            std::fprintf(err, "%s(%d): %s\n", list.c_str(), number, reason.c_str());
            return 1;
        }
    }
    std::vector<unsigned char> bytes;
    if (outputs.package) {
        const dsVECTOR<uint8_t> package = gsWritePackage(outputs.entries, outputs.blocks);
        if (package.IsEmpty()) {
            std::fprintf(err, "%s: the package would reach 2 GB\n", target.c_str());
            return 1;
        }
        bytes.assign(package.Data(), package.Data() + package.Count());
    } else {
        bytes = outputs.archive.Bytes();
    }
    errno = 0;
    fioFILE_DISK disk;
    bool saved = disk.Open(target.c_str(), fioFLAG_WRITE, 0);
    if (saved) {
        saved = disk.Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size()) && !disk.HasWriteFailed();
        if (saved)
            saved = disk.Close();
        else
            disk.Discard();
    }
    if (!saved) {
        objtoolReportWriteFailure(target.c_str(), err);
        return 1;
    }
    return 0;
}
