// The movie kit manager: the one object through which the UI layer drives
// the movie kit (platform/uikit). It starts the kit's system on the
// engine's page allocator (ui_gfx_alloc.h), owns the kit's loader with the
// engine's file opener (ui_gfx_file.h), a font library and font map, reads
// the kit's settings from the configuration, keeps the movie definitions
// and views by id, owns the memory arenas movies may live in, and loads the
// font configuration "gfx_font_config.ps".
//
// UI_GfxStartup (from UI_Init) pins the UI textures of
// "auto_gen_ui_tex_list.ps" and makes the manager; UI_GfxShutdown (from
// UI_Shutdown) removes it.
//
// Every operation holds the manager's recursive lock, which the movie frame
// also holds around its own load and unload and every call into a view,
// from the main thread or the loading-screen thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/ui/ui_gfx_file.h"
#include "engine/video/txm_texture.h"
#include <memory>

#include "platform/uikit/plt_ui_draw_text.h"
#include "platform/uikit/plt_ui_movie.h"

class apCONFIG;

namespace gfx {
class gfxRENDERER;
}

namespace ui_new {

class GFX_CALLBACK_REGISTRY;
class QuarnGFxFileOpener;
class implGFX_IMAGE_CREATOR;

// The kit's settings (section "CONFIG", and "Debug"."LoadFromDisk").
struct GFX_SETTINGS {
    int32_t fontCacheTexWidth = 1024;      // "GFxFontCacheTexWidth"
    int32_t fontCacheTexHeight = 1024;     // "GFxFontCacheTexHeight"
    int32_t fontCacheTexUpdWidth = 256;    // "GFxFontCacheTexUpdWidth"
    int32_t fontCacheTexUpdHeight = 256;   // "GFxFontCacheTexUpdHeight"
    int32_t edgeAA = 1;                    // "GFxEdgeAA": non-zero turns edge anti-aliasing on
    int32_t meshCacheMemLimitKb = 1024;    // "GFxMeshCacheMemLimitKb", 0 leaves the kit's
    int32_t renderGenMemLimitKb = 512;     // "GFxRenderGenMemLimitKb", 0 leaves the kit's
    bool checkFilesOnDisk = false;         // "GFxCheckFilesOnDisk" or "Debug"."LoadFromDisk"
};

// The settings of a configuration (the defaults for null or missing keys).
GFX_SETTINGS GFX_ReadSettings(const apCONFIG* config);

class GFX_MANAGER {
public:
    // Starts the kit's system on the engine's allocator and makes the
    // loader, with the settings of the global configuration.
    GFX_MANAGER();
    explicit GFX_MANAGER(const GFX_SETTINGS& settings);
    // Views, definitions and arenas go, then the kit's system stops.
    ~GFX_MANAGER();
    GFX_MANAGER(const GFX_MANAGER&) = delete;
    GFX_MANAGER& operator=(const GFX_MANAGER&) = delete;

    osCRITICAL_SECTION& GetLock() { return m_lock; }
    const GFX_SETTINGS& GetSettings() const { return m_settings; }
    pltUI_LOADER& GetLoader() { return m_loader; }
    // Free text over the loader's renderer and fonts (ui_gfx_draw_text.h).
    pltUI_DRAW_TEXT_MANAGER& GetDrawTextManager() { return *m_drawText; }
    // Installs a renderer (not owned; null draws nothing), with the edge
    // anti-aliasing flag and the font cache's page size of the settings.
    // The renderer stays installed while it lives: uninstalling it drops
    // the font cache's pages, its textures. The engine's renderer (the
    // manager's own, installed at first, with its image creator) draws
    // through the UI pass.
    void SetRenderer(pltUI_RENDERER* renderer);
    gfx::gfxRENDERER* GetRenderer() const { return m_renderer; }
    // Another file opener (not owned, tools and tests); null restores the
    // engine's.
    void SetFileOpener(pltUI_FILE_OPENER* opener);

