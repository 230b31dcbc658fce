/*
 * Keeps, for one controller context, a growing list of names paired with weak entity references.
 * useUserSensors fetches or creates that list inside the context, Write fills it, and
 * useSensorEntity reads it back, emptying the reference of an entity that has gone.
 */
#include "engine/fsm/use_sensors.h"

#include "engine/actor/ent_entity.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"

namespace {

// Registered with the program's start, before any context is made (a
// context has slots only for the keys registered before it).
const ctrlCONTEXT_KEY gSensorKey = ctrlCONTEXT_KEY::Registered(dsSTRID("fatalitySensors"));

}   // namespace

useSENSOR_SLOT* useSENSORS::Find(dsSTRID name)
{
    for (useSENSOR_SLOT& slot : slots)
        if (slot.name == name)
            return &slot;
    return nullptr;
}

void useSENSORS::Write(dsSTRID name, entENTITY* entity)
{
    useSENSOR_SLOT* slot = Find(name);
    if (!slot) {
        // Growing the vector may move the slots, so a pointer kept from an earlier Find must not
        // be used after a Write.
        slots.push_back(useSENSOR_SLOT{name, dsWEAK_REF<entENTITY>()});
        slot = &slots.back();
    }
    slot->entity.Set(entity);
}

const ctrlCONTEXT_KEY& useSensorKey() { return gSensorKey; }

useSENSORS* useUserSensors(ctrlCONTEXT& context)
{
    if (auto* sensors = static_cast<useSENSORS*>(context.GetOwnValue(gSensorKey.index)))
        return sensors;
    auto* sensors = new useSENSORS();
    // The context takes ownership, with this deleter, only when it accepts the value; on refusal
    // the list is still ours to free.
    if (!context.SetOwnedValue(gSensorKey, sensors, [](void* value) { delete static_cast<useSENSORS*>(value); })) {
        delete sensors;
        return nullptr;
    }
    return sensors;
}

entENTITY* useSensorEntity(useSENSORS& sensors, dsSTRID name)
{
    useSENSOR_SLOT* slot = sensors.Find(name);
    if (!slot)
        return nullptr;
    entENTITY* entity = slot->entity.Get();
    if (!entity)
        slot->entity.Set(nullptr);
    return entity;
}
