// The movie kit's file opener on the engine's side: movies and the files
// they name (fonts) read through the engine's file system, so that they
// come from the data folder or its archives.
//
// A movie (a name ending ".gfx", or without an extension) is looked for in
// the folder "PathToGFX" of section "CONFIG" (the data folder's root when
// missing) followed by the name's own folder: first NAME_pc.gfx, then
// NAME.gfx (a "_pc" the name already carries is dropped first). Any other
// name (a font a movie names) is looked for in that folder, then opened as
// given.
//
// The kit calls it under the kit manager's lock.
#pragma once

#include "engine/ds/ds_string.h"
#include "platform/uikit/plt_ui_movie.h"

namespace ui_new {

class QuarnGFxFileOpener final : public pltUI_FILE_OPENER {
public:
    // The movie folder from the global configuration.
    QuarnGFxFileOpener();
    explicit QuarnGFxFileOpener(const char* movieFolder) : m_movieFolder(movieFolder ? movieFolder : "") {}
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override;
    const dsSTRING& GetMovieFolder() const { return m_movieFolder; }

private:
    dsSTRING m_movieFolder;
};

}   // namespace ui_new
