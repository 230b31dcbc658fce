#include "engine/physactor/phys_body_set_host.h"

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_events.h"
#include "engine/physkit/phys_system.h"

namespace {

class HOST final : public physBODY_SET_HOST {
public:
    uint32_t GetFrameNumber() override { return static_cast<uint32_t>(gsFRAME_STATE::GetFrameCounter()); }
    double GetGameTime() override { return gsFRAME_STATE::GetGameTime(); }
    // The owning entity ends through its queued termination, so the set
    // outlives the call.
    void RemoveOwner(physBODY_SET& set) override
    {
        objINSTANCE* instance = set.GetInstance();
        if (entENTITY* entity = instance ? instance->GetEntity() : nullptr)
            entity->Terminate(0.0f);
    }
    // The entity's physics property raises "BREAK_HAPPENED" with number 0,
    // under the physics critical section; then the break notification.
    void OwnerBroke(physBODY_SET& set) override
    {
        objINSTANCE* instance = set.GetInstance();
        if (entENTITY* entity = instance ? instance->GetEntity() : nullptr) {
            physCRITICAL_GUARD guard;
            physRaiseBreakHappened(entity, 0, nullptr);
        }
    }
    // The entity follows animation while its follow link is set.
    bool OwnerFollowsAnimation(physBODY_SET& set) override
    {
        objINSTANCE* instance = set.GetInstance();
        const entENTITY* entity = instance ? instance->GetEntity() : nullptr;
        return entity && entity->GetFollowLink().IsSet();
    }
};

}   // namespace

void physInstallBodySetHost()
{
    // Never destroyed: sets may still ask it during exit.
    static HOST* host = new HOST();
    physSetBodySetHost(host);
}
