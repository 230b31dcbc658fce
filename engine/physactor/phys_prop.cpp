#include "engine/physactor/phys_prop.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/os/os_stand_in.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// clang-format off
const char* const kEventSignatures[physEVENT_COUNT] = {
    "BREAK_HAPPENED(nmb : int)",
    "OnFlexibleBreak",
    "OnAreaCleared(nmb : int)",
};
const char* const kEventNames[physEVENT_COUNT] = {
    "BREAK_HAPPENED",
    "OnFlexibleBreak",
    "OnAreaCleared",
};
// clang-format on

}   // namespace

const char* physEventSignature(physEVENT event)
{
    return event >= 0 && event < physEVENT_COUNT ? kEventSignatures[event] : "";
}

propPHYS_DESC::propPHYS_DESC()
{
    for (int& index : m_events)
        index = -1;
}

const dsCLASS_MASK& propPHYS_DESC::GetClassMask() const { return propGetKindMask(propKIND_PHYS); }

const dsCLASS_MASK& propPHYS_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

bool propPHYS_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return built;
    for (int i = 0; i < physEVENT_COUNT; ++i) {
        cls.AddEventIfMissing(kEventSignatures[i], 0, "phys", nullptr);
        m_events[i] = cls.FindMember(dsSTRID(kEventNames[i]));
    }
    return built;
}

void physRaisePropertyEvent(propBASE* property, physEVENT event, const int* value)
{
    if (!property || event < 0 || event >= physEVENT_COUNT)
        return;
    const sslOBJ_REF object = property->GetSslObj();
    if (object) {
        const propPHYS_DESC* desc = dynamic_cast<const propPHYS_DESC*>(property->GetDesc());
        int index = desc ? desc->GetEventIndex(event) : -1;
        if (index < 0)
            index = object.GetClass().FindMember(dsSTRID(kEventNames[event]));
        if (index >= 0) {
            dsDATA argument = value ? dsMakeIntData(*value) : dsDATA();
            object.HandleEvent(index, value ? 1 : 0, value ? &argument : nullptr);
        }
    }
    if (event == physEVENT_BREAK_HAPPENED) {
        if (iaIACTOR* owner = property->GetOwner())
            owner->SetStateBit(kEventNames[event]);
    }
}

TVX_STAND_IN("propPHYS", "the physics property \"phys\": its class, its three break events and the "
                         "\"BREAK_HAPPENED\" state bit; no bodies, collision events or saved state");
bool propRegisterPhys()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    RegisterKindClass<propPHYS_DESC, propPHYS>("phys", "prop_ent", brand, propGetKindMask(propKIND_PHYS),
                                               &propENT_DESC::s_classMask);
    return true;
}
