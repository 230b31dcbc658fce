// The destruction asset library: the physics assets of the templates by
// name ("crate.hkx"), loaded from the bytes of a template's "hkxData"
// block. The kit-based system creates it when the kit starts and deletes
// it when the kit stops; while it exists it is the global library
// (physGetDestrLibrary).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One loaded physics asset: its bytes as the template carried them.
struct physDESTR_ASSET {
    std::string name;
    std::vector<uint8_t> bytes;
};

class physDESTR_LIBRARY {
public:
    physDESTR_LIBRARY();
    virtual ~physDESTR_LIBRARY();
    physDESTR_LIBRARY(const physDESTR_LIBRARY&) = delete;
    physDESTR_LIBRARY& operator=(const physDESTR_LIBRARY&) = delete;

    // The asset held under name; otherwise, with size > 0, a new asset of
    // the bytes under that name. Null for a new name without bytes (or
    // with a negative size).
    virtual const physDESTR_ASSET* LoadFromMemory(const std::string& name, int32_t size, const void* bytes);
    const physDESTR_ASSET* Find(const std::string& name) const;
    int32_t GetAssetCount() const { return int32_t(m_assets.size()); }

private:
    std::map<std::string, physDESTR_ASSET> m_assets;
};

// The current library; null when none exists.
physDESTR_LIBRARY* physGetDestrLibrary();
