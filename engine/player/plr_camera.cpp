#include "engine/player/plr_camera.h"

#include "engine/actor/prop_find.h"

const dsCLASS_MASK& plrCAMERA_DESC::GetClassMask() const { return propGetKindMask(propKIND_PLAYER_CAMERA); }

void plrCAMERA::TurnUpAxis(const m3dV& up, float speed)
{
    m_targetUp = up;
    m_upSpeed = speed;
}

void plrCAMERA::OnGravityChange(const void* record)
{
    if (!record)
        return;
    const m3dV& gravity = *static_cast<const m3dV*>(record);
    m3dV up = {-gravity.x, -gravity.y, -gravity.z};
    if (!up.Normalize())
        return;
    TurnUpAxis(up, GRAVITY_UP_SPEED);
    m_storedUp = up;
    m_aimPause = GRAVITY_AIM_PAUSE;
}
