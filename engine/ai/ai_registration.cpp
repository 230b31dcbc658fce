#include "engine/ai/ai_registration.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cache8.h"
#include "engine/ai/ai_global_desc.h"
#include "engine/ai/ai_spawn.h"
#include "engine/ai/ai_squad.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/nav/nav_manager_domains.h"

namespace {
// Weak: the actor manager may destroy it first (RemoveAll).
dsWEAK_REF<iaIACTOR> gCache;

}   // namespace

bool aiRegisterClasses()
{
    // The behaviour descriptor types, once for the run.
    RegisterDescriptorTypes();
    aiInstallPushedNotice();
    aiInstallUnitQuery();
    return aiRegisterUnitClasses() && gsDomainAiRegister() && navRegisterDomains();
}

bool aiRegisterUnitClasses()
{
    // The units and squads are entities: their parent class comes first.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("iactor") || !entRegisterEntityClasses())
        return false;
    // In this order: the AI system, CACHE8, the units, the squads.
    if (!brand->FindDesc(aiSYSTEM_CLASS))
        iaRegisterActorClass<aiGLOBAL_DESC, aiSYSTEM>(brand, aiSYSTEM_CLASS, aiGLOBAL_DESC::ClassMask());
    if (!aiRegisterCache8())
        return false;
    if (!brand->FindDesc(aiBRAIN_CLASS))
        BrandRegisterKindClass(brand, aiBRAIN_CLASS, "entity", &BrandCreateDesc<aiBRAIN_DESC>,
                               &BrandCopyDesc<aiBRAIN_DESC>, &iaCreateActorObject<aiUNIT>, aiBRAIN_DESC::ClassMask(),
                               &entity::ClassMask());
    if (!brand->FindDesc(aiSQUAD_CLASS))
        BrandRegisterKindClass(brand, aiSQUAD_CLASS, "entity", &BrandCreateDesc<aiSQUAD_DESC>,
                               &BrandCopyDesc<aiSQUAD_DESC>, &iaCreateActorObject<aiSQUAD>, aiSQUAD_DESC::ClassMask(),
                               &entity::ClassMask());
    if (!brand->FindDesc(aiSYSTEM_CLASS) || !brand->FindDesc(aiBRAIN_CLASS) || !brand->FindDesc(aiSQUAD_CLASS))
        return false;
    return true;
}

bool aiRegisterManagerClass(const char* name, BRAND_OBJECT_CREATE_FUNC create)
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !name || !create || !brand->FindDesc(aiSYSTEM_CLASS))
        return false;
    if (!brand->FindDesc(name))
        BrandRegisterKindClass(brand, name, aiSYSTEM_CLASS, &BrandCreateDesc<aiGLOBAL_DESC>,
                               &BrandCopyDesc<aiGLOBAL_DESC>, create, aiGLOBAL_DESC::ClassMask(),
                               &aiGLOBAL_DESC::ClassMask());
    return brand->FindDesc(name) != nullptr;
}

void aiShutdownClasses()
{
    navReleaseDomains();
    gsDomainAiShutdown();
}

bool aiStartup(aiSYSTEM* system)
{
    if (!system)
        return false;
    // Named before it starts: its script object takes the name, so level
    // scripts reach the global AI table as "$AI".
    system->SetName(dsSTRING(aiMANAGER_NAME));
    if (!iaMANAGER::Get().StartObject(system, 0))
        return false;
    // The messages the manager hears (aiSYSTEM::DefaultMessage): entities
    // started and removed from now on, notices, objects' movement.
    const int32_t heard[] = {iaMSG_STARTED, iaMSG_REMOVING, entMSG_NOTICE, aiMSG_OBJECT_MOVING, aiMSG_OBJECT_AT_REST};
    for (const int32_t id : heard)
        iaMANAGER::Get().AddListener(id, system);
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

bool aiEnsureStarted()
{
    // The first unit of a level: the manager's data comes before the unit
    // reads its team.
    if (aiSYSTEM* system = aiGetSystem())
        return system->LoadData();
    auto* system = dynamic_cast<aiSYSTEM*>(iaCreateActorByClass(aiSYSTEM_CLASS));
    if (!system)
        return false;
    if (!aiStartup(system)) {
        if (aiGetSystem() != system)
            delete system;
        return false;
    }
    return system->LoadData();
}
