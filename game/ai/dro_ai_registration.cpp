/*
 * Registers the game's AI classes and starts the game AI, stopping at the first step that fails.
 * droRegisterAiBrains drives the sequence, and the brain classes go through one template that ties
 * a unit type to the shared game description. Parents must be registered before the classes built
 * on them, so the order of the calls matters.
 */
#include "game/ai/dro_ai_registration.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_registration.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_prop.h"
#include "game/ai/dro_ai_brains.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_kv_ai.h"
#include "game/ai/dro_tur_brain.h"

namespace {

// A game AI unit class with kv_brain's description and mask.
template <class UNIT>
bool AiRegGameUnitClass(BRAND_KIND& brand, const char* name, const char* parent)
{
    if (!brand.FindDesc(parent))
        return false;
    // A name already registered is left alone, so calling this again is harmless and
    // droRegisterKvBrain can run both alone and as part of the full set.
    if (!brand.FindDesc(name))
        BrandRegisterKindClass(&brand, name, parent, &BrandCreateDesc<droAI_DESC>, &BrandCopyDesc<droAI_DESC>,
                               &iaCreateActorObject<UNIT>, droAI_DESC::ClassMask(), &aiBRAIN_DESC::ClassMask());
    return brand.FindDesc(name) != nullptr;
}

}   // namespace

bool droReadBodyRadius(const propFSM& body, float& radius)
{
    const auto* fsm = dynamic_cast<const propBODY_FSM*>(&body);
    const bfsmBODY* character = fsm ? fsm->GetBody() : nullptr;
    // On failure radius is left untouched, so the caller must check the result before using it.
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
    return AiRegGameUnitClass<droAI_UNIT>(*brand, droKV_BRAIN_CLASS, aiBRAIN_CLASS);
}

bool droRegisterBrainClasses()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc(aiBRAIN_CLASS))
        return false;
    // The && chain stops at the first failure, and classes registered before it stay. "kv_brain"
    // comes first because three of the later classes name it as their parent.
    return droRegisterKvBrain() && droRegisterTurretBrain() &&
           AiRegGameUnitClass<droHOUND>(*brand, droHOUND_CLASS, aiBRAIN_CLASS) &&
           AiRegGameUnitClass<droBRUTE>(*brand, droBRUTE_CLASS, droKV_BRAIN_CLASS) &&
           AiRegGameUnitClass<droBUTCHER>(*brand, droBUTCHER_CLASS, droKV_BRAIN_CLASS) &&
           AiRegGameUnitClass<droSLAVE_DRIVER>(*brand, droSLAVE_DRIVER_CLASS, droKV_BRAIN_CLASS);
}

bool droRegisterAiBrains()
{
    aiSetBodyRadiusReader(&droReadBodyRadius);
    if (!droRegisterKvAiClass())
        return false;
    BRAND_KIND* brand = iaGetActorBrand();
    // A missing "ai_brain" class skips the brain classes without failing, and the steps below
    // still run.
    if (brand && brand->FindDesc(aiBRAIN_CLASS) && !droRegisterBrainClasses())
        return false;
    if (!droRegisterGameBehaviours())
        return false;
    if (!droStartGameAi())
        return false;
    return droBindCreateAlly();
}
