// The loader, movie definitions, the disk file opener and the font
// library and map.
#include <sys/stat.h>

#include <cstdio>

#include "platform/uikit/plt_ui_movie_data.h"

// Turns a movie's name into a definition: the name may pass through a URL builder, an opener reads
// the bytes, and the reader parses them into data the definition owns. The loader's settings live
// in one shared state that each definition also holds, so a later change of a setting reaches
// definitions already made. The font library and font map are ordered lists searched from the
// front, so the order of adding decides between fonts of one name.
pltUI_OPEN_RESULT pltUI_DISK_FILE_OPENER::Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return pltUI_OPEN_MISSING;
    // Checked before the buffer is sized, so an oversized file costs no memory. A file of exactly
    // maxBytes passes.
    if (uint64_t(st.st_size) > maxBytes)
        return pltUI_OPEN_TOO_LARGE;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return pltUI_OPEN_MISSING;
    bytes.resize(size_t(st.st_size));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Cuts the buffer to what was really read, in case the file became shorter after stat.
    bytes.resize(got);
    return pltUI_OPEN_OK;
}

void pltUI_FONT_LIB::AddFontsFrom(const pltUI_MOVIE_DEF& def)
{
    // The fonts are shared, not copied, so they stay usable here after the definition is gone.
    for (auto& f : def.GetFonts())
        m_fonts.push_back(f);
}

void pltUI_FONT_LIB::AddFont(std::shared_ptr<pltUI_FONT> font)
{
    // Find dereferences each entry without a test, so a null must not get into the list.
    if (font)
        m_fonts.push_back(std::move(font));
}

std::shared_ptr<pltUI_FONT> pltUI_FONT_LIB::Find(std::string_view name, int style) const
{
    std::shared_ptr<pltUI_FONT> first;
    for (auto& f : m_fonts)
        if (f->GetName() == name) {
            // Any style but bold and original asks for a font that is not bold. With a regular and
            // then a bold font of one name, pltUI_FONT_STYLE_BOLD passes over the regular one,
            // keeps it as the fallback and returns the second.
            if (style == pltUI_FONT_STYLE_ORIGINAL || f->IsBold() == (style == pltUI_FONT_STYLE_BOLD))
                return f;
            if (!first)
                first = f;
        }
    return first;
}

void pltUI_FONT_MAP::Add(std::string name, std::string newName, int style, float scale)
{
    for (ENTRY& e : m_entries)
        if (e.name == name) {
            e = {std::move(name), std::move(newName), style, scale};
            return;
        }
    m_entries.push_back({std::move(name), std::move(newName), style, scale});
}

// The result points into m_entries, so a later Add that grows the vector can leave it dangling.
const pltUI_FONT_MAP::ENTRY* pltUI_FONT_MAP::Find(std::string_view name) const
{
    for (const ENTRY& e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

pltUI_MOVIE_DEF::pltUI_MOVIE_DEF(std::unique_ptr<pltUI_MOVIE_DATA> data, std::shared_ptr<pltUI_LOADER_STATE> loader)
    : m_data(std::move(data)), m_loader(std::move(loader))
{
}

// Defined here because destroying m_data needs the complete pltUI_MOVIE_DATA, which the movie
// header only declares.
pltUI_MOVIE_DEF::~pltUI_MOVIE_DEF() = default;

const std::string& pltUI_MOVIE_DEF::GetFileName() const { return m_data->fileName; }

float pltUI_MOVIE_DEF::GetWidth() const { return m_data->width; }

float pltUI_MOVIE_DEF::GetHeight() const { return m_data->height; }

float pltUI_MOVIE_DEF::GetFrameRate() const { return m_data->frameRate; }

const std::vector<std::shared_ptr<pltUI_FONT>>& pltUI_MOVIE_DEF::GetFonts() const { return m_data->fonts; }

std::vector<std::string> pltUI_MOVIE_DEF::GetClipPaths() const
{
    // Node order is the file's order; a node's path is its parent's and
    // its name, and parents come first.
    std::vector<std::string> paths(m_data->nodes.size());
    // Node 0 is the root, so there must be at least one node. With topHUD under it and hud under
    // topHUD, the loop gives "_level0.topHUD" and then "_level0.topHUD.hud"; the root's own entry
    // is erased at the end.
    paths[0] = "_level0";
    for (size_t i = 1; i < m_data->nodes.size(); ++i) {
        const pltUI_NODE& n = m_data->nodes[i];
        paths[i] = paths[size_t(n.parent)] + "." + std::string(n.name);
    }
    paths.erase(paths.begin());
    return paths;
}

pltUI_LOADER::pltUI_LOADER() : m_state(std::make_shared<pltUI_LOADER_STATE>()) {}

pltUI_LOADER::~pltUI_LOADER() = default;

// Null falls back to the opener inside the shared state, as CreateMovie calls through this pointer
// without testing it.
void pltUI_LOADER::SetFileOpener(pltUI_FILE_OPENER* opener) { m_state->opener = opener ? opener : &m_state->disk; }

void pltUI_LOADER::SetImageCreator(pltUI_IMAGE_CREATOR* creator) { m_state->images = creator; }

void pltUI_LOADER::SetUrlBuilder(pltUI_URL_BUILDER* builder) { m_state->urls = builder; }

void pltUI_LOADER::SetTranslator(pltUI_TRANSLATOR* translator) { m_state->translator = translator; }

void pltUI_LOADER::SetRenderConfig(const pltUI_RENDER_CONFIG& config) { m_state->render = config; }

pltUI_RENDER_CONFIG pltUI_LOADER::GetRenderConfig() const { return m_state->render; }

void pltUI_LOADER::SetFontLib(std::shared_ptr<pltUI_FONT_LIB> lib) { m_state->fontLib = std::move(lib); }

void pltUI_LOADER::SetFontMap(std::shared_ptr<pltUI_FONT_MAP> map) { m_state->fontMap = std::move(map); }

pltUI_FONT_LIB* pltUI_LOADER::GetFontLib() const { return m_state->fontLib.get(); }

pltUI_FONT_MAP* pltUI_LOADER::GetFontMap() const { return m_state->fontMap.get(); }

pltUI_MOVIE_DEF* pltUI_LOADER::CreateMovie(const std::string& name, pltUI_HEAP* heap, std::string* error)
{
    if (!heap)
        heap = pltUiGlobalHeap();
    if (!heap) {
        if (error)
            *error = name + "(0): the kit's system is not started";
        return nullptr;
    }
    // The built path is what gets opened and handed to the reader; the messages below and the
    // definition's file name keep the name as requested.
    std::string path = m_state->urls ? m_state->urls->BuildUrl(name) : name;
    std::vector<uint8_t> bytes;
    switch (m_state->opener->Read(path, pltUI_MOVIE_MAX_BYTES, bytes)) {
    case pltUI_OPEN_OK: break;
    case pltUI_OPEN_MISSING:
        if (error)
            *error = name + "(0): no such movie";
        return nullptr;
    case pltUI_OPEN_TOO_LARGE:
        if (error)
            *error = name + "(0): larger than " + std::to_string(pltUI_MOVIE_MAX_BYTES) + " bytes";
        return nullptr;
    }
    // A view into bytes, which is freed when this function returns, so nothing kept in the
    // definition may point into it.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto data = pltUiReadMovie(path, text, *heap, m_state->opener, m_state->urls, error);
    if (!data)
        return nullptr;
    data->fileName = name;
    // Made with plain new to match the delete in Release; the chosen heap goes to the reader only.
    return new pltUI_MOVIE_DEF(std::move(data), m_state);
}
