/*
 * Lets a bodiless player's camera hop from one listed player to the next. Init wires the owner's
 * input and camera into the use processor, the switch action finds that processor through the
 * user's owner, and NextPlayer moves the shared index and retargets the camera. The camera and
 * input properties are looked up on first use and then kept as plain pointers.
 */
#include "engine/player/plr_onlooker.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_names.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_input.h"

dsCLASS_MASK plrSPECTATOR_DESC::s_classMask;

const dsCLASS_MASK& plrSPECTATOR_DESC::GetClassMask() const { return s_classMask; }

plrCAMERA_BASE* plrSPECTATOR::Camera()
{
    // Only a successful lookup is kept. While the owner, its container or a camera of the right
    // class is missing, the next call tries again.
    if (!m_camera) {
        iaIACTOR* owner = GetOwner();
        propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
        m_camera = container ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(container)) : nullptr;
    }
    return m_camera;
}

plrINPUT* plrSPECTATOR::Input()
{
    if (!m_input)
        m_input = plrFindInput(GetOwner());
    return m_input;
}

bool plrSPECTATOR::Init()
{
    if (!usePROCESSOR::Init())
        return false;
    ctrlCONTEXT& context = GetContext();
    context.SetValue(gCtrlKeyEntUser, GetOwner());
    context.SetValue(gCtrlKeyEntUsable, nullptr);
    // Neither a missing input nor a missing camera fails Init; the matching setup is just skipped.
    if (plrINPUT* input = Input()) {
        GetUser().inputTable = input->GetActionList();
        context.SetValue(gCtrlKeyInputCtrl, input->GetActionList());
        m_inputContext = input->GetContext();
    }
    if (plrCAMERA_BASE* camera = Camera())
        camera->SetMode(dsSTRID("default"));
    return true;
}

void plrSPECTATOR::NextPlayer()
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    const int32_t count = players.GetCount();
    // Nobody to follow: the index waits for the list to fill.
    if (count <= 0)
        return;
    // With three players the index runs -1, 0, 1, 2, 0. If the list shrank meanwhile, the modulo
    // still lands in range: 5 with a count of 3 gives 0.
    m_followed = (m_followed + 1) % count;
    const gsPLAYER* player = players.GetPlayer(m_followed);
    plrCAMERA_BASE* camera = Camera();
    if (player && player->entity && camera)
        camera->SetFollowedEntity(player->entity);
}

void plrUA_SPECTATOR_SWITCH::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    iaIACTOR* owner = user ? user->owner : nullptr;
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    if (auto* spectator = container ? dynamic_cast<plrSPECTATOR*>(propFindUseProcessor(container)) : nullptr)
        spectator->NextPlayer();
}

bool plrRegisterSpectator()
{
    BRAND_KIND* props = propGetBrand();
    BRAND_FACTORY* actions = ctrlGetTriggerBrand();
    // Without the registries there is nothing to register into.
    if (!props || !actions)
        return true;
    // Both parents are checked before anything is added, so a failure here leaves the two
    // registries as they were.
    if (!props->FindDesc("use_processor") || !actions->FindDesc("use_action_base"))
        return false;
    if (!props->FindDesc("plr_spectator"))
        RegisterKindClass<plrSPECTATOR_DESC, plrSPECTATOR>("plr_spectator", "use_processor", props,
                                                           plrSPECTATOR_DESC::s_classMask,
                                                           &propGetKindMask(propKIND_USE_PROCESSOR));
    if (!actions->FindDesc("use_action_spectator_switch"))
        RegisterClass<plrUA_SPECTATOR_SWITCH>("use_action_spectator_switch", "use_action_base", actions);
    // Looking both names up again reports a registration that did not take.
    return props->FindDesc("plr_spectator") && actions->FindDesc("use_action_spectator_switch");
}
