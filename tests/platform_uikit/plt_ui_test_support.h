// Shared pieces of the movie kit's tests: a counting system allocator, the
// kit's system started on it for one test, movies served from memory, and
// the font the tests shape with.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/uikit/plt_ui_movie.h"

namespace uikittest {

// Pages from aligned_alloc, counted; Free checks the size it is given.
class COUNTING_ALLOC final : public pltUI_SYS_ALLOC {
public:
    void* Alloc(size_t size, size_t align) override
    {
        bytes += size;
        ++allocs;
        return std::aligned_alloc(std::max<size_t>(align, 16), size);
    }
    bool Free(void* p, size_t size, size_t) override
    {
        bytes -= size;
        ++frees;
        std::free(p);
        return true;
    }
    std::atomic<int64_t> bytes{0};
    std::atomic<int> allocs{0};
    std::atomic<int> frees{0};
};

// The kit's system for one test.
class KIT_SYSTEM {
public:
    KIT_SYSTEM() { EXPECT_TRUE(pltUiSystemStart(alloc)); }
    ~KIT_SYSTEM() { pltUiSystemStop(); }
    COUNTING_ALLOC alloc;
};

// Files by name; names not given fall through to the disk.
class MEMORY_OPENER final : public pltUI_FILE_OPENER {
public:
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return disk.Read(name, maxBytes, bytes);
        if (it->second.size() > maxBytes)
            return pltUI_OPEN_TOO_LARGE;
        bytes.assign(it->second.begin(), it->second.end());
        return pltUI_OPEN_OK;
    }
    std::map<std::string, std::string> files;
    pltUI_DISK_FILE_OPENER disk;
};

// Debian's fonts-dejavu-core, one of ./dev's packages.
inline const char* const kFontSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kFontSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

inline std::vector<uint8_t> ReadFontFile(const char* path)
{
    std::vector<uint8_t> bytes;
    pltUI_DISK_FILE_OPENER disk;
    EXPECT_EQ(disk.Read(path, pltUI_FONT_MAX_BYTES, bytes), pltUI_OPEN_OK) << path;
    return bytes;
}

// A loader over an opener that serves the movie "m.gfx" with text.
struct MOVIE_FIXTURE {
    KIT_SYSTEM kit;
    MEMORY_OPENER opener;
    pltUI_LOADER loader;
    pltUI_MOVIE_DEF* def = nullptr;
    pltUI_VIEW* view = nullptr;

    // A view of the movie; a failure to load fails the test.
    bool Load(const std::string& text)
    {
        opener.files["m.gfx"] = text;
        loader.SetFileOpener(&opener);
        std::string error;
        def = loader.CreateMovie("m.gfx", nullptr, &error);
        EXPECT_TRUE(def) << error;
        if (!def)
            return false;
        view = def->CreateInstance();
        return true;
    }
    ~MOVIE_FIXTURE()
    {
        if (view)
            view->Release();
        if (def)
            def->Release();
    }
    std::string Text(const char* path) const
    {
        pltUI_VALUE v;
        return view->GetVariable(path, v) ? v.ToText() : "(missing)";
    }
};

}   // namespace uikittest
