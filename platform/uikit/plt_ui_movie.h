// The movie kit's movies: a loader reads ".gfx" movie files (the format is
// in platform/uikit/README.md) into movie definitions; a definition makes
// views, each a running copy of the movie: a display tree of named clips
// with timelines and movie functions, reached by paths from "_level0".
//
// The program installs its services on the loader: the file opener
// (movies and fonts), the image creator (images by name), the URL builder
// (a requested name to the name opened), the translator (texts beginning
// with '$'), the render configuration (the renderer views draw through),
// and the font library and font map text fields find their fonts in.
//
// Definitions and views are reference counted (a new one has one reference,
// the caller's). Kit objects are not thread-safe: the program serialises
// its calls into a view (the UI layer holds one lock around every kit
// call); heaps and fonts lock themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uikit/plt_ui_font.h"
#include "platform/uikit/plt_ui_font_cache.h"
#include "platform/uikit/plt_ui_heap.h"
#include "platform/uikit/plt_ui_value.h"

// Limits of the movie reader: a larger file, a longer line, deeper
// nesting or more clips, actions or frames refuse the movie.
constexpr size_t pltUI_MOVIE_MAX_BYTES = 4 << 20;
constexpr size_t pltUI_MOVIE_MAX_LINE = 4096;
constexpr int pltUI_MOVIE_MAX_DEPTH = 32;
constexpr size_t pltUI_MOVIE_MAX_CLIPS = 65536;
constexpr size_t pltUI_MOVIE_MAX_ACTIONS = 4096;   // in one function or frame
constexpr int pltUI_MOVIE_MAX_FRAMES = 65535;
constexpr size_t pltUI_MOVIE_MAX_FONTS = 64;
constexpr size_t pltUI_FONT_MAX_BYTES = 64 << 20;
// Movie functions calling movie functions nest at most this deep; a deeper
// call does nothing and gives false.
constexpr int pltUI_MOVIE_MAX_CALL_DEPTH = 64;

enum pltUI_OPEN_RESULT {
    pltUI_OPEN_OK,
    pltUI_OPEN_MISSING,
    pltUI_OPEN_TOO_LARGE,
};

// Where a video file is decoded from: a disk path it streams from, or the
// whole file when it is held in memory (bytes not empty).
struct pltUI_VIDEO_SOURCE {
    std::string path;
    std::vector<uint8_t> bytes;
};

// Reads files for the loader. Read fills bytes with the whole file, of at
// most maxBytes bytes. OpenVideo says where a movie's video file is read
// from; the default: its name as a disk path.
class pltUI_FILE_OPENER {
public:
    virtual ~pltUI_FILE_OPENER() = default;
    virtual pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) = 0;
    virtual pltUI_OPEN_RESULT OpenVideo(const std::string& name, pltUI_VIDEO_SOURCE& source)
    {
        source.path = name;
        source.bytes.clear();
        return pltUI_OPEN_OK;
    }
};

// The loader's default: regular files on disk by the name as given.
class pltUI_DISK_FILE_OPENER final : public pltUI_FILE_OPENER {
public:
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override;
};

// An image a movie shows by name; what it holds beyond its size is the
// program's (a texture).
class pltUI_IMAGE {
public:
    virtual ~pltUI_IMAGE() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
};

class pltUI_IMAGE_CREATOR {
public:
    virtual ~pltUI_IMAGE_CREATOR() = default;
    // The image of that name; null draws nothing for it.
    virtual std::shared_ptr<pltUI_IMAGE> CreateImage(const std::string& name) = 0;
};

class pltUI_URL_BUILDER {
public:
    virtual ~pltUI_URL_BUILDER() = default;
    // The name the file opener is given for a requested movie or font.
    virtual std::string BuildUrl(const std::string& requested) = 0;
};

class pltUI_TRANSLATOR {
public:
    virtual ~pltUI_TRANSLATOR() = default;
    // The text shown for a text field's text "$KEY" (key without the '$').
    virtual std::string Translate(const std::string& key) = 0;
};