    // Arena `id` (>= 1) of `size` bytes from the engine heap; an arena
    // that exists stays as it is. False for id < 1, a size under one page
    // or beyond 1 GiB.
    bool CreateArena(int32_t id, int32_t size);
    bool HasArena(int32_t id) const;
    // Loads the definition of `path` (a movie name, "hud.gfx") into the
    // arena (0: the global heap) unless it is loaded. A movie that does not
    // load is reported on the error output as "FILE(LINE): PROBLEM" and
    // leaves no entry; false.
    bool LoadMovieDef(dsSTRID path, int32_t arenaId);
    // The view kept under `instance`, with a new reference for the caller;
    // else a new view of the definition of `path` (loaded when needed) with
    // background alpha 0, kept under `instance`. Null when the movie does
    // not load.
    pltUI_VIEW* GetOrCreateView(dsSTRID instance, dsSTRID path, int32_t arenaId);
    // The callback registry of the view kept under `instance`; null when
    // there is none.
    GFX_CALLBACK_REGISTRY* FindRegistry(dsSTRID instance) const;
    // Forgets the view of `instance` and deletes its registry when only the
    // manager, its registry and the caller hold it (the caller then
    // releases its own reference).
    void ReleaseView(dsSTRID instance);
    // Forgets the definition of `path` when only the manager holds it;
    // then every arena whose heap is empty is destroyed.
    void ReleaseMovieDef(dsSTRID path);
    int32_t GetViewCount() const { return m_views.Count(); }
    int32_t GetMovieDefCount() const { return m_defs.Count(); }

    // The font configuration for a language: "gfx_font_config.ps", its
    // section of that name or else "default": the fonts of the movie
    // "fontlib" join the font library, each of "mappings" {name, newName,
    // style "bold" | "normal" | other: its own} the font map. False when
    // the file, the section or the movie is missing (the kit's fonts stay;
    // a movie that cannot be read or is refused says why on the error
    // output). The debug output names the fonts it adds.
    bool LoadFontConfig(const char* language);

    // The UI textures of the preload manager's UI texture list, pinned
    // (held, so no purge drops them) while the manager lives. The count of
    // names that named no texture.
    int32_t PinUiTextures(const dsVECTOR<dsSTRING>& names);
    int32_t GetPinnedTextureCount() const { return m_pinned.Count(); }

private:
    struct VIEW_RECORD {
        pltUI_VIEW* view;
        GFX_CALLBACK_REGISTRY* registry;
    };
    struct ARENA {
        int32_t id = 0;
        void* block = nullptr;
        int32_t size = 0;
    };

    void Init(const GFX_SETTINGS& settings);
    void DestroyEmptyArenas();

    mutable osCRITICAL_SECTION m_lock;
    GFX_SETTINGS m_settings;
    QuarnGFxFileOpener* m_fileOpener = nullptr;
    gfx::gfxRENDERER* m_renderer = nullptr;
    implGFX_IMAGE_CREATOR* m_imageCreator = nullptr;
    pltUI_LOADER m_loader;
    std::unique_ptr<pltUI_DRAW_TEXT_MANAGER> m_drawText;
    pltUI_RENDER_CONFIG m_renderConfig;
    // Keyed by the interned text of the id.
    dsHASH_MAP<const char*, pltUI_MOVIE_DEF*> m_defs;
    dsHASH_MAP<const char*, VIEW_RECORD> m_views;
    dsVECTOR<ARENA> m_arenas;
    dsVECTOR<txmTEXTURE_REF> m_pinned;
    implGFX_URL m_urls;
    implGFX_TRANSLATOR m_translator;
};

// The running manager; null before UI_GfxStartup and after UI_GfxShutdown.
GFX_MANAGER* GFX_GetManager();

// Holds the running manager's lock for a scope (nothing without a manager).
class GFX_KIT_LOCK {
public:
    GFX_KIT_LOCK() : m_manager(GFX_GetManager())
    {
        if (m_manager)
            m_manager->GetLock().Enter();
    }
    ~GFX_KIT_LOCK()
    {
        if (m_manager)
            m_manager->GetLock().Leave();
    }
    GFX_KIT_LOCK(const GFX_KIT_LOCK&) = delete;
    GFX_KIT_LOCK& operator=(const GFX_KIT_LOCK&) = delete;

private:
    GFX_MANAGER* m_manager;
};

// The kit's start-up: the UI texture list read and its textures pinned
// (unless a manager runs already), the manager made with the font
// configuration of the current language, "ui_gfx_frame" registered below
// "ui_iface" when the UI class registry exists, the HUD marker handlers
// registered (ui_gfx_markers.h). True.
bool UI_GfxStartup();
void UI_GfxShutdown();

// Movies the package preload lists name (sorted by name's text): each with
// whether it survives a purge and whether it is a loading-screen movie.
void GFX_RegisterPreloadedMovie(dsSTRID name, bool survivesPurge, bool loadingScreen);
bool GFX_IsPreloadedMovie(dsSTRID name);
// Removes every movie that does not survive a purge.
void GFX_PurgePreloadedMovies();

}   // namespace ui_new
