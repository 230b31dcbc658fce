/*
 * Gives scripts an object, "sslPSLoader", that reads parameter-script files and keeps their
 * sections in a cache. A script call enters a static native, which sslCallOwner turns into a call
 * on the loader stored as the object's native owner, and a resulting section goes back as a
 * dsDATA. The cache is a vector sorted by name id, and lookup, insertion and removal all go
 * through Find. sslCreatePSLoader must run before scripts can use the object, and
 * sslDestroyPSLoader takes the object away before deleting its owner.
 */
#include "engine/scripts/ssl_ps_loader.h"

#include <cstddef>
#include <cstdint>

#include "engine/ps/ps_loader.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

namespace {

sslPS_LOADER* g_loader = nullptr;

// --- the natives of "sslPSLoader" --------------------------------------------------------

struct LOADER_NATIVE_INDICES {
    // Registration writes these through offsetof, so the struct has to stay a plain set of ints.
    int loadPS = -1;
    int getPS = -1;
    int unloadPS = -1;
    int clearCache = -1;
};
LOADER_NATIVE_INDICES g_indices;

void LoadPSNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslPS_LOADER, dsDATA, dsSTRID, bool>(
        self, count, arguments, result,
        [](sslPS_LOADER& loader, dsSTRID name, bool save) { return dsDataFromSection(loader.LoadPS(name, save)); });
}

void GetPSNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslPS_LOADER, dsDATA, dsSTRID, bool>(
        self, count, arguments, result,
        [](sslPS_LOADER& loader, dsSTRID name, bool save) { return dsDataFromSection(loader.GetPS(name, save)); });
}

void UnloadPSNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslPS_LOADER, void, dsSTRID>(self, count, arguments, result,
                                              [](sslPS_LOADER& loader, dsSTRID name) { loader.UnloadPS(name); });
}

void ClearCacheNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslPS_LOADER, void>(self, count, arguments, result, [](sslPS_LOADER& loader) { loader.ClearCache(); });
}

// Each signature text has to agree with the parameter types its callback gives to sslCallOwner: a
// change to one needs the same change in the other.
void FillLoaderNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &LoadPSNative, &LoadPSNative, offsetof(LOADER_NATIVE_INDICES, loadPS),
                 "LoadPS(name: string, saveToCache: bool = true): psSECTION");
    sslAddNative(list, &GetPSNative, &GetPSNative, offsetof(LOADER_NATIVE_INDICES, getPS),
                 "GetPS(name: string, saveToCache: bool = true): psSECTION");
    sslAddNative(list, &UnloadPSNative, &UnloadPSNative, offsetof(LOADER_NATIVE_INDICES, unloadPS),
                 "UnloadPS(name: string)");
    sslAddNative(list, &ClearCacheNative, &ClearCacheNative, offsetof(LOADER_NATIVE_INDICES, clearCache),
                 "ClearCache()");
}

constinit sslNATIVE_LIST g_natives{&FillLoaderNatives};

// Ids are ordered by the address of their interned text.
uintptr_t Key(dsSTRID name) { return reinterpret_cast<uintptr_t>(name.GetStr()); }

// A non-empty section, or an empty one.
psSECTION LoadRecord(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return psSECTION();
    return loader->LoadPakRecord(fileName, "", "");
}

}   // namespace

// --- the cache --------------------------------------------------------------------------------

int32_t sslPS_LOADER::Find(dsSTRID name) const
{
    int32_t low = 0;
    int32_t high = m_cache.Count();
    const uintptr_t key = Key(name);
    // Lower-bound search: it ends with `low` at the first entry whose key is not below `key`,
    // which is also where a missing name belongs.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (Key(m_cache[middle].name) < key)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_cache.Count() && m_cache[low].name == name)
        return low;
    // The extra 1 keeps "missing, insert at 0" apart from "found at 0". With three entries and a
    // name that sorts between the first two, `low` ends at 1 and the result is -2; LoadPS then
    // inserts at -(-2) - 1 = 1.
    return -low - 1;
}

psSECTION sslPS_LOADER::LoadPS(dsSTRID name, bool saveToCache)
{
    const char* text = name.GetStr();
    const dsSTRING platformName = dsStrFormat("%s_pc", text);
    psSECTION section = LoadRecord(platformName.CStr());
    if (section.IsNull())
        section = LoadRecord(text);
    if (section.IsNull())
        return psSECTION();
    if (saveToCache) {
        const int32_t at = Find(name);
        if (at < 0)
            m_cache.Insert(-at - 1, ENTRY{section, name});
    }
    // For a name cached earlier this is the newly read section, while GetPS goes on answering the
    // older one until the name is unloaded or the cache cleared.
    return section;
}

psSECTION sslPS_LOADER::GetPS(dsSTRID name, bool saveToCache)
{
    const int32_t at = Find(name);
    if (at >= 0)
        return m_cache[at].section;
    // Failed loads are not remembered, so a missing file is looked for again on each call.
    return LoadPS(name, saveToCache);
}

void sslPS_LOADER::UnloadPS(dsSTRID name)
{
    const int32_t at = Find(name);
    if (at >= 0)
        m_cache.Erase(at);
}

void sslPS_LOADER::ClearCache() { m_cache.Clear(); }

// --- the loader ---------------------------------------------------------------------------------

sslPS_LOADER* sslGetPSLoader() { return g_loader; }

bool sslCreatePSLoader()
{
    if (!g_loader) {
        auto* loader = new sslPS_LOADER();
        sslSystem* system = sslGetSystem();
        const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
        sslRegisterNativeList(g_natives, g_indices, cls, true);
        // The natives cast the owner pointer back to sslPS_LOADER*, so exactly that type must be
        // passed here.
        loader->m_object = system->CreateObject(cls, "sslPSLoader", loader);
        g_loader = loader;
    }
    return g_loader != nullptr;
}

void sslDestroyPSLoader()
{
    sslPS_LOADER* loader = g_loader;
    if (!loader)
        return;
    // The script object goes first, while the loader it points to still exists.
    if (!loader->m_object.IsNull()) {
        if (sslSystem* system = loader->m_object.GetClass().GetSystem())
            system->RemoveObject(loader->m_object);
    }
    loader->m_object.Release();
    g_loader = nullptr;
    delete loader;
}
