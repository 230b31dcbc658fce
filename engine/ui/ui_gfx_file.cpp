#include "engine/ui/ui_gfx_file.h"

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/ps/ap_config.h"

namespace ui_new {

namespace {

pltUI_OPEN_RESULT ReadOpened(fioFILE* file, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    if (!file)
        return pltUI_OPEN_MISSING;
    int32_t size = file->GetSize();
    pltUI_OPEN_RESULT result = pltUI_OPEN_OK;
    if (size < 0 || uint64_t(size) > maxBytes) {
        result = pltUI_OPEN_TOO_LARGE;
    } else {
        bytes.resize(size_t(size));
        int32_t got = size > 0 ? file->Read(bytes.data(), size) : 0;
        bytes.resize(got > 0 ? size_t(got) : 0);
    }
    fioCloseFile(file);
    return result;
}

}   // namespace

QuarnGFxFileOpener::QuarnGFxFileOpener()
{
    if (const apCONFIG* config = apConfigGetGlobal())
        config->GetString("CONFIG", "PathToGFX", m_movieFolder);
}

pltUI_OPEN_RESULT QuarnGFxFileOpener::Read(const std::string& requested, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    std::string name = requested;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    size_t slash = name.rfind('\\');
    std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string file = name.substr(folder.size());
    size_t dot = file.rfind('.');
    std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
    fioSYSTEM& files = fioSYSTEM::Get();
    std::string directory = m_movieFolder.CStr();
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/')
        directory += '\\';
    directory += folder;
    if (!extension.empty() && extension != "gfx") {
        // A file a movie names (a font) is beside the movies.
        fioFILE* opened = files.Open(directory.c_str(), file.c_str(), nullptr, fioFLAG_READ);
        if (!opened && !m_movieFolder.IsEmpty())
            opened = files.Open(folder.c_str(), file.c_str(), nullptr, fioFLAG_READ);
        return ReadOpened(opened, maxBytes, bytes);
    }
    std::string base = file.substr(0, dot);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "_pc") == 0)
        base.resize(base.size() - 3);
    for (const char* suffix : {"_pc", ""}) {
        fioFILE* opened = files.Open(directory.c_str(), (base + suffix).c_str(), "gfx", fioFLAG_READ);
        if (opened)
            return ReadOpened(opened, maxBytes, bytes);
    }
    return pltUI_OPEN_MISSING;
}

}   // namespace ui_new
