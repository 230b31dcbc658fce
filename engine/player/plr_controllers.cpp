#include "engine/player/plr_controllers.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/plr_cam_triggers.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_move_goals.h"
#include "engine/player/plr_pain_triggers.h"
#include "engine/player/plr_sprint.h"
#include "engine/player/plr_ui_events.h"
#include "engine/player/ws_plr_weapon.h"
#include "engine/sound/snd_player_effects.h"

namespace {

constexpr uint32_t kPlayerInstanceFlag = 0x1000;

objINSTANCE* ControllerInstance(iaIACTOR* actor)
{
    auto* entity = dynamic_cast<entENTITY*>(actor);
    return entity ? entity->GetInstance() : nullptr;
}

bool IsMultiplayerLevel()
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    const int32_t index = dsEVENT_MGR::RegisterVarByText("IsMP", false);
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

void* CreateCommon() { return static_cast<ctrlBASE*>(new plrCTRL_COMMON()); }
void* CreateListener() { return static_cast<ctrlBASE*>(new plrCTRL_LISTENER()); }
void* CreateWpnList() { return static_cast<ctrlBASE*>(new plrCTRL_WPN_LIST()); }
void* CreatePlain() { return static_cast<ctrlBASE*>(new ctrlPLAIN()); }

dsCLASS_MASK gSimpleMask;
dsCLASS_MASK gDebugMask;
dsCLASS_MASK gWpnListMask;
dsCLASS_MASK gListenerMask;

bool Register(BRAND_KIND* brand, const char* name, BRAND_OBJECT_CREATE_FUNC create, dsCLASS_MASK& mask)
{
    if (!brand->FindDesc(name))
        BrandRegisterKindClass(brand, name, "ctrl_plain", &BrandCreateDesc<ctrlPLAIN_DESC>,
                               &BrandCopyDesc<ctrlPLAIN_DESC>, create, mask, &ctrlGetPlainMask());
    return brand->FindDesc(name) != nullptr;
}

}   // namespace

dsCLASS_MASK plrCTRL_COMMON_DESC::s_classMask;

const dsCLASS_MASK& plrCTRL_COMMON_DESC::GetClassMask() const { return s_classMask; }

void plrCTRL_COMMON_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlPLAIN_DESC::DeclareFields(section, context);
    plrReadDamageSensitivity(section, damageSensitivity);
}

namespace {

// The player's parts in the context of its use processor: its cameras, the
// render camera and its input.
void PublishComponents(iaIACTOR* player, bool publish)
{
    usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr;
    if (!processor)
        return;
    ctrlCONTEXT& context = processor->GetContext();
    for (const ctrlCONTEXT_KEY* key : {&gCtrlKeyCamera, &gPlrKeyCameraBase, &gPlrKeyCamera, &gPlrKeyInput})
        context.ClearValue(*key);
    if (!publish)
        return;
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(player->GetContainer()));
    if (camera) {
        context.SetValue(gPlrKeyCameraBase, camera);
        context.SetValue(gCtrlKeyCamera, camera->GetRenderCamera());
        context.SetValue(gPlrKeyCamera, dynamic_cast<plrCAMERA*>(camera));
    }
    context.SetValue(gPlrKeyInput, propFindPlrInput(player->GetContainer()));
}

}   // namespace

TVX_STAND_IN("plrCtrlCommonTargeting", "plr_ctrl_common binds no input controller (\"input_ctrl\"), aim slots or "
                                       "probes and runs no cursor targeting (\"OnCursorColorizeTarget\") yet");

bool plrCTRL_COMMON::Attach(ctrlCONTEXT* parent)
{
    iaIACTOR* player = GetActor();
    PublishComponents(player, true);
    if (objINSTANCE* instance = ControllerInstance(player))
        instance->SetFlagsOn(kPlayerInstanceFlag);
    if (!ctrlPLAIN::Attach(parent))
        return false;
    const auto* desc = dynamic_cast<const plrCTRL_COMMON_DESC*>(GetDesc());
    auto* fsm = player ? dynamic_cast<propFSM*>(propFindFsm(player->GetContainer())) : nullptr;
    if (fsm && desc)
        m_pain.Bind(player, fsm, &desc->damageSensitivity, IsMultiplayerLevel());
    return true;
}

void plrCTRL_COMMON::Detach()
{
    // Events that arrive later are not heard.
    m_pain.Unbind();
    PublishComponents(GetActor(), false);
    ctrlPLAIN::Detach();
}

void plrCTRL_LISTENER::Process()
{
    ctrlPLAIN::Process();
    if (gsFRAME_STATE::TestMode(gsMODE_CINEMATIC))
        return;
    iaIACTOR* player = GetActor();
    objINSTANCE* instance = ControllerInstance(player);
    if (!instance)
        return;
    m3dV at;
    instance->GetPos(at);
    sndSetListenerPos(gsGetPlayerList().IndexOfEntity(player), at.x, at.y, at.z);
}

TVX_STAND_IN("plrRegisterControllers", "plr_ctrl_common_simple and plr_ctrl_debug run as plain controllers (no input "
                                       "bindings or debug commands)");

bool plrRegisterControllers()
{
    // Without the controller registry (a tool) only the weapon registers.
    BRAND_KIND* brand = ctrlGetControllerBrand();
    if (brand) {
        if (!brand->FindDesc("ctrl_plain") || !Register(brand, "plr_ctrl_common_simple", &CreatePlain, gSimpleMask))
            return false;
        if (!brand->FindDesc("plr_ctrl_common"))
            BrandRegisterKindClass(brand, "plr_ctrl_common", "ctrl_plain", &BrandCreateDesc<plrCTRL_COMMON_DESC>,
                                   &BrandCopyDesc<plrCTRL_COMMON_DESC>, &CreateCommon, plrCTRL_COMMON_DESC::s_classMask,
                                   &ctrlGetPlainMask());
        if (!brand->FindDesc("plr_ctrl_common") || !Register(brand, "plr_ctrl_debug", &CreatePlain, gDebugMask) ||
            !Register(brand, "plr_ctrl_wpn_list", &CreateWpnList, gWpnListMask) ||
            !Register(brand, "plr_ctrl_listener", &CreateListener, gListenerMask))
            return false;
    }
    // The sprint controller and its conditions, the use actions and goal
    // triggers, then the camera-effect and pain triggers (parents first).
    if (!plrRegisterSprint() || !plrRegisterMoveGoals() || !plrRegisterCamTriggers() || !plrRegisterPainTriggers())
        return false;
    return RegisterPlayerWeapon();
}
