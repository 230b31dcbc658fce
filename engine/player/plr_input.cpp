#include "engine/player/plr_input.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/ws_aim_target.h"
#include "engine/ps/ps_section.h"
#include "engine/user/gs_user_mng.h"

namespace {

struct KEY {
    float x;
    float y;
};

// A linear curve through the keys, held at its end values outside them.
template <int N>
float InputCurve(const KEY (&keys)[N], float x)
{
    if (x <= keys[0].x)
        return keys[0].y;
    for (int i = 1; i < N; ++i)
        if (x <= keys[i].x)
            return keys[i - 1].y + (keys[i].y - keys[i - 1].y) * (x - keys[i - 1].x) / (keys[i].x - keys[i - 1].x);
    return keys[N - 1].y;
}

constexpr KEY kHorizontalCurve[] = {{0.0f, 0.0f}, {0.965f, 70.0f}, {0.985f, 105.0f}};
constexpr KEY kVerticalCurve[] = {{0.0f, 0.0f}, {1.0f, 90.0f}};

float InputSign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

struct COMMANDS {
    dsSTRID lookUp{"look_up"}, lookDown{"look_down"}, rotateRight{"rotate_right"}, rotateLeft{"rotate_left"};
    dsSTRID moveForward{"move_forward"}, moveBackward{"move_backward"}, moveLeft{"move_left"}, moveRight{"move_right"};
    dsSTRID gameContext{"input_ctx_game"}, debugContext{"input_ctx_debug"}, flyContext{"input_ctx_fly_camera"};
};

const COMMANDS& InputCommands()
{
    static const COMMANDS commands;
    return commands;
}

}   // namespace

const dsCLASS_MASK& plrINPUT_DESC::GetClassMask() const { return propGetKindMask(propKIND_PLR_INPUT); }

void plrINPUT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    defaultCtxName = section.GetStrIdDef("defaultCtxName", defaultCtxName);
}

int plrINPUT::UserIndexOf(const iaIACTOR* player)
{
    const sslUserMng* users = sslUserMng::Get();
    if (!users)
        return -1;
    return sysGetLocalPlayerIndex(player) == 1 ? users->GetSecondaryUserIdx() : users->GetPrimaryUserIdx();
}

bool plrINPUT::Init()
{
    const auto* desc = dynamic_cast<const plrINPUT_DESC*>(GetDesc());
    const dsSTRID name = desc && !desc->defaultCtxName.IsEmpty() ? desc->defaultCtxName : InputCommands().gameContext;
    const int user = UserIndexOf(GetOwner());
    m_context = sslUserInputMng::GetUserContext(user, name);
    m_debugContext = sslUserInputMng::GetUserContext(user, InputCommands().debugContext);
    return true;
}

float plrINPUT::Analog(dsSTRID command) const { return m_context.Get() ? m_context->GetCmdValue(command) : 0.0f; }

void plrINPUT::Update()
{
    const COMMANDS& c = InputCommands();
    m_forward = Analog(c.moveForward) - Analog(c.moveBackward);
    m_strafe = Analog(c.moveLeft) - Analog(c.moveRight);
    // The aim caches of every local player age once a frame, with the first
    // local player's input.
    if (sysGetLocalPlayerIndex(GetOwner()) == 0)
        plrAgeAimCaches(gsFRAME_STATE::GetFrameTime());
}

void plrINPUT::ReadLook()
{
    const COMMANDS& c = InputCommands();
    const float a = Analog(c.lookDown) - Analog(c.lookUp);
    const float b = Analog(c.rotateLeft) - Analog(c.rotateRight);
    const float dt = gsFRAME_STATE::GetFrameTime();
    m_horizontal = m_sensitivity * dt * InputSign(b) * InputCurve(kHorizontalCurve, std::fabs(b));
    m_vertical = m_sensitivity * dt * InputSign(a) * InputCurve(kVerticalCurve, std::fabs(a));
    m_sensitivity = 1.0f;
    plrLookControls(m_vertical, m_horizontal, GetOwner());
}

void plrINPUT::PostUpdate() { m_horizontal = m_vertical = 0.0f; }

void plrINPUT::RotateCameraSimple() {}

void plrINPUT::Term()
{
    const auto* desc = dynamic_cast<const plrINPUT_DESC*>(GetDesc());
    if (desc && !desc->defaultCtxName.IsEmpty() && m_context.Get())
        m_context->Activate(false);
    propBASE::Term();
}

void plrINPUT::BindFlyCameraContext(iaIACTOR* player)
{
    m_context = sslUserInputMng::GetUserContext(UserIndexOf(player), InputCommands().flyContext);
    if (m_context.Get())
        m_context->Activate(false);
}

bool plrRegisterInput()
{
    BRAND_KIND* brand = propGetBrand();
    // Without the property registry there is nothing to register into.
    if (!brand)
        return true;
    if (!brand->FindDesc("prop_base"))
        return false;
    if (!brand->FindDesc("plr_input"))
        RegisterKindClass<plrINPUT_DESC, plrINPUT>("plr_input", "prop_base", brand, propGetKindMask(propKIND_PLR_INPUT),
                                                   &propDESC::s_classMask);
    return brand->FindDesc("plr_input") != nullptr;
}

plrINPUT* plrFindInput(iaIACTOR* owner)
{
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    return container ? dynamic_cast<plrINPUT*>(propFindPlrInput(container)) : nullptr;
}
