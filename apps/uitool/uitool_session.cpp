/*
 * Brings up the engine parts that UI frames need outside the game, makes one movie frame with them
 * and takes them down again. A verb starts over a folder, makes its frame, works with it, deletes
 * it and ends with UitoolEnd, whose result is the exit code. The engine's count of shown error
 * lines links the steps: a rise during the frame's creation means the reason is already printed,
 * and a count above 0 at the end makes the run fail. The folder opener supplies the movies and
 * videos meanwhile.
 */
#include "apps/uitool/uitool_session.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "engine/ui/ui_frame_desc.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_manager.h"

void UitoolStart(std::initializer_list<const char*> folders)
{
    psRegisterTypes();
    iaMANAGER::Get().Init();
    dsEVENT_MGR::Create();
    psLoaderCreate();
    for (const char* folder : folders)
        if (folder && *folder)
            psGetIncludePreprocessor().AddSearchDirectory(folder, true);
    sslInitScriptSystem();
    sslCreatePSLoader();
    ui_new::UI_RegisterClasses();
}

bool UitoolStartInFolder(const char* dir)
{
    // Tested before anything starts, so a false return leaves nothing to end.
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "uitool: %s: not a folder\n", dir);
        return false;
    }
    UitoolStart({dir});
    UitoolAddLog();
    return true;
}

namespace {

void LogNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    std::fprintf(stderr, "uitool: log: %s\n", count > 0 ? arguments[0].AsString().CStr() : "");
}

}   // namespace

void UitoolAddLog()
{
    // Needs the script system's global object, so it comes after UitoolStart.
    sslGetSystem()->GetGlobalObject().GetClass().AddCbFuncEx("Log(text : string)", &LogNative, "", nullptr);
}

ui_new::UI_GFX_FRAME* UitoolMakeMovieFrame(const char* frameName)
{
    // Taken before the creation, so that an unchanged count afterwards shows that nobody has
    // reported the failure yet.
    const int errorsBefore = osGetShownOutputCount();
    ui_new::UI_FRAME* frame = ui_new::CreateFrame(frameName, frameName, nullptr, -1, true);
    auto* movie = dynamic_cast<ui_new::UI_GFX_FRAME*>(frame);
    if (!movie) {
        if (frame || osGetShownOutputCount() == errorsBefore)
            std::fprintf(stderr, "uitool: %s: not a movie frame\n", frameName);
        delete frame;
        return nullptr;
    }
    movie->Load();
    movie->Activate();
    return movie;
}

int UitoolEnd(int status)
{
    ui_new::UI_Shutdown();
    // Not every verb makes a pipe manager, so it is destroyed only when there is one.
    if (dsGetPipeMgr())
        dsPipeMgrDestroy();
    sslShutdownScriptSystem();
    iaMANAGER::Get().RemoveAll();
    psLoaderDestroy();
    dsEVENT_MGR::Destroy();
    std::fflush(stdout);
    if (std::ferror(stdout))
        return 1;
    return status != 0 || osGetShownOutputCount() > 0 ? 1 : 0;
}

pltUI_OPEN_RESULT UITOOL_FOLDER_MOVIES::Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".gfx") == 0) {
        base.resize(base.size() - 4);
        // "hud.gfx" is looked for as "hud_pc.gfx" and then "hud.gfx". Only a missing first file
        // leads to the second; one that is too large is the answer.
        pltUI_OPEN_RESULT r = m_disk.Read(m_folder + "/" + base + "_pc.gfx", maxBytes, bytes);
        if (r != pltUI_OPEN_MISSING)
            return r;
        return m_disk.Read(m_folder + "/" + base + ".gfx", maxBytes, bytes);
    }
    return m_disk.Read(!name.empty() && name[0] == '/' ? name : m_folder + "/" + name, maxBytes, bytes);
}

pltUI_OPEN_RESULT UITOOL_FOLDER_MOVIES::OpenVideo(const std::string& name, pltUI_VIDEO_SOURCE& source)
{
    // Cleared first, so a missing video leaves no old path in the caller's source.
    source = pltUI_VIDEO_SOURCE();
    const bool absolute = !name.empty() && name[0] == '/';
    // An absolute name has a single candidate; its second one is empty and skipped below.
    for (const std::string& path :
         {absolute ? name : m_folder + "/" + name, absolute ? std::string() : m_folder + "/video/" + name}) {
        struct stat st;
        if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            source.path = path;
            return pltUI_OPEN_OK;
        }
    }
    return pltUI_OPEN_MISSING;
}
