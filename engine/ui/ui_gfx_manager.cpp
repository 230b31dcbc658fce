/*
 * Runs the movie kit for the process: one manager starts it, equips its loader and owns what
 * movies are built from. Definitions are kept by path and views by instance name; a view is
 * created from its definition, which may live in an arena, so teardown goes from views to
 * definitions to arenas. References decide when a view or definition may go, and one lock guards
 * the manager's tables and loader. UI_GfxStartup must run before GFX_GetManager gives a manager.
 * The table of preloaded movies at the end is separate from the manager and only records names and
 * flags.
 */
#include "engine/ui/ui_gfx_manager.h"

#include <cstring>

#include "engine/level/gs_preload_mng.h"
#include "engine/level/loc_localization.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ui/ui_gfx_alloc.h"
#include "engine/ui/ui_gfx_event_sys.h"
#include "engine/ui/ui_gfx_file.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_image.h"
#include "engine/ui/ui_gfx_markers.h"
#include "engine/ui/ui_gfx_renderer.h"
#include "engine/video/txm_manager.h"

namespace ui_new {

namespace {

// Null before UI_GfxStartup and again after UI_GfxShutdown.
GFX_MANAGER* gGfxManager = nullptr;

// Arenas larger than this are refused: the size comes from a frame
// description.
constexpr int32_t kMaxArenaSize = 1 << 30;

}   // namespace

GFX_SETTINGS GFX_ReadSettings(const apCONFIG* config)
{
    GFX_SETTINGS s;
    // Without a configuration the defaults of GFX_SETTINGS apply.
    if (!config)
        return s;
    config->GetInt("CONFIG", "GFxFontCacheTexWidth", s.fontCacheTexWidth);
    config->GetInt("CONFIG", "GFxFontCacheTexHeight", s.fontCacheTexHeight);
    config->GetInt("CONFIG", "GFxFontCacheTexUpdWidth", s.fontCacheTexUpdWidth);
    config->GetInt("CONFIG", "GFxFontCacheTexUpdHeight", s.fontCacheTexUpdHeight);
    config->GetInt("CONFIG", "GFxEdgeAA", s.edgeAA);
    config->GetInt("CONFIG", "GFxMeshCacheMemLimitKb", s.meshCacheMemLimitKb);
    config->GetInt("CONFIG", "GFxRenderGenMemLimitKb", s.renderGenMemLimitKb);
    bool fromDisk = false, check = false;
    config->GetBool("Debug", "LoadFromDisk", fromDisk);
    config->GetBool("CONFIG", "GFxCheckFilesOnDisk", check);
    // Either switch alone turns the disk check on.
    s.checkFilesOnDisk = fromDisk || check;
    return s;
}

GFX_MANAGER::GFX_MANAGER() { Init(GFX_ReadSettings(apConfigGetGlobal())); }

GFX_MANAGER::GFX_MANAGER(const GFX_SETTINGS& settings) { Init(settings); }

void GFX_MANAGER::Init(const GFX_SETTINGS& settings)
{
    // SetRenderer takes the same lock again further down, so m_lock has to be one its holder can
    // re-enter. CreateArena and GetOrCreateView rely on this too.
    dsLOCK_GUARD hold(&m_lock);
    // Stored first because SetRenderer reads the edge and font cache settings from m_settings.
    m_settings = settings;
    pltUiSystemStart(QuarnSysAllocPaged::Instance());
    m_fileOpener = new QuarnGFxFileOpener();
    m_loader.SetFileOpener(m_fileOpener);
    m_loader.SetUrlBuilder(&m_urls);
    m_loader.SetTranslator(&m_translator);
    m_renderer = new gfx::gfxRENDERER();
    // The creator keeps a pointer to the renderer, so the renderer is made before it and deleted
    // after it.
    m_imageCreator = new implGFX_IMAGE_CREATOR(*m_renderer);
    m_loader.SetImageCreator(m_imageCreator);
    SetRenderer(m_renderer);
    m_loader.SetFontLib(std::make_shared<pltUI_FONT_LIB>());
    m_loader.SetFontMap(std::make_shared<pltUI_FONT_MAP>());
    m_drawText = std::make_unique<pltUI_DRAW_TEXT_MANAGER>(m_loader);
}

GFX_MANAGER::~GFX_MANAGER()
{
    dsLOCK_GUARD hold(&m_lock);
    // The registry holds a reference to its view, so it is deleted before the manager drops its
    // own.
    for (auto it = m_views.begin(); it; ++it) {
        delete it.Value().registry;
        it.Value().view->Release();
    }
    m_views.Clear();
    // Definitions follow the views that were instantiated from them.
    for (auto it = m_defs.begin(); it; ++it)
        it.Value()->Release();
    m_defs.Clear();
    m_loader.SetFontLib(nullptr);
    m_loader.SetFontMap(nullptr);
    // Movies may have their memory in these blocks, so the arenas wait until views and definitions
    // are released. The kit gives up each arena before its block is freed.
    for (const ARENA& a : m_arenas) {
        pltUiDestroyArena(a.id);
        dsFree(a.block);
    }
    m_arenas.Clear();
    pltUiSystemStop();
    m_loader.SetFileOpener(nullptr);
    delete m_fileOpener;
    // The movies' textures went with their definitions.
    m_loader.SetImageCreator(nullptr);
    // Takes the renderer out of the loader's configuration before the object is deleted.
    SetRenderer(nullptr);
    delete m_imageCreator;
    delete m_renderer;
}

void GFX_MANAGER::SetRenderer(pltUI_RENDERER* renderer)
{
    dsLOCK_GUARD hold(&m_lock);
    m_renderConfig.renderer = renderer;
    m_renderConfig.flags = m_settings.edgeAA != 0 ? pltUI_RENDER_CONFIG::EDGE_AA : 0;
    m_renderConfig.fontCacheWidth = m_settings.fontCacheTexWidth;
    m_renderConfig.fontCacheHeight = m_settings.fontCacheTexHeight;
    m_loader.SetRenderConfig(m_renderConfig);
}

void GFX_MANAGER::SetFileOpener(pltUI_FILE_OPENER* opener)
{
    dsLOCK_GUARD hold(&m_lock);
    // Null brings back the manager's own opener, which stays owned here; a caller's opener is not
    // deleted by the manager.
    m_loader.SetFileOpener(opener ? opener : m_fileOpener);
}

bool GFX_MANAGER::HasArena(int32_t id) const
{
    dsLOCK_GUARD hold(&m_lock);
    for (const ARENA& a : m_arenas)
        if (a.id == id)
            return true;
    return false;
}

bool GFX_MANAGER::CreateArena(int32_t id, int32_t size)
{
    dsLOCK_GUARD hold(&m_lock);
    // Ids start at 1 because 0 means no arena to the callers, and a block must hold at least one
    // kit page.
    if (id < 1 || size < int32_t(pltUI_STATIC_ALLOC::PAGE) || size > kMaxArenaSize)
        return false;
    // An existing arena counts as success and keeps its size, even if another size is asked for
    // now.
    if (HasArena(id))
        return true;
    void* block = dsMalloc(size_t(size));
    if (!pltUiCreateArena(id, block, size_t(size))) {
        dsFree(block);
        return false;
    }
    // The block is remembered because the manager, not the kit, frees it once the arena is
    // destroyed.
    m_arenas.Push({id, block, size});
    return true;
}

bool GFX_MANAGER::LoadMovieDef(dsSTRID path, int32_t arenaId)
{
    dsLOCK_GUARD hold(&m_lock);
    // A path is loaded once. For a definition already present the arena id has no effect, so the
    // first load decides where the movie lives.
    if (m_defs.FindValue(path.GetStr()))
        return true;
    pltUI_HEAP* heap = arenaId > 0 ? pltUiArenaHeap(arenaId) : nullptr;
    std::string error;
    pltUI_MOVIE_DEF* def = m_loader.CreateMovie(path.GetStr(), heap, &error);
    if (!def) {
        osErrorOutput("%s", error.c_str());
        return false;
    }
    // The table takes over the reference from CreateMovie; ReleaseMovieDef looks for exactly this
    // one being left.
    m_defs.Insert(path.GetStr(), def);
    return true;
}

pltUI_VIEW* GFX_MANAGER::GetOrCreateView(dsSTRID instance, dsSTRID path, int32_t arenaId)
{
    dsLOCK_GUARD hold(&m_lock);
    // Frames of one instance name share the view. Path and arena are not compared, so the first
    // caller's movie is the one returned.
    if (VIEW_RECORD* found = m_views.FindValue(instance.GetStr())) {
        found->view->AddRef();
        return found->view;
    }
    if (!LoadMovieDef(path, arenaId))
        return nullptr;
    pltUI_VIEW* view = (*m_defs.FindValue(path.GetStr()))->CreateInstance();
    view->SetBackgroundAlpha(0.0f);
    // A new view ends up with three references: the one from CreateInstance, kept by the table,
    // the registry's, and the caller's added below. A second frame sharing it makes four.
    m_views.Insert(instance.GetStr(), {view, new GFX_CALLBACK_REGISTRY(view)});
    view->AddRef();
    return view;
}

GFX_CALLBACK_REGISTRY* GFX_MANAGER::FindRegistry(dsSTRID instance) const
{
    dsLOCK_GUARD hold(&m_lock);
    // FindValue is called on a non-const map, hence the cast; nothing is changed. The registry
    // stays owned by the manager and dies with its view's record.
    const VIEW_RECORD* found = const_cast<GFX_MANAGER*>(this)->m_views.FindValue(instance.GetStr());
    return found ? found->registry : nullptr;
}

void GFX_MANAGER::ReleaseView(dsSTRID instance)
{
    dsLOCK_GUARD hold(&m_lock);
    VIEW_RECORD* found = m_views.FindValue(instance.GetStr());
    // The manager's reference, its registry's and the caller's.
    if (!found || found->view->GetRefCount() != 3)
        return;
    // Copied because found points into the table and is no longer usable after Remove.
    VIEW_RECORD record = *found;
    m_views.Remove(instance.GetStr());
    delete record.registry;
    record.view->Release();
}

void GFX_MANAGER::ReleaseMovieDef(dsSTRID path)
{
    dsLOCK_GUARD hold(&m_lock);
    pltUI_MOVIE_DEF** found = m_defs.FindValue(path.GetStr());
    // A count of 1 means only the table refers to the definition; with more it stays loaded for
    // the other holders.
    if (found && (*found)->GetRefCount() == 1) {
        pltUI_MOVIE_DEF* def = *found;
        m_defs.Remove(path.GetStr());
        def->Release();
    }
    // Runs even if the definition stayed or was not found, so an arena emptied earlier is
    // collected too.
    DestroyEmptyArenas();
}

void GFX_MANAGER::DestroyEmptyArenas()
{
    // Expects the caller to hold the lock. Going backwards keeps the indices still to be visited
    // valid when an entry is erased.
    for (int32_t i = m_arenas.Count() - 1; i >= 0; --i) {
        pltUI_HEAP* heap = pltUiArenaHeap(m_arenas[i].id);
        // Only an arena whose heap still has allocations is kept, since its block backs live
        // memory.
        if (heap && !heap->IsEmpty())
            continue;
        pltUiDestroyArena(m_arenas[i].id);
        dsFree(m_arenas[i].block);
        m_arenas.Erase(i);
    }
}

bool GFX_MANAGER::LoadFontConfig(const char* language)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return false;
    const psSECTION config = loader->LoadPakRecord("gfx_font_config.ps", nullptr, "GFxFontConfig");
    if (config.IsNull() || config.IsEmpty())
        return false;
    psSECTION section = config.GetSectionDef(language ? language : "");
    // A language whose section is missing or empty uses "default".
    if (section.IsNull() || section.IsEmpty())
        section = config.GetSectionDef("default");
    if (section.IsNull())
        return false;
    dsSTRING fontlib;
    if (!section.GetString("fontlib", fontlib) || fontlib.IsEmpty())
        return false;
    // Locked only from here, where the loader is first used; reading the configuration above does
    // not hold up movie work.
    dsLOCK_GUARD hold(&m_lock);
    std::string error;
    pltUI_MOVIE_DEF* def = m_loader.CreateMovie(fontlib.CStr(), nullptr, &error);
    if (!def) {
        osErrorOutput("%s", error.c_str());
        return false;
    }
    m_loader.GetFontLib()->AddFontsFrom(*def);
    if (osDebugOutputOn()) {
        std::string line = "ui: font library \"" + std::string(fontlib.CStr()) + "\":";
        for (const auto& font : def->GetFonts())
            line += " " + font->GetName() + " (" + font->GetFamily() + ")";
        osDebugPrint((line + "\n").c_str());
    }
    // This definition never enters m_defs, so the reference from CreateMovie is dropped here,
    // after its fonts were added and logged.
    def->Release();
    const psARRAY mappings = section.GetArray("mappings");
    for (int i = 0; i < mappings.Count(); ++i) {
        const psSECTION m = mappings.GetSection(i);
        if (m.IsNull())
            continue;
        const dsSTRING style = m.GetStringDef("style", dsSTRING());
        // Any other text, "italic" for example, or no style at all gives the ORIGINAL style.
        int kitStyle = style.IsEqualCStr("bold")     ? pltUI_FONT_STYLE_BOLD
                       : style.IsEqualCStr("normal") ? pltUI_FONT_STYLE_NORMAL
                                                     : pltUI_FONT_STYLE_ORIGINAL;
        m_loader.GetFontMap()->Add(m.GetStringDef("name", dsSTRING()).CStr(),
                                   m.GetStringDef("newName", dsSTRING()).CStr(), kitStyle, 1.0f);
    }
    return true;
}