// Positions and sizes in stage pixels.
struct pltUI_RECT {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A plane of the renderer's video frame locked for writing: width x height
// bytes, rows pitch bytes apart.
struct pltUI_VIDEO_PLANE {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
};

// Where a view draws: the buffer's size and the view's rectangle in it,
// an optional scissor, scale, aspect ratio and the program's flags.
struct pltUI_VIEWPORT {
    int bufferWidth = 0;
    int bufferHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int scissorLeft = 0;
    int scissorTop = 0;
    int scissorWidth = 0;
    int scissorHeight = 0;
    float scale = 1.0f;
    float aspectRatio = 1.0f;
    int flags = 0;
};

// Blend modes of a clip, in the order of the movie kit's indices ("normal"
// is 0 and 1).
enum pltUI_BLEND_MODE : int32_t {
    pltUI_BLEND_NONE = 0,
    pltUI_BLEND_NORMAL = 1,
    pltUI_BLEND_LAYER = 2,
    pltUI_BLEND_MULTIPLY = 3,
    pltUI_BLEND_SCREEN = 4,
    pltUI_BLEND_LIGHTEN = 5,
    pltUI_BLEND_DARKEN = 6,
    pltUI_BLEND_DIFFERENCE = 7,
    pltUI_BLEND_ADD = 8,
    pltUI_BLEND_SUBTRACT = 9,
    pltUI_BLEND_INVERT = 10,
    pltUI_BLEND_ALPHA = 11,
    pltUI_BLEND_ERASE = 12,
    pltUI_BLEND_OVERLAY = 13,
    pltUI_BLEND_HARDLIGHT = 14,
};

// What a view draws through; rectangles are in stage pixels (the renderer
// scales the stage to the viewport), colours 0xRRGGBBAA with the clip's
// alpha applied. Every draw call comes between BeginDisplay and
// EndDisplay, in painting order. Blend modes and masks nest with the
// clips; a renderer without them draws their content plainly.
class pltUI_RENDERER {
public:
    virtual ~pltUI_RENDERER() = default;
    virtual void PushBlendMode(pltUI_BLEND_MODE mode) { (void)mode; }
    virtual void PopBlendMode() {}
    // What is drawn between BeginMask and EndMask is the mask (not shown);
    // what follows shows only inside it, until DisableMask.
    virtual void BeginMask() {}
    virtual void EndMask() {}
    virtual void DisableMask() {}
    virtual void BeginDisplay(const pltUI_VIEWPORT& viewport, float stageWidth, float stageHeight,
                              float backgroundAlpha) = 0;
    virtual void FillRect(const pltUI_RECT& rect, uint32_t rgba) = 0;
    virtual void DrawImage(const pltUI_RECT& rect, pltUI_IMAGE& image, float alpha) = 0;
    // A new alpha-only texture of width x height (the font cache's pages,
    // plt_ui_font_cache.h), all 0; null when the renderer has none to give
    // (text then draws nothing). The kit owns it and drops it before the
    // renderer is uninstalled or goes (pltUI_LOADER::SetRenderConfig).
    virtual std::unique_ptr<pltUI_TEXTURE> CreateUpdatableTexture(int width, int height) = 0;
    // Glyphs of one of those textures, each a quad in stage pixels tinted
    // rgba by the texture's coverage.
    virtual void DrawGlyphs(pltUI_TEXTURE& texture, const pltUI_GLYPH_QUAD* quads, size_t count, uint32_t rgba) = 0;
    // The renderer's one video frame: 8-bit planes Y, U, V and A (U and V
    // at half size) that videos decode into, black until one does. MapVideo
    // locks them into planes[0..3] (false when the renderer has none, and
    // then nothing is locked; the A plane may be left empty where the
    // renderer writes a video's alpha itself); UnmapVideo after each
    // MapVideo that succeeded. DrawVideo draws the planes' part from (0, 0) to (s1, t1)
    // of their size (0-1) into rect, with alpha.
    virtual bool MapVideo(pltUI_VIDEO_PLANE planes[4])
    {
        (void)planes;
        return false;
    }
    virtual void UnmapVideo() {}
    virtual void DrawVideo(const pltUI_RECT& rect, float s1, float t1, float alpha)
    {
        (void)rect, (void)s1, (void)t1, (void)alpha;
    }
    virtual void EndDisplay() = 0;
};

struct pltUI_RENDER_CONFIG {
    static constexpr uint32_t EDGE_AA = 0x10;
    pltUI_RENDERER* renderer = nullptr;   // not owned; null draws nothing
    uint32_t flags = 0;
    // The size of the font cache's pages.
    int fontCacheWidth = pltUI_FONT_CACHE_PAGE_SIZE;
    int fontCacheHeight = pltUI_FONT_CACHE_PAGE_SIZE;
};

// Fonts text fields find by name after the movie's own.
class pltUI_FONT_LIB {
public:
    // Every font the movie declares, under its movie name.
    void AddFontsFrom(const class pltUI_MOVIE_DEF& def);
    void AddFont(std::shared_ptr<pltUI_FONT> font);
    // The first font of that name; with a style other than
    // pltUI_FONT_STYLE_ORIGINAL one of that boldness when there is one.
    std::shared_ptr<pltUI_FONT> Find(std::string_view name, int style) const;

private:
    std::vector<std::shared_ptr<pltUI_FONT>> m_fonts;
};

constexpr int pltUI_FONT_STYLE_NORMAL = 0;
constexpr int pltUI_FONT_STYLE_BOLD = 2;
constexpr int pltUI_FONT_STYLE_ORIGINAL = 16;   // the font keeps its own style

// Font names a movie asks for, mapped to the names looked up.
class pltUI_FONT_MAP {
public:
    struct ENTRY {
        std::string name;
        std::string newName;
        int style = pltUI_FONT_STYLE_ORIGINAL;
        float scale = 1.0f;
    };
    // A second mapping of one name replaces the first.
    void Add(std::string name, std::string newName, int style, float scale = 1.0f);
    const ENTRY* Find(std::string_view name) const;

private:
    std::vector<ENTRY> m_entries;
};

// Input events a view takes.
enum pltUI_EVENT_TYPE {
    pltUI_EVENT_MOUSE_MOVE = 1,
    pltUI_EVENT_MOUSE_DOWN = 2,
    pltUI_EVENT_MOUSE_UP = 3,
    pltUI_EVENT_KEY_DOWN = 5,
    pltUI_EVENT_KEY_UP = 6,
    pltUI_EVENT_CHAR = 13,
};

struct pltUI_EVENT {
    pltUI_EVENT_TYPE type = pltUI_EVENT_MOUSE_MOVE;
    float x = 0.0f;   // mouse, in viewport pixels
    float y = 0.0f;
    int button = 0;
    int mouseIndex = 0;
    int keyCode = 0;
    uint32_t charCode = 0;
    int keyboardIndex = 0;
};

class pltUI_VIEW;

// The program's side of a movie's "external" actions.
class pltUI_EXTERNAL_INTERFACE {
public:
    virtual ~pltUI_EXTERNAL_INTERFACE() = default;
    virtual void Callback(pltUI_VIEW& view, const std::string& method, const pltUI_VALUE* args, size_t count) = 0;
};

struct pltUI_MOVIE_DATA;
struct pltUI_LOADER_STATE;

class pltUI_REF_COUNTED {
public:
    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

protected:
    pltUI_REF_COUNTED() = default;
    virtual ~pltUI_REF_COUNTED() = default;

private:
    std::atomic<int> m_refCount{1};
};

// A loaded movie: what its file says, shared by its views.
class pltUI_MOVIE_DEF final : public pltUI_REF_COUNTED {
public:
    const std::string& GetFileName() const;
    float GetWidth() const;
    float GetHeight() const;
    float GetFrameRate() const;
    // Its fonts, in the file's order.
    const std::vector<std::shared_ptr<pltUI_FONT>>& GetFonts() const;
    // "clip PATH" of every clip below _level0, in the file's order
    // ("_level0.topHUD.hud.ammo").
    std::vector<std::string> GetClipPaths() const;
    // A new view of the movie in the definition's heap; the caller owns
    // the reference.
    pltUI_VIEW* CreateInstance();
    const pltUI_MOVIE_DATA& GetData() const { return *m_data; }

private:
    friend class pltUI_LOADER;
    friend class pltUI_VIEW;
    pltUI_MOVIE_DEF(std::unique_ptr<pltUI_MOVIE_DATA> data, std::shared_ptr<pltUI_LOADER_STATE> loader);
    ~pltUI_MOVIE_DEF() override;

