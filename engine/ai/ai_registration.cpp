#include "engine/ai/ai_registration.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cache8.h"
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

// The AI system actor's description: an actor description with update
// priority 44 unless the class section gives one.
class SYSTEM_DESC : public iactor {
public:
    SYSTEM_DESC() { SetPriority(aiSYSTEM_PRIORITY); }
    // The copy of the parent's description brings its priority: this one's
    // comes back unless the class section gave one.
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        iactor::DeclareFields(section, context);
        SetPriority(aiSYSTEM_PRIORITY);
    }
    void GetClassMask(dsCLASS_MASK& out) const override { out = ClassMask(); }
    static dsCLASS_MASK& ClassMask()
    {
        static dsCLASS_MASK mask;
        return mask;
    }
};

}   // namespace

bool aiRegisterClasses()
{
    // The behaviour descriptor types, once for the run.
    RegisterDescriptorTypes();
    aiInstallPushedNotice();
    aiInstallUnitQuery();
    return aiRegisterUnitClasses() && aiBindGlobalFunctions() && gsDomainAiRegister() && navRegisterDomains();
}

bool aiRegisterUnitClasses()
{
    // The units and squads are entities: their parent class comes first.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("iactor") || !entRegisterEntityClasses())
        return false;
    // In this order: the AI system, CACHE8, the units, the squads.
    if (!brand->FindDesc(aiSYSTEM_CLASS))
        BrandRegisterKindClass(brand, aiSYSTEM_CLASS, "iactor", &BrandCreateDesc<SYSTEM_DESC>,
                               &BrandCopyDesc<SYSTEM_DESC>, &iaCreateActorObject<aiSYSTEM>, SYSTEM_DESC::ClassMask(),
                               &iactor::ClassMask());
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
        BrandRegisterKindClass(brand, name, aiSYSTEM_CLASS, &BrandCreateDesc<SYSTEM_DESC>, &BrandCopyDesc<SYSTEM_DESC>,
                               create, SYSTEM_DESC::ClassMask(), &SYSTEM_DESC::ClassMask());
    return brand->FindDesc(name) != nullptr;
}

void aiShutdownClasses()
{
    navReleaseDomains();
    gsDomainAiShutdown();
}

bool aiStartup(aiSYSTEM* system)
{
    if (!system || !iaMANAGER::Get().StartObject(system, 0))
        return false;
    aiSetSystem(system);
    system->SetName(dsSTRING(aiMANAGER_NAME));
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