int32_t GFX_MANAGER::PinUiTextures(const dsVECTOR<dsSTRING>& names)
{
    txmMANAGER* textures = txmGetManager();
    // Counts the names without a texture. With no texture manager that is all of them: three names
    // return 3.
    int32_t missing = 0;
    for (const dsSTRING& name : names) {
        txmTEXTURE* texture = textures ? textures->GetTexture(name.CStr(), 0x4004000) : nullptr;
        if (!texture) {
            ++missing;
            continue;
        }
        // Held just for the push, so the lookup above runs without the manager's lock.
        dsLOCK_GUARD hold(&m_lock);
        m_pinned.Push(txmTEXTURE_REF(texture));
    }
    return missing;
}

GFX_MANAGER* GFX_GetManager() { return gGfxManager; }

bool UI_GfxStartup()
{
    // A repeated call succeeds without loading or registering anything again.
    if (gGfxManager)
        return true;
    gGfxManager = new GFX_MANAGER();
    if (gsPRELOAD_MNG* preload = gsGetPreloadMng()) {
        // The list has to be loaded before its names are read below. Missing textures, like a
        // failed font configuration, do not make startup fail.
        preload->LoadUiTextureList();
        gGfxManager->PinUiTextures(preload->GetUiTextureNames());
    }
    if (locSTRING_TABLE* strings = locGetLocalization())
        gGfxManager->LoadFontConfig(strings->GetLanguageNames(false).CStr());
    if (UI_GetClassBrand())
        UI_RegisterGfxFrameClass();
    GFX_RegisterMarkerHandlers();
    return true;
}