    std::unique_ptr<pltUI_MOVIE_DATA> m_data;
    std::shared_ptr<pltUI_LOADER_STATE> m_loader;
};

// A running copy of a movie.
class pltUI_VIEW final : public pltUI_REF_COUNTED {
public:
    pltUI_MOVIE_DEF& GetMovieDef() const { return *m_def; }
    pltUI_HEAP& GetHeap() const;

    // Moves the timelines on by dt seconds at the movie's frame rate: at
    // most 1 + catchUp frames, the rest of a longer time dropped. The first
    // advance first runs the actions of every clip's frame 1.
    void Advance(float dt, int catchUp);
    // The frames the timelines have moved since the view was made.
    uint64_t GetFrameCount() const { return m_frameCount; }
    // Draws the display tree through the loader's renderer.
    void Display();
    // Runs the root's "onMouseMove", "onMouseDown", "onMouseUp",
    // "onKeyDown", "onKeyUp" or "onChar" function when it has one (with x,
    // y and the mouse index, the key code, or the character); true when one
    // ran.
    bool HandleEvent(const pltUI_EVENT& event);

    void SetViewport(const pltUI_VIEWPORT& viewport) { m_viewport = viewport; }
    const pltUI_VIEWPORT& GetViewport() const { return m_viewport; }
    void SetBackgroundAlpha(float alpha) { m_backgroundAlpha = alpha; }
    float GetBackgroundAlpha() const { return m_backgroundAlpha; }

