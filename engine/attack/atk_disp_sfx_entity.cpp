/*
 * Spawns an effect entity for a shot and, when a lifetime is set, queues the message that ends it.
 * The registration half adds the class to an existing dispatcher registry, so it has to run after
 * that registry is made.
 */
#include "engine/attack/atk_disp_sfx_entity.h"

#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/attack/atk_desc.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

void dspSFX_ENTITY::ReadParams(const psSECTION& section)
{
    dspDESC::ReadParams(section);
    if (section.IsNull())
        return;
    // The current value is passed as the default, so a missing key keeps it.
    nameClass = section.GetStringDef("nameClass", nameClass);
    section.GetFloat("timeLife", timeLife);
}

void dspSFX_ENTITY::Dispatch(atkSHOT_CONTEXT& context)
{
    entENTITY* weaponEntity = context.sender;
    if (!weaponEntity || nameClass.IsEmpty()) {
        std::fprintf(stderr, "dsp_sfx_entity: %s: a shot without a weapon or a class makes nothing\n", name.CStr());
        return;
    }
    entINST_PARAMS instance;
    instance.matrix.SetHeadingDir(context.origin, context.direction);
    // The creation data is the iaIACTOR base pointer, whose address may differ from that of the
    // entENTITY; the created class must cast the value back to iaIACTOR, not to entENTITY.
    entENTITY* spawned = entCreateEntity(objGetScene(), nameClass.CStr(), "", &instance,
                                         reinterpret_cast<intptr_t>(static_cast<iaIACTOR*>(weaponEntity)));
    if (!spawned) {
        std::fprintf(stderr, "dsp_sfx_entity: %s: \"%s\" could not be made\n", name.CStr(), nameClass.CStr());
        return;
    }
    if (timeLife > 0.0f)
        iaMANAGER::Get().QueueDelayedMessage(spawned, iaMSG_TERM, nullptr, timeLife, nullptr);
}

bool dspRegisterSfxEntityDispatcher()
{
    BRAND* registry = dspGetDispatcherRegistry();
    if (!registry)
        return true;
    // The lookup makes repeated registration harmless.
    if (!registry->FindDesc(dspSFX_ENTITY_CLASS))
        RegisterClass<dspSFX_ENTITY>(dspSFX_ENTITY_CLASS, "dsp_base", registry);
    return registry->FindDesc(dspSFX_ENTITY_CLASS) != nullptr;
}
