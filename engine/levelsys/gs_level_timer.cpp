/*
 * Counts the seconds of play in an actor of its own class. Registration has to come before
 * creation and routes the update pass through PreMessage, where the count is kept; creation then
 * goes through the registry by class name, checks the type it gets and hands the actor to the
 * manager.
 */
#include "engine/levelsys/gs_level_timer.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"

namespace {
constexpr const char* kTimerClass = "lvl_timer";
constexpr int32_t kTimerPriority = 10;
}   // namespace

int gsLEVEL_TIMER::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_INIT:
    case iaMSG_LEVEL_STARTED:
    case iaMSG_LEVEL_ENDED: m_total = 0.0f; break;
    case iaMSG_UPDATE: m_total += gsFRAME_STATE::GetFrameTime(); break;
    default: break;
    }
    // The total changes before the base handling, which therefore already sees the new value.
    return iaIACTOR::PreMessage(id, data, sender);
}

bool gsRegisterLevelTimer()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    // Any class of this name counts as registered, which is why the creation below checks the
    // actor's type.
    if (brand->FindDesc(kTimerClass))
        return true;
    static dsCLASS_MASK mask;
    BRAND_ENTRY* entry = iaRegisterActorClass<iactor, gsLEVEL_TIMER>(brand, kTimerClass, mask);
    auto* kind = dynamic_cast<BRAND_KIND_ENTRY*>(entry);
    if (!kind)
        return false;
    // The update pass hands the update to PreMessage, where the count is kept.
    kind->updateThroughHandlers = true;
    return true;
}

gsLEVEL_TIMER* gsLevelTimerCreate()
{
    iaIACTOR* actor = iaCreateActorByClass(kTimerClass);
    if (!actor)
        return nullptr;
    auto* timer = dynamic_cast<gsLEVEL_TIMER*>(actor);
    if (!timer) {
        // A class of that name from elsewhere makes other actors.
        delete actor;
        return nullptr;
    }
    timer->SetName(dsSTRING(kTimerClass));
    timer->SetUpdatePriority(kTimerPriority);
    // Until the start succeeds the timer belongs to this function, so a refused start deletes it
    // here.
    if (!iaMANAGER::Get().StartObject(timer, 0)) {
        delete timer;
        return nullptr;
    }
    return timer;
}