void UI_GfxShutdown()
{
    // The call handlers go while the manager still exists. The pointer is cleared only after the
    // delete, and a second shutdown finds null, which delete accepts.
    GFX_ClearCallHandlers();
    delete gGfxManager;
    gGfxManager = nullptr;
}

namespace {

struct PRELOADED_MOVIE {
    dsSTRID name;
    uint8_t flags;   // 1: survives a purge, 2: a loading-screen movie
};

dsVECTOR<PRELOADED_MOVIE>& PreloadedMovies()
{
    static dsVECTOR<PRELOADED_MOVIE> movies;
    return movies;
}

// Where name is, or would go, in the table sorted by the names' bytes.
int32_t PreloadedMoviePlace(dsSTRID name, bool& found)
{
    const auto& movies = PreloadedMovies();
    int32_t low = 0, high = movies.Count();
    found = false;
    // Searches the half-open range from low to high. For "b" in {"a", "c"}: mid 1 is greater, so
    // high becomes 1; mid 0 is smaller, so low becomes 1; the result 1 is where "b" must be
    // inserted to keep the order.
    while (low < high) {
        int32_t mid = (low + high) / 2;
        int order = std::strcmp(movies[mid].name.GetStr(), name.GetStr());
        if (order == 0) {
            found = true;
            return mid;
        }
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}   // namespace

void GFX_RegisterPreloadedMovie(dsSTRID name, bool survivesPurge, bool loadingScreen)
{
    bool found = false;
    // The first registration wins: registering a name again leaves its flags unchanged. Inserting
    // at the found place keeps the table sorted, which the binary search depends on.
    int32_t at = PreloadedMoviePlace(name, found);
    if (!found)
        PreloadedMovies().Insert(at, {name, uint8_t((survivesPurge ? 1 : 0) | (loadingScreen ? 2 : 0))});
}

bool GFX_IsPreloadedMovie(dsSTRID name)
{
    bool found = false;
    PreloadedMoviePlace(name, found);
    return found;
}

void GFX_PurgePreloadedMovies()
{
    auto& movies = PreloadedMovies();
    // Flags 2 is erased and flags 3 stays, since only bit 1 protects an entry. Erasing preserves
    // the order of the rest.
    for (int32_t i = movies.Count() - 1; i >= 0; --i)
        if (!(movies[i].flags & 1))
            movies.Erase(i);
}

}   // namespace ui_new
