/*
 * Turns the names a movie asks for into engine files and wraps what opens so the kit can read it.
 * The opener splits a name into folder, base and extension, lets the extension choose the search,
 * and joins the name's folder to one of three configured folders. Read loads a whole file through
 * Open, while OpenVideo has its own route and gives back either a disk path or bytes. The folders
 * and the memory limit are set by the constructors and only read afterwards. The translator at the
 * end shares none of this and formats texts from the global string table.
 */
#include "engine/ui/ui_gfx_file.h"

#include <algorithm>
#include <string>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/level/loc_localization.h"
#include "engine/os/os_file.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"

namespace ui_new {

// --- QuarnGFile ---------------------------------------------------------------------------

QuarnGFile::~QuarnGFile()
{
    if (m_file)
        fioCloseFile(m_file);
}

const char* QuarnGFile::GetFilePath() const
{
    const char* name = m_file ? m_file->GetName() : nullptr;
    return name ? name : "";
}

int32_t QuarnGFile::Tell() const { return m_file ? m_file->GetPosition() : -1; }
int32_t QuarnGFile::GetLength() const { return m_file ? m_file->GetSize() : -1; }
// Without a file this is 0 rather than -1, so a loop that reads while bytes are left ends at once.
int32_t QuarnGFile::BytesAvailable() const { return m_file ? m_file->GetBytesLeft() : 0; }
int32_t QuarnGFile::GetErrorCode() const { return m_file && m_file->HasError() ? 1 : 0; }

int32_t QuarnGFile::Read(void* buffer, int32_t count)
{
    // Without the sign test a negative count would pass the clamp below and come back as 0, like a
    // read at the end of the file.
    if (!m_file || count < 0)
        return -1;
    // With 30 bytes left, a request for 100 reads 30; at the end the engine read is skipped and
    // the result is 0 unless the file has an error.
    if (count > m_file->GetBytesLeft())
        count = m_file->GetBytesLeft();
    const int32_t got = count > 0 ? m_file->Read(buffer, count) : 0;
    return m_file->HasError() ? -1 : got;
}

// Seek gives the new position, so only its sign matters here; a skip past either end moves nothing
// and gives -1.
int32_t QuarnGFile::Skip(int32_t count) { return Seek(count, 1) < 0 ? -1 : count; }

int32_t QuarnGFile::Seek(int32_t offset, int32_t origin)
{
    if (!m_file)
        return -1;
    // The engine file moves relatively or absolutely only; from the end is
    // an absolute move from the size. A target outside the file is refused
    // and leaves the position.
    int64_t target = offset;
    // The sum is made in 64 bits: position 2,000,000,000 plus offset 2,000,000,000 is refused by
    // the range test instead of wrapping to a negative number.
    if (origin == 1)
        target += m_file->GetPosition();
    else if (origin == 2)
        target += m_file->GetSize();
    else if (origin != 0)
        return -1;
    // The end itself is a valid target. With size 100, origin 2 and offset -10 give 90, offset 0
    // gives 100, and offset 1 is refused.
    if (target < 0 || target > m_file->GetSize())
        return -1;
    // This 1 is the engine file's own flag for an absolute move, not this method's origin 1.
    m_file->Seek(static_cast<int32_t>(target), 1);
    return m_file->HasError() ? -1 : m_file->GetPosition();
}

// --- the folders ------------------------------------------------------------------------

namespace {

bool IsAbsolute(const dsSTRING& folder)
{
    const char* text = folder.CStr();
    // An empty folder counts as relative; testing text[0] first keeps text[1] from being read past
    // its terminator.
    return text[0] == '/' || text[0] == '\\' || (text[0] && text[1] == ':');
}

dsSTRING ReadFolder(const apCONFIG* config, const char* key, const char* workingFolder)
{
    dsSTRING folder;
    // With no configuration the folder stays empty, counts as relative and comes out as the
    // working folder itself.
    if (config)
        config->GetString("CONFIG", key, folder);
    if (IsAbsolute(folder))
        return folder;
    return dsSTRING((std::string(workingFolder ? workingFolder : "") + folder.CStr()).c_str());
}

// The parts of a name asked for: its folder (with its last separator),
// its base name (up to the first '.' of the file name) and its extension
// (after the last '.'), with '\' for every '/'.
struct NAME_PARTS {
    std::string folder;
    std::string base;
    std::string extension;
};

// "ui/hud.v2.gfx" gives folder "ui\", base "hud" and extension "gfx"; the middle "v2" is in none
// of the parts.
NAME_PARTS SplitName(const char* requested)
{
    std::string name = requested ? requested : "";
    for (char& c : name)
        if (c == '/')
            c = '\\';
    NAME_PARTS parts;
    const size_t slash = name.rfind('\\');
    parts.folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // The dots are looked for in the file name alone, so one in a folder name, as in "a.b/menu",
    // does not start an extension.
    const std::string file = name.substr(parts.folder.size());
    parts.base = file.substr(0, file.find('.'));
    const size_t dot = file.rfind('.');
    parts.extension = dot == std::string::npos ? "" : file.substr(dot + 1);
    return parts;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    // The size is tested first because the subtraction is unsigned: for a text shorter than the
    // suffix it would wrap and compare would throw.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The folder followed by the name's own folder, with one separator between.
std::string Join(const dsSTRING& folder, const std::string& subfolder)
{
    std::string path = folder.CStr();
    // An empty folder gets no separator, which would turn a relative path into one from the root.
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + subfolder;
}

// The video's disk file as the decoder opens it: the engine's path of it
// (whose case may differ from the names on disk) mapped to the file's own.
pltUI_OPEN_RESULT DiskVideo(const dsSTRING& enginePath, pltUI_VIDEO_SOURCE& source)
{
    char disk[osMAX_PATH];
    // On failure source stays as the caller left it; OpenVideo has reset it by then.
    if (!osResolvePath(enginePath.CStr(), disk, sizeof disk))
        return pltUI_OPEN_MISSING;
    source.path = disk;
    return pltUI_OPEN_OK;
}

}   // namespace

GFX_FILE_FOLDERS GFX_ReadFileFolders(const apCONFIG* config, const char* workingFolder)
{
    GFX_FILE_FOLDERS folders;
    folders.movies = ReadFolder(config, "PathToGFX", workingFolder);
    folders.flash = ReadFolder(config, "PathToSWF", workingFolder);
    folders.videos = ReadFolder(config, "PathToUSM", workingFolder);
    return folders;
}

int64_t GFX_ReadVideoMemoryLimit(const apCONFIG* config)
{
    int32_t kibibytes = 1024;
    if (config)
        config->GetInt("CONFIG", "GFxVideoFileMemLimitKb", kibibytes);
    // Widened before the multiplication, since 3,000,000 KiB is 3,072,000,000 bytes and does not
    // fit 32 bits. A limit of 0 makes OpenVideo prefer the disk file for each stored video that
    // has one.
    return int64_t(std::max(kibibytes, 0)) * 1024;
}

// --- the file opener ----------------------------------------------------------------------

QuarnGFxFileOpener::QuarnGFxFileOpener()
{
    char working[osMAX_PATH];
    // With an empty working folder, relative folders stay as the configuration writes them.
    if (!osGetCurrentDirectory(working, sizeof working))
        working[0] = 0;
    const apCONFIG* config = apConfigGetGlobal();
    m_folders = GFX_ReadFileFolders(config, working);
    m_videoMemoryLimit = GFX_ReadVideoMemoryLimit(config);
    // Only folders the configuration names: the working folder itself may
    // be a large tree nobody asked to scan.
    dsSTRING value;
    // The keys are read again because m_folders cannot tell an unset key from one that names the
    // working folder.
    for (const char* key : {"PathToGFX", "PathToSWF", "PathToUSM"})
        if (config && config->GetString("CONFIG", key, value) && value.Length() > 0)
            fioDirCacheAddRoot(ReadFolder(config, key, working).CStr());
}

QuarnGFile* QuarnGFxFileOpener::Open(const char* requested)
{
    NAME_PARTS parts = SplitName(requested);
    fioSYSTEM& files = fioSYSTEM::Get();
    const std::string& extension = parts.extension;
    if (extension == "ttf" || extension == "otf" || extension == "ttc") {
        const std::string file = parts.base + "." + extension;
        fioFILE* opened = files.Open(parts.folder.c_str(), file.c_str(), nullptr, fioFLAG_READ);
        // A font a movie names beside it: in the ".gfx" folder.
        if (!opened)
            opened = files.Open(Join(m_folders.movies, parts.folder).c_str(), file.c_str(), nullptr, fioFLAG_READ);
        return opened ? new QuarnGFile(opened) : nullptr;
    }
    if (extension == "usm") {
        fioFILE* file =
            files.Open(Join(m_folders.videos, parts.folder).c_str(), parts.base.c_str(), "usm", fioFLAG_READ);
        return file ? new QuarnGFile(file) : nullptr;
    }
    if (!extension.empty() && extension != "gfx" && extension != "swf")
        return nullptr;
    // A reference into parts, so the cuts below change the name the search uses.
    std::string& base = parts.base;
    // At most one suffix is dropped and the search adds "_pc" itself, so "hud_ps3", "hud_xenon"
    // and "hud" all try "hud_pc" first and then "hud".
    if (EndsWith(base, "_pc"))
        base.resize(base.size() - 3);
    else if (EndsWith(base, "_xenon"))
        base.resize(base.size() - 6);
    else if (EndsWith(base, "_ps3"))
        base.resize(base.size() - 4);
    // The extension asked for plays no part here: a name ending in ".swf" still finds a ".gfx"
    // movie first. The first letter of the kind picks the folder.
    for (const char* kind : {"gfx", "swf"}) {
        const std::string folder = Join(kind[0] == 'g' ? m_folders.movies : m_folders.flash, parts.folder);
        for (const char* suffix : {"_pc", ""})
            if (fioFILE* file = files.Open(folder.c_str(), (base + suffix).c_str(), kind, fioFLAG_READ))
                return new QuarnGFile(file);
    }
    return nullptr;
}

pltUI_OPEN_RESULT QuarnGFxFileOpener::Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    QuarnGFile* file = Open(name.c_str());
    if (!file)
        return pltUI_OPEN_MISSING;
    const int32_t length = file->GetLength();
    pltUI_OPEN_RESULT result = pltUI_OPEN_OK;
    // A length of exactly maxBytes is still read. When the file is missing or too large, bytes
    // keeps what the caller had in it.
    if (length < 0 || uint64_t(length) > maxBytes) {
        result = pltUI_OPEN_TOO_LARGE;
    } else {
        bytes.resize(size_t(length));
        const int32_t got = length > 0 ? file->Read(bytes.data(), length) : 0;
        // A short read trims bytes to what arrived and a failed one empties it; the result stays
        // pltUI_OPEN_OK in both cases.
        bytes.resize(got > 0 ? size_t(got) : 0);
    }
    // Deleting the wrapper closes the engine file, for the refused length as well.
    delete file;
    return result;
}

pltUI_OPEN_RESULT QuarnGFxFileOpener::OpenVideo(const std::string& name, pltUI_VIDEO_SOURCE& source)
{
    // A source used before must not keep its old path or bytes, as the caller gets one or the
    // other.
    source = pltUI_VIDEO_SOURCE();
    const NAME_PARTS parts = SplitName(name.c_str());
    if (parts.extension != "usm")
        return pltUI_OPEN_MISSING;
    const std::string folder = Join(m_folders.videos, parts.folder);
    const char* base = parts.base.c_str();
    fioSYSTEM& files = fioSYSTEM::Get();
    dsSTRING path;
    const fioSYSTEM::PLACE place = files.OpenPlace(folder.c_str(), base, "usm", &path);
    if (place == fioSYSTEM::fioPLACE_DISK)
        return DiskVideo(path, source);
    fioFILE* file =
        place == fioSYSTEM::fioPLACE_STORED ? files.Open(folder.c_str(), base, "usm", fioFLAG_READ) : nullptr;
    if (!file)
        return pltUI_OPEN_MISSING;
    // Held in memory: a large one streams from its disk file when there is
    // one rather than being copied whole.
    const int32_t size = file->GetSize();
    // At the default limit a video of 1,048,576 bytes streams if its disk file opens, while one a
    // byte smaller stays in memory. The same call fills in path for DiskVideo.
    if (size >= m_videoMemoryLimit && fioSYSTEM::DiskOpenError(folder.c_str(), base, "usm", &path) == 0) {
        // The engine file has no owning wrapper here, so each way out has to close it.
        fioCloseFile(file);
        return DiskVideo(path, source);
    }
    source.bytes.resize(size_t(std::max(size, 0)));
    const int32_t got = size > 0 ? file->Read(source.bytes.data(), size) : 0;
    const bool whole = got == size && !file->HasError();
    fioCloseFile(file);
    // Unlike Read, a video is accepted only whole; a partial one is cleared and reported as
    // missing.
    if (!whole || source.bytes.empty()) {
        source.bytes.clear();
        return pltUI_OPEN_MISSING;
    }
    return pltUI_OPEN_OK;
}

// --- the translator -----------------------------------------------------------------------

std::string implGFX_TRANSLATOR::Translate(const std::string& text)
{
    locSTRING_TABLE* table = locGetLocalization();
    if (!table)
        return std::string();
    const size_t comma = text.find(',');
    // Without a comma the position is npos, so the key is the whole text and the loop below does
    // not run.
    const std::string key = text.substr(0, comma);
    std::vector<std::u16string> items;
    for (size_t at = comma; at != std::string::npos;) {
        // "KEY,a,,b" gives the items "a", "" and "b": an empty item keeps its place, so later
        // arguments keep their numbers.
        const size_t next = text.find(',', at + 1);
        const std::string item = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // UTF-8 text never needs more UTF-16 units than it has bytes, so the size plus a
        // terminator is enough.
        std::u16string wide(item.size() + 1, u'\0');
        osUtf8ToWide(item.c_str(), wide.data(), static_cast<int>(wide.size()));
        wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
        items.push_back(std::move(wide));
        at = next;
    }
    // The arguments are made from pointers into items, so items has to be complete first: a
    // growing vector moves its strings. It also has to outlive the Format call.
    std::vector<locFORMAT_ARG> args;
    for (const std::u16string& item : items)
        args.emplace_back(item.c_str());
    const dsWSTRING result = table->Format(table->GetText(key.c_str()), args.data(), static_cast<int>(args.size()));
    const char16_t* wide = result.CStr();
    // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two, so
    // 10 units get 31 bytes with the terminator.
    std::string narrow(std::char_traits<char16_t>::length(wide) * 3 + 1, '\0');
    osWideToUtf8(wide, narrow.data(), static_cast<int>(narrow.size()));
    narrow.resize(std::char_traits<char>::length(narrow.c_str()));
    return narrow;
}

}   // namespace ui_new