    // A variable by path: "_level0" (or "_root") and the names of clips and
    // members below it ("_level0.topHUD.hud.ammo.text"); a path without
    // "_level0" starts there too. False when a step is missing.
    bool GetVariable(std::string_view path, pltUI_VALUE& out) const;
    // Sets the last step of the path on the object the rest names.
    bool SetVariable(std::string_view path, const pltUI_VALUE& value);
    // Calls the function at the path (a clip's movie function or a
    // function member) with the object before it as "this"; false when
    // there is none.
    bool Invoke(std::string_view path, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result = nullptr);

    // Not owned; null (the default) drops the movie's external calls.
    void SetExternalInterface(pltUI_EXTERNAL_INTERFACE* external) { m_external = external; }
    pltUI_EXTERNAL_INTERFACE* GetExternalInterface() const { return m_external; }

    // New objects in the view's heap.
    pltUI_VALUE CreateObject() const;
    pltUI_VALUE CreateArray() const;

    // The runtime's own entry points (movie actions).
    struct RUNTIME;

private:
    friend class pltUI_MOVIE_DEF;
    friend struct RUNTIME;
    explicit pltUI_VIEW(pltUI_MOVIE_DEF& def);
    ~pltUI_VIEW() override;

    pltUI_MOVIE_DEF* m_def;   // holds a reference
    std::shared_ptr<pltUI_OBJECT> m_root;
    pltUI_EXTERNAL_INTERFACE* m_external = nullptr;
    pltUI_VIEWPORT m_viewport;
    float m_backgroundAlpha = 1.0f;
    bool m_started = false;
    int m_callDepth = 0;
    double m_time = 0.0;
    uint64_t m_frameCount = 0;
};

class pltUI_LOADER {
public:
    pltUI_LOADER();
    ~pltUI_LOADER();
    pltUI_LOADER(const pltUI_LOADER&) = delete;
    pltUI_LOADER& operator=(const pltUI_LOADER&) = delete;

    // None is owned; each must outlive the loader's definitions and views.
    // A null opener is the disk opener; the others may be null.
    void SetFileOpener(pltUI_FILE_OPENER* opener);
    void SetImageCreator(pltUI_IMAGE_CREATOR* creator);
    void SetUrlBuilder(pltUI_URL_BUILDER* builder);
    void SetTranslator(pltUI_TRANSLATOR* translator);
    // A new renderer or page size drops the font cache's pages (they are
    // the old renderer's textures).
    void SetRenderConfig(const pltUI_RENDER_CONFIG& config);
    pltUI_RENDER_CONFIG GetRenderConfig() const;
    // The glyphs views and free texts draw through.
    pltUI_FONT_CACHE& GetFontCache() const;
    void SetFontLib(std::shared_ptr<pltUI_FONT_LIB> lib);
    void SetFontMap(std::shared_ptr<pltUI_FONT_MAP> map);
    pltUI_FONT_LIB* GetFontLib() const;
    pltUI_FONT_MAP* GetFontMap() const;

    // Reads the movie file name (through the URL builder and the file
    // opener) into a definition in heap (the global heap when null); null
    // with error "NAME(LINE): PROBLEM" when it cannot (line 0 when the file
    // cannot be read). The caller owns the reference.
    pltUI_MOVIE_DEF* CreateMovie(const std::string& name, pltUI_HEAP* heap, std::string* error);

    const std::shared_ptr<pltUI_LOADER_STATE>& GetState() const { return m_state; }

private:
    std::shared_ptr<pltUI_LOADER_STATE> m_state;
};

// Reads a movie from its text without a loader (the fonts through opener,
// null: none may be declared): the reader the loader uses, for tools and
// tests. Null with error as CreateMovie gives.
std::unique_ptr<pltUI_MOVIE_DATA> pltUiReadMovie(const std::string& name, std::string_view text, pltUI_HEAP& heap,
                                                 pltUI_FILE_OPENER* opener, pltUI_URL_BUILDER* urls,
                                                 std::string* error);
