#include "apps/uitool/uitool_session.h"

#include <cstdio>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ui/ui_frame_desc.h"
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

int UitoolEnd(int status)
{
    ui_new::UI_Shutdown();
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
