#include "game/gravity/dro_gravity_pump.h"

#include "engine/actor/ent_entity.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "game/gravity/dro_gravity_mng.h"

namespace {

constexpr uint32_t kPumpQueryFlags = CDTQ_NO_PHYSICS_WORLD;
constexpr uint64_t kPumpTypeMask = 32;
constexpr uint32_t kPumpMode = 0x20;

}   // namespace

droPUMP_FILTER::droPUMP_FILTER(objINSTANCE* ignored) : cdtFILTER(kPumpQueryFlags, ~0u, kPumpTypeMask, ignored)
{
    AddFlags(kPumpMode);
}

bool droPUMP_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!instance || instance == secondIgnoredInstance)
        return false;
    const entENTITY* entity = instance->GetEntity();
    if (!entity || !(entity->GetEntityFlags() & entFLAG_GRAVITY_OBJECT))
        return false;
    return cdtFILTER::AcceptInstance(instance);
}

TVX_STAND_IN("droGRAVITY::PumpArea", "pumps the gravity bodies of the request's sphere and target through their "
                                     "properties, nearest first, by team and category, and tells other machines");
void droGRAVITY::PumpArea(const droPUMP_REQUEST& request, float amount)
{
    (void)request;
    (void)amount;
}
