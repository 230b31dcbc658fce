#include "game/ai/dro_kv_ai.h"

#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_registration.h"

bool droStartGameAi()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc(aiSYSTEM_CLASS))
        return true;
    if (aiGetSystem())
        return true;
    if (!aiRegisterManagerClass(droKV_AI_CLASS, &iaCreateActorObject<KV_AI>))
        return false;
    auto* manager = dynamic_cast<KV_AI*>(iaCreateActorByClass(droKV_AI_CLASS));
    if (!manager)
        return false;
    if (!aiStartup(manager)) {
        if (aiGetSystem() != manager)
            delete manager;
        return false;
    }
    return true;
}
