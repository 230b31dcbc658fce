#include "engine/physkit/phys_destr_library.h"

#include "engine/os/os_stand_in.h"

namespace {
physDESTR_LIBRARY* gLibrary = nullptr;
}   // namespace

physDESTR_LIBRARY::physDESTR_LIBRARY() { gLibrary = this; }

physDESTR_LIBRARY::~physDESTR_LIBRARY()
{
    if (gLibrary == this)
        gLibrary = nullptr;
}

TVX_STAND_IN("physDESTR_LIBRARY::LoadFromMemory",
             "the destruction asset library keeps each asset's bytes; no breakable bodies are read from them");
const physDESTR_ASSET* physDESTR_LIBRARY::LoadFromMemory(const std::string& name, int32_t size, const void* bytes)
{
    if (const physDESTR_ASSET* held = Find(name))
        return held;
    if (size <= 0 || !bytes)
        return nullptr;
    physDESTR_ASSET& asset = m_assets[name];
    asset.name = name;
    const auto* first = static_cast<const uint8_t*>(bytes);
    asset.bytes.assign(first, first + size);
    return &asset;
}

const physDESTR_ASSET* physDESTR_LIBRARY::Find(const std::string& name) const
{
    auto found = m_assets.find(name);
    return found == m_assets.end() ? nullptr : &found->second;
}

physDESTR_LIBRARY* physGetDestrLibrary() { return gLibrary; }
