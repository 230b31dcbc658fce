/*
 * Holds the process-wide pipe manager pointer, which stays null until the first successful
 * dsInitPipeManager; later calls find it set and return true without allocating again.
 */
#include "engine/ds/ds_pipe_mgr.h"

#include "engine/os/os_stand_in.h"

#include <new>

namespace {

dsPIPE_MGR* g_pipeManager = nullptr;

}   // namespace

TVX_STAND_IN("dsPIPE_MGR::RegisterScriptObject", "registers the pipe manager's script object \"sslPipesMgr\"");
bool dsPIPE_MGR::RegisterScriptObject() { return true; }

TVX_STAND_IN("dsPIPE_MGR", "the pipe manager: an empty object");
bool dsInitPipeManager()
{
    if (!g_pipeManager)
        g_pipeManager = new (std::nothrow) dsPIPE_MGR;
    return g_pipeManager != nullptr;
}

dsPIPE_MGR* dsGetPipeManager() { return g_pipeManager; }
