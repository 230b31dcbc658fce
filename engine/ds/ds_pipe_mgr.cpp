#include "engine/ds/ds_pipe_mgr.h"

#include <new>

namespace {

dsPIPE_MGR* g_pipeManager = nullptr;

}   // namespace

bool dsPIPE_MGR::RegisterScriptObject() { return true; }

bool dsInitPipeManager()
{
    if (!g_pipeManager)
        g_pipeManager = new (std::nothrow) dsPIPE_MGR;
    return g_pipeManager != nullptr;
}

dsPIPE_MGR* dsGetPipeManager() { return g_pipeManager; }
