// What uitool's verbs start to make UI frames outside the game, and end.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/uikit/plt_ui_movie.h"

// Registers the parameter types, starts the actor manager, the event
// manager, the loader (searching `folders` in order; null or empty ones are
// skipped), the script system with its loader, and the UI's classes.
void UitoolStart(std::initializer_list<const char*> folders);
// UitoolStart over the one folder `dir` with the scripts' "Log" added
// (UitoolAddLog); false, with "uitool: DIR: not a folder" and nothing
// started, when `dir` is not a folder.
bool UitoolStartInFolder(const char* dir);
// Shuts the UI down and ends what UitoolStart started (and the pipe manager,
// when a verb made one); the frames a verb made are deleted first. The
// tool's exit code: 1 when `status` is not 0, stdout could not be written
// or an error line was shown, else 0.
int UitoolEnd(int status);
// The frames' scripts' "Log(text)": "uitool: log: TEXT" on stderr, not
// counted as an error line.
void UitoolAddLog();

namespace ui_new {
class UI_GFX_FRAME;
}
// Makes the frame class `frameName` and, when it is a movie frame, loads and
// activates it. Null when there is none: the class's error was shown, else
// "uitool: NAME: not a movie frame" is (a frame of another kind is deleted).
ui_new::UI_GFX_FRAME* UitoolMakeMovieFrame(const char* frameName);

// The movies of a folder, as the game's file opener finds them there:
// NAME_pc.gfx, then NAME.gfx; other files by their name in the folder (an
// absolute name as it is); a video by its name in the folder, then in its
// folder "video" (where the game keeps videos below its movies).
class UITOOL_FOLDER_MOVIES final : public pltUI_FILE_OPENER {
public:
    explicit UITOOL_FOLDER_MOVIES(std::string folder) : m_folder(std::move(folder)) {}
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override;
    // The video's disk path; missing when neither is a regular file.
    pltUI_OPEN_RESULT OpenVideo(const std::string& name, pltUI_VIDEO_SOURCE& source) override;

private:
    std::string m_folder;
    pltUI_DISK_FILE_OPENER m_disk;
};
