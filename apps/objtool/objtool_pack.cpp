// objtool's archive writer: "pack LIST OUT" writes the ".q3darc" archive a
// list text describes.
//
// The list: one entry a line, "BUCKET NAME FILE" separated by spaces or
// tabs (BUCKET a number below 256, the block kind of the preload lists;
// NAME the entry's name; FILE a path relative to the list's folder).
// Blank lines and lines starting with "#" are skipped. A line that is not
// an entry, a file that cannot be read or an entry the archive refuses
// prints "LIST(LINE): REASON", writes nothing and exits 1.
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "apps/objtool/objtool.h"
#include "engine/archive/arc_writer.h"
#include "engine/fio/fio_file_disk.h"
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

// One line of the list into the writer; false with the reason.
bool AddLine(const std::string& line, const std::string& folder, arcWRITER& writer, std::string& reason)
{
    std::istringstream fields(line);
    std::string bucketText, name, file, extra;
    if (!(fields >> bucketText >> name >> file) || (fields >> extra)) {
        reason = "not \"BUCKET NAME FILE\"";
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long bucket = std::strtoul(bucketText.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || bucketText[0] == '-' || bucket > 0xFFFFFFFFul) {
        reason = "bucket '" + bucketText + "' is not a number";
        return false;
    }
    const std::string path = file[0] == '/' ? file : folder + file;
    std::vector<unsigned char> data;
    int error = 0;
    if (!ReadBytes(path, data, error)) {
        reason = path + ": cannot read: " + osErrorText(error);
        return false;
    }
    return writer.Add(uint32_t(bucket), name, data, reason);
}

}   // namespace

int objtoolPack(const char* const* args, std::FILE* out, std::FILE* err)
{
    (void)out;
    const std::string list = args[0];
    const std::string target = args[1];
    if (!EndsWith(target, ".q3darc")) {
        std::fprintf(err, "%s: pack writes archives (\".q3darc\") only\n", target.c_str());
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
    arcWRITER writer;
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string reason;
        if (!AddLine(line, folder, writer, reason)) {
            std::fprintf(err, "%s(%d): %s\n", list.c_str(), number, reason.c_str());
            return 1;
        }
    }
    const std::vector<unsigned char> bytes = writer.Bytes();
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
