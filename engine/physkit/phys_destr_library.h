// The destruction asset library: the physics assets of the templates by
// name ("crate.hkx"), read (engine/physkit/phys_asset.h) from the bytes of
// a template's "hkxData" block or from a file. Bytes that are no whole,
// sound asset are refused with one log line and give no asset; a name is
// reported once (missing or refused), however often it is looked up. The
// kit-based system creates the library when the kit starts and deletes it
// when the kit stops; while it exists it is the global library
// (physGetDestrLibrary). Assets stay loaded for the life of the library.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/physkit/phys_asset.h"

class physGFX_SHAPE;

// Ties a graphics shape to the asset that made it, under the owning
// instance's template name: the graphics of piece `piece` of the tree of
// body (system, body), with the piece flags of its node. The asset keeps
// its records (and with them the shapes) until it goes.
struct physDESTR_ASSET_RECORD {
    std::string name;
    int32_t system = 0;
    int32_t body = 0;
    int32_t piece = 0;
    std::shared_ptr<physGFX_SHAPE> shape;
    uint8_t flags = 0;
};

// One loaded physics asset.
struct physDESTR_ASSET {
    enum : uint8_t {
        IN_PLACE = 0x01,       // loaded from memory (a template's block)
        PIECES_BOUND = 0x02,   // its pieces have graphics shapes
    };
    std::string name;
    // 1 at creation, one more for each lookup that found it.
    int32_t refCount = 1;
    uint8_t state = 0;
    physASSET data;
    // physAssetStamp (data), taken as the asset was loaded (data stays
    // as it was read): the mark of the asset in a saved state.
    uint32_t stamp = 0;
    std::vector<physDESTR_ASSET_RECORD> records;

    void AddObject(physDESTR_ASSET_RECORD record) { records.push_back(std::move(record)); }
    void MarkInPlace() { state |= IN_PLACE; }
};

class physDESTR_LIBRARY {
public:
    physDESTR_LIBRARY();
    virtual ~physDESTR_LIBRARY();
    physDESTR_LIBRARY(const physDESTR_LIBRARY&) = delete;
    physDESTR_LIBRARY& operator=(const physDESTR_LIBRARY&) = delete;

    // The asset held under name; otherwise, with size > 0, the asset read
    // from the bytes under that name (marked in place). Null for a new name
    // without bytes or whose bytes are refused.
    virtual physDESTR_ASSET* LoadFromMemory(const std::string& name, int32_t size, const void* bytes);
    // The asset held under name; otherwise the one read from the file at
    // path; with an empty path, from name in the folder of the
    // configuration value "Physics"."pathHKX". Null when there is no such
    // file (one line on the diagnostic output names the asset and the
    // file, the first time), it is empty or its bytes are refused.
    virtual physDESTR_ASSET* LoadByName(const std::string& name, const std::string& path);
    // The asset of that exact name with its count increased; null when
    // there is none.
    physDESTR_ASSET* Find(const std::string& name);
    // Holds a new asset of data under name; answers Find (name).
    physDESTR_ASSET* Add(const std::string& name, physASSET data);
    int32_t GetAssetCount() const { return int32_t(m_assets.size()); }

private:
    physDESTR_ASSET* Read(const std::string& name, const uint8_t* bytes, size_t size);
    // True the first time for a name: its report is due.
    bool FirstReport(const std::string& name) { return m_reported.insert(name).second; }

    std::vector<std::unique_ptr<physDESTR_ASSET>> m_assets;
    // The names reported missing or refused.
    std::set<std::string> m_reported;
};

// The current library; null when none exists.
physDESTR_LIBRARY* physGetDestrLibrary();
