// uitool: UI frames as the game makes them.
//
//   uitool stack DIR ROOT COMMAND...
//
// makes the frame manager ROOT from the ".uif" descriptions of DIR (ROOT
// may also be the path of its description file, whose folder is then
// searched first), loads and starts it, then for each COMMAND (show:NAME,
// over:NAME, hide:NAME, reset) queues it and runs one update of the
// manager, printing "exit: NAME" for each frame that leaves the stack and
// then "stack: NAME NAME" (bottom first). The movie verbs, `movie` and
// `events`: uitool_movie.h; `render`: uitool_render.h; `input` and
// `cursor`: uitool_input.h.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/uitool/uitool_input.h"
#include "apps/uitool/uitool_movie.h"
#include "apps/uitool/uitool_render.h"
#include "apps/uitool/uitool_session.h"
#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "engine/ui/ui_frame_desc.h"
#include "engine/ui/ui_frame_mgr.h"
#include "engine/ui/ui_manager.h"

namespace {

const char* const kUsage = "usage: uitool stack DIR ROOT COMMAND... (show:NAME, over:NAME, hide:NAME, reset)\n"
                           "       uitool movie FILE.gfx\n"
                           "       uitool events DIR FRAME [-call NAME KEY=VALUE...] [-fire EVENT[:KEY=VALUE,...]...]\n"
                           "                     [-get PATH...] [-frames N]\n"
                           "       uitool render DIR FRAME OUT.bmp [-size W H] [-frames N]\n"
                           "       uitool input DIR FRAME COMMAND... (NAME, NAME+, NAME- with @VALUE)\n"
                           "       uitool cursor -size W H [MOVE...] (DX,DY, down, up)\n"
                           "       uitool --help\n";

// What the root's "OnChildExit" handler calls.
void PrintExit(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    std::printf("exit: %s\n", count > 0 ? arguments[0].AsString().CStr() : "");
}

struct COMMAND {
    int32_t operation;
    std::string name;
};

// A command word; false when it is none.
bool ParseCommand(const char* word, COMMAND& out)
{
    struct VERB {
        const char* prefix;
        int32_t operation;
    };
    static const VERB kVerbs[] = {{"show:", ui_new::UI_FRAME_MGR::CMD_SHOW},
                                  {"over:", ui_new::UI_FRAME_MGR::CMD_SHOW_OVER},
                                  {"hide:", ui_new::UI_FRAME_MGR::CMD_HIDE}};
    if (std::strcmp(word, "reset") == 0) {
        out = COMMAND{ui_new::UI_FRAME_MGR::CMD_RESET, ""};
        return true;
    }
    for (const VERB& verb : kVerbs) {
        const size_t length = std::strlen(verb.prefix);
        if (std::strncmp(word, verb.prefix, length) == 0 && word[length] != '\0') {
            out = COMMAND{verb.operation, word + length};
            return true;
        }
    }
    return false;
}

void PrintStack(const ui_new::UI_FRAME_MGR& root)
{
    std::string line = "stack:";
    for (dsSTRID name : root.GetStack())
        line += std::string(" ") + name.GetStr();
    std::printf("%s\n", line.c_str());
}

// The root's name, and the folder its file names (empty for a plain name).
// A file must be a regular file below 2 GB; false with the reason written.
bool ResolveRoot(const std::string& root, std::string& name, std::string& folder)
{
    name = root;
    const bool isUif = root.size() > 4 && root.compare(root.size() - 4, 4, ".uif") == 0;
    const bool isPath = root.find('/') != std::string::npos || isUif;
    if (!isPath)
        return true;
    int32_t size = 0;
    int readError = 0;
    const std::unique_ptr<char, void (*)(void*)> bytes(osReadWholeFileBytes(root.c_str(), &size, &readError), dsFree);
    if (!bytes) {
        std::fprintf(stderr, "uitool: %s: cannot read: %s\n", root.c_str(), osErrorText(readError));
        return false;
    }
    const size_t slash = root.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : root.substr(0, slash == 0 ? 1 : slash);
    name = slash == std::string::npos ? root : root.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".uif") == 0)
        name.resize(name.size() - 4);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "_pc") == 0)
        name.resize(name.size() - 3);
    return true;
}

int RunStack(const char* dir, const char* rootArgument, const std::vector<COMMAND>& commands)
{
    std::string name;
    std::string folder;
    if (!ResolveRoot(rootArgument, name, folder))
        return 1;
    UitoolStart({folder.c_str(), dir});
    sslGetSystem()->GetGlobalObject().GetClass().AddCbFuncEx("uitoolExit(name : string)", &PrintExit, "", nullptr);

    int status = 0;
    const int errorsBefore = osGetShownOutputCount();
    ui_new::UI_FRAME* frame = ui_new::CreateFrame(name.c_str(), name.c_str(), nullptr, -1, true);
    auto* root = dynamic_cast<ui_new::UI_FRAME_MGR*>(frame);
    if (!root) {
        // CreateFrame has said why there is no frame.
        if (frame || osGetShownOutputCount() == errorsBefore)
            std::fprintf(stderr, "uitool: %s: not a frame manager\n", rootArgument);
        status = 1;
    } else {
        root->SetScriptSource(root->GetScriptSource() +
                              dsSTRING("\noverride event OnChildExit\n  uitoolExit(name)\nend\n"));
        root->Load();
        root->Activate();
        for (const COMMAND& command : commands) {
            root->QueueCommand(command.operation, dsSTRID(command.name.c_str()));
            root->Update();
            PrintStack(*root);
        }
    }
    delete frame;
    return UitoolEnd(status);
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "movie") == 0)
        return RunMovie(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "events") == 0) {
        osShowOutputOnStderr();
        int status = RunEvents(argv[2], argc - 3, argv + 3);
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    if (argc >= 4 && std::strcmp(argv[1], "input") == 0) {
        osShowOutputOnStderr();
        int status = RunInput(argv[2], argc - 3, argv + 3);
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    if (argc >= 2 && std::strcmp(argv[1], "cursor") == 0) {
        osShowOutputOnStderr();
        int status = RunCursor(argc - 2, argv + 2);
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    if (argc >= 4 && std::strcmp(argv[1], "render") == 0) {
        osShowOutputOnStderr();
        int status = RunRender(argv[2], argc - 3, argv + 3);
        if (status == 2)
            std::fputs(kUsage, stderr);
        return status;
    }
    if (argc < 4 || std::strcmp(argv[1], "stack") != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<COMMAND> commands;
    for (int i = 4; i < argc; ++i) {
        COMMAND command;
        if (!ParseCommand(argv[i], command)) {
            std::fprintf(stderr, "uitool: %s: not a command\n%s", argv[i], kUsage);
            return 2;
        }
        commands.push_back(command);
    }
    osShowOutputOnStderr();
    return RunStack(argv[2], argv[3], commands);
}
