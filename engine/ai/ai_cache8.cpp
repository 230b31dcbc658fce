#include "engine/ai/ai_cache8.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_system.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_scalar.h"

void CACHE8::Update()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    const float dt = gsFRAME_STATE::GetFrameTime();
    if (system->flags & aiSYS_PLAYERS_STALE) {
        if (system->RebuildPlayerEntries())
            system->flags &= ~aiSYS_PLAYERS_STALE;
    } else if (system->GetPlayerEntries().Count() != aiSYSTEM::CountPlayers()) {
        system->flags |= aiSYS_PLAYERS_STALE;
    }
    system->UpdateTrackers(dt);
    for (float& timer : system->timers)
        m3dCountDown(timer, dt);
}

namespace {

// An actor description whose update priority is 40 unless the class
// section gives one.
class CACHE8_DESC : public iactor {
public:
    CACHE8_DESC() { SetPriority(aiCACHE8_PRIORITY); }
    // The copy of the parent's description brings its priority: this one's
    // comes back unless the class section gave one.
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        iactor::DeclareFields(section, context);
        SetPriority(aiCACHE8_PRIORITY);
    }
};

}   // namespace

bool aiRegisterCache8()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    static dsCLASS_MASK mask;
    return iaRegisterActorClass<CACHE8_DESC, CACHE8>(brand, aiCACHE8_CLASS, mask) != nullptr;
}
