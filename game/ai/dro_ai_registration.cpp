#include "game/ai/dro_ai_registration.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_registration.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_prop.h"
#include "engine/os/os_stand_in.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_kv_ai.h"

bool droReadBodyRadius(const propFSM& body, float& radius)
{
    const auto* fsm = dynamic_cast<const propBODY_FSM*>(&body);
    const bfsmBODY* character = fsm ? fsm->GetBody() : nullptr;
    if (!character)
        return false;
    radius = character->GetCdtParams().radCdt;
    return true;
}

bool droRegisterKvBrain()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc(aiBRAIN_CLASS))
        return false;
    if (!brand->FindDesc(droKV_BRAIN_CLASS))
        BrandRegisterKindClass(brand, droKV_BRAIN_CLASS, aiBRAIN_CLASS, &BrandCreateDesc<droAI_DESC>,
                               &BrandCopyDesc<droAI_DESC>, &iaCreateActorObject<droAI_UNIT>, droAI_DESC::ClassMask(),
                               &aiBRAIN_DESC::ClassMask());
    return brand->FindDesc(droKV_BRAIN_CLASS) != nullptr;
}

TVX_STAND_IN("droRegisterAiBrains", "registers the AI brain classes and allies (\"CreateAlly\")");
bool droRegisterAiBrains()
{
    // The game's unit class "kv_brain"; the other brain classes come with
    // theirs. The game's AI manager runs now.
    aiSetBodyRadiusReader(&droReadBodyRadius);
    BRAND_KIND* brand = iaGetActorBrand();
    if (brand && brand->FindDesc(aiBRAIN_CLASS) && !droRegisterKvBrain())
        return false;
    if (!droRegisterGameBehaviours())
        return false;
    return droStartGameAi();
}
