// The parameter-script loader for scripts: the script object "sslPSLoader".
//
// Scripts read parameter-script files through it:
//   LoadPS(name: string, saveToCache: bool = true): psSECTION
//   GetPS(name: string, saveToCache: bool = true): psSECTION
//   UnloadPS(name: string)
//   ClearCache()
// A name is looked up as the file "<name>_pc", then "<name>" (the loader's
// search directories and extension rules apply). LoadPS always reads the
// file; GetPS answers a cached section when the name was cached before.
// The cache holds one shared section per name id and survives level
// changes; a name already cached keeps its first section.
//
// One loader exists between sslCreatePSLoader (engine start-up, after the
// script start-up) and sslDestroyPSLoader (shut-down, before the script
// system ends).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

class sslPS_LOADER {
public:
    sslPS_LOADER() = default;
    sslPS_LOADER(const sslPS_LOADER&) = delete;
    sslPS_LOADER& operator=(const sslPS_LOADER&) = delete;
    // Releases the cached sections.
    ~sslPS_LOADER() = default;

    // Reads "<name>_pc", else "<name>"; empty when neither loads (the cache
    // is then untouched). With saveToCache a name not yet cached is cached
    // with the loaded section.
    psSECTION LoadPS(dsSTRID name, bool saveToCache);
    // The cached section of the name, else LoadPS.
    psSECTION GetPS(dsSTRID name, bool saveToCache);
    // Drops the name's cached section; nothing when it is not cached.
    void UnloadPS(dsSTRID name);
    // Drops every cached section.
    void ClearCache();

    int32_t GetCacheCount() const { return m_cache.Count(); }
    sslOBJ_REF GetScriptObject() const { return m_object; }

private:
    friend bool sslCreatePSLoader();
    friend void sslDestroyPSLoader();

    struct ENTRY {
        psSECTION section;
        dsSTRID name;
    };
    // Index of the name in the cache, or -(insertion point) - 1.
    int32_t Find(dsSTRID name) const;

    // Ordered by the identity of the name id.
    dsVECTOR<ENTRY> m_cache;
    sslOBJ_REF m_object;
};

// Makes the loader with its script class and object "sslPSLoader" when it
// does not exist. True when the loader exists afterwards.
bool sslCreatePSLoader();
// Removes "sslPSLoader" from the run time and deletes the loader with its
// cache. Nothing when there is none.
void sslDestroyPSLoader();
// The loader; null outside start-up and shut-down.
sslPS_LOADER* sslGetPSLoader();
