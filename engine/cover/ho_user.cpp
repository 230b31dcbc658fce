#include "engine/cover/ho_user.h"

#include <algorithm>

#include "engine/ds/ds_vector.h"

namespace {

dsVECTOR<hoUSER*>& Users()
{
    static dsVECTOR<hoUSER*> users;
    return users;
}

}   // namespace

hoUSER::hoUSER(const iaIACTOR* owner) : m_owner(owner)
{
    m_frame.SetIdentity();
    Users().Push(this);
}

hoUSER::~hoUSER()
{
    dsVECTOR<hoUSER*>& users = Users();
    for (int32_t i = users.Count() - 1; i >= 0; --i)
        if (users[i] == this) {
            users.Erase(i);
            break;
        }
}

m3dMATR hoUSER::GetFrame() const
{
    m3dMATR frame = m_frame;
    for (int i = 0; i < 3; ++i)
        frame.m[3][i] += frame.m[0][i] * m_edgePosition;
    return frame;
}

void hoUSER::SetEdgePosition(float position)
{
    const float low = std::min(usableLeft, usableRight);
    const float high = std::max(usableLeft, usableRight);
    m_edgePosition = std::clamp(position, low, high);
}

void hoUSER::GetEdgeDistances(float& left, float& right, bool withOffsets) const
{
    left = m_edgePosition - (withOffsets ? usableLeft : 0.0f);
    right = (withOffsets ? usableRight : edgeLength) - m_edgePosition;
}

hoUSER* hoHIDEOUT_SYS::GetCoverUser(const iaIACTOR* owner)
{
    const dsVECTOR<hoUSER*>& users = Users();
    for (int32_t i = users.Count() - 1; i >= 0; --i)
        if (users[i]->GetOwner() == owner)
            return users[i];
    return nullptr;
}
