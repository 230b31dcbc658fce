// The movie kit's file access on the engine's side: the file opener the
// kit's loader reads movies and their fonts through, the engine file it
// hands out, and the kit's URL builder and translator.
//
// Folders (section "CONFIG"): "PathToGFX" for ".gfx" movies, "PathToSWF" for
// ".swf" movies, "PathToUSM" for "usm" videos, each empty when missing. A
// folder that is not absolute (a leading separator, or a drive letter and a
// colon) is taken from the working folder. Each folder set is a root of the
// directory cache (fio_dir_cache.h), so a file moved below it is still found.
//
// A movie (extension "gfx", "swf" or none) asked for as DIR/NAME is looked
// for, with any platform suffix ("_pc", "_xenon", "_ps3") dropped from NAME:
// the ".gfx" folder with DIR\NAME_pc.gfx, then DIR\NAME.gfx, then the ".swf"
// folder with DIR\NAME_pc.swf and DIR\NAME.swf. Each is opened through the
// engine's file system, which serves files it holds in memory from there.
// Fonts ("ttf", "otf", "ttc") open by the name given, else from the ".gfx"
// folder (a font beside the movies); a video ("usm") opens from the video
// folder; any other extension opens nothing.
//
// A video is decoded from memory when the file system holds it there and
// it is smaller than the video memory limit ("CONFIG"
// "GFxVideoFileMemLimitKb", default 1024, in KiB) or not on disk too;
// otherwise it is streamed from its disk file.
//
// The kit calls the opener under the kit manager's lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "platform/uikit/plt_ui_movie.h"

class apCONFIG;
class fioFILE;

namespace ui_new {

// An engine file as the kit reads it; it owns the file and closes it.
class QuarnGFile {
public:
    explicit QuarnGFile(fioFILE* file) : m_file(file) {}
    ~QuarnGFile();
    QuarnGFile(const QuarnGFile&) = delete;
    QuarnGFile& operator=(const QuarnGFile&) = delete;

    bool IsValid() const { return m_file != nullptr; }
    // The engine file's name; empty when it has none.
    const char* GetFilePath() const;
    int32_t Tell() const;
    int32_t GetLength() const;
    int32_t BytesAvailable() const;
    // 1 after a read or seek error of the engine file, else 0.
    int32_t GetErrorCode() const;
    // Reads at most count bytes (no more than are left); the count read,
    // -1 on an error.
    int32_t Read(void* buffer, int32_t count);
    // Moves by count bytes; count, -1 on an error.
    int32_t Skip(int32_t count);
    // Origin 0 from the start, 1 from the position, 2 from the end; the new
    // position, -1 on an error (a target outside the file among them).
    int32_t Seek(int32_t offset, int32_t origin);

private:
    fioFILE* m_file;
};

// The movie and video folders of a configuration.
struct GFX_FILE_FOLDERS {
    dsSTRING movies;   // ".gfx"
    dsSTRING flash;    // ".swf"
    dsSTRING videos;   // "usm"
};

// The folders of the configuration (null: none set), made absolute from
// workingFolder (a trailing separator expected) where they are relative.
GFX_FILE_FOLDERS GFX_ReadFileFolders(const apCONFIG* config, const char* workingFolder);

// The video memory limit of the configuration in bytes ("CONFIG"
// "GFxVideoFileMemLimitKb" KiB, default 1024; below 0 is 0).
int64_t GFX_ReadVideoMemoryLimit(const apCONFIG* config);

class QuarnGFxFileOpener final : public pltUI_FILE_OPENER {
public:
    // The folders and the video memory limit of the global configuration,
    // the folders from the working folder, each set one registered with the
    // directory cache.
    QuarnGFxFileOpener();
    explicit QuarnGFxFileOpener(GFX_FILE_FOLDERS folders, int64_t videoMemoryLimit = 1024 * 1024)
        : m_folders(static_cast<GFX_FILE_FOLDERS&&>(folders)), m_videoMemoryLimit(videoMemoryLimit)
    {
    }

    // The file the kit asks for by the search order above; null when none
    // opens. The caller owns it.
    QuarnGFile* Open(const char* name);
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override;
    // The video DIR/NAME.usm of the video folder: its disk path or its
    // bytes held in memory, as above; missing for any other extension.
    pltUI_OPEN_RESULT OpenVideo(const std::string& name, pltUI_VIDEO_SOURCE& source) override;
    const GFX_FILE_FOLDERS& GetFolders() const { return m_folders; }
    // In bytes.
    int64_t GetVideoMemoryLimit() const { return m_videoMemoryLimit; }

private:
    GFX_FILE_FOLDERS m_folders;
    int64_t m_videoMemoryLimit = 1024 * 1024;
};

// The kit's URL builder: the name asked for is the name opened.
class implGFX_URL final : public pltUI_URL_BUILDER {
public:
    std::string BuildUrl(const std::string& requested) override { return requested; }
};

// The kit's translator over the game's string table (loc_localization.h):
// "KEY,ITEM,ITEM..." is the text of KEY with the items as its arguments
// (wide texts, "%s1", "%s2" ...); a missing key or no table gives the empty
// text. Main thread (the table has no lock).
class implGFX_TRANSLATOR final : public pltUI_TRANSLATOR {
public:
    std::string Translate(const std::string& key) override;
};

}   // namespace ui_new
