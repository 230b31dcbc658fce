/*
 * Loads physics assets by name, from memory or from a file, and keeps them in a list that only
 * grows. Both load methods ask Find for a held asset first and only then parse bytes through Read,
 * which stores a sound asset through Add. Each successful lookup raises the asset's refCount. The
 * library constructed last is the one physGetDestrLibrary answers.
 */
#include "engine/physkit/phys_destr_library.h"

#include "engine/os/os_crash.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/physkit/phys_snapshot.h"
#include "engine/ps/ap_config.h"

namespace {
physDESTR_LIBRARY* gLibrary = nullptr;
}   // namespace

physDESTR_LIBRARY::physDESTR_LIBRARY() { gLibrary = this; }

physDESTR_LIBRARY::~physDESTR_LIBRARY()
{
    // A later library may have taken the global over; deleting the older one must not clear it.
    if (gLibrary == this)
        gLibrary = nullptr;
}

physDESTR_ASSET* physDESTR_LIBRARY::Find(const std::string& name)
{
    for (const std::unique_ptr<physDESTR_ASSET>& asset : m_assets) {
        if (asset->name == name) {
            ++asset->refCount;
            return asset.get();
        }
    }
    return nullptr;
}

physDESTR_ASSET* physDESTR_LIBRARY::Add(const std::string& name, physASSET data)
{
    auto asset = std::make_unique<physDESTR_ASSET>();
    asset->name = name;
    asset->data = std::move(data);
    asset->stamp = physAssetStamp(asset->data);
    // The list holds pointers, so an asset keeps its address as the list grows. Answering through
    // Find counts the caller too: an asset under a new name goes out with refCount 2.
    m_assets.push_back(std::move(asset));
    return Find(name);
}

physDESTR_ASSET* physDESTR_LIBRARY::Read(const std::string& name, const uint8_t* bytes, size_t size)
{
    physASSET data;
    std::string problem;
    if (!physReadAsset(bytes, size, data, &problem)) {
        if (FirstReport(name))
            osLogOutput("physics: the asset %s is refused: %s\n", name.c_str(), problem.c_str());
        return nullptr;
    }
    return Add(name, std::move(data));
}

physDESTR_ASSET* physDESTR_LIBRARY::LoadFromMemory(const std::string& name, int32_t size, const void* bytes)
{
    if (size <= 0 || !bytes)
        return nullptr;
    // A held name wins: the bytes passed with it are then not read.
    if (physDESTR_ASSET* held = Find(name))
        return held;
    physDESTR_ASSET* asset = Read(name, static_cast<const uint8_t*>(bytes), size_t(size));
    if (asset)
        asset->MarkInPlace();
    return asset;
}

physDESTR_ASSET* physDESTR_LIBRARY::LoadByName(const std::string& name, const std::string& path)
{
    if (physDESTR_ASSET* held = Find(name))
        return held;
    std::string file = path;
    if (file.empty()) {
        dsSTRING folder;
        if (apCONFIG* config = apConfigGetGlobal())
            config->GetString("Physics", "pathHKX", folder);
        file = folder.CStr();
        // Folder "data" and name "crate.hkx" give "data/crate.hkx"; an empty folder leaves the
        // bare name.
        if (!file.empty() && file.back() != '/' && file.back() != '\\')
            file += '/';
        file += name;
    }
    int32_t size = 0;
    char* bytes = osReadWholeFileBytes(file.c_str(), &size);
    if (!bytes) {
        // On the diagnostic output, once per name (every instance of the
        // template looks it up again): without the asset the instance has
        // no physics at all.
        if (FirstReport(name))
            osDebugPrint(("physics: no asset " + name + ": the file " + file + " cannot be read\n").c_str());
        return nullptr;
    }
    physDESTR_ASSET* asset = size > 0 ? Read(name, reinterpret_cast<const uint8_t*>(bytes), size_t(size)) : nullptr;
    // An empty file skips Read, but its buffer is still freed here.
    dsFree(bytes);
    return asset;
}

physDESTR_LIBRARY* physGetDestrLibrary() { return gLibrary; }
