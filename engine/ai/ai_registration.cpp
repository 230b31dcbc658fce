#include "engine/ai/ai_registration.h"

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_cache8.h"
#include "engine/ai/ai_nav_script.h"
#include "engine/ai/ai_spawn.h"
#include "engine/ai/ai_system.h"

namespace {
// Weak: the actor manager may destroy it first (RemoveAll).
dsWEAK_REF<iaIACTOR> gCache;
}   // namespace

bool aiRegisterClasses()
{
    aiInstallPushedNotice();
    aiInstallUnitQuery();
    return aiRegisterCache8() && gsDomainAiRegister() && aiRegisterNavScriptFunctions();
}

void aiShutdownClasses() { gsDomainAiShutdown(); }

bool aiStartup(aiSYSTEM* system)
{
    if (!system || !iaMANAGER::Get().StartObject(system, 0))
        return false;
    aiSetSystem(system);
    iaIACTOR* cache = iaCreateActorByClass(aiCACHE8_CLASS);
    if (!cache)
        return false;
    cache->SetName(dsSTRING(aiCACHE8_CLASS));
    if (!iaMANAGER::Get().StartObject(cache, 0)) {
        delete cache;
        return false;
    }
    gCache.Set(cache);
    return true;
}

void aiShutdown()
{
    if (iaIACTOR* cache = gCache.Get())
        iaMANAGER::Get().RemoveObject(cache, nullptr);
    gCache.Set(nullptr);
    if (aiSYSTEM* system = aiGetSystem())
        iaMANAGER::Get().RemoveObject(system, nullptr);
    aiSetSystem(nullptr);
}
