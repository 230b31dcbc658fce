#include "engine/player/plr_camera.h"

#include "engine/actor/prop_find.h"

const dsCLASS_MASK& plrCAMERA_DESC::GetClassMask() const { return propGetKindMask(propKIND_PLAYER_CAMERA); }

void plrCAMERA::TurnUpAxis(const m3dV& up, float speed)
{
    m_targetUp = up;
    m_upSpeed = speed;
}
