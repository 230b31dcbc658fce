#include "engine/cover/ho_user.h"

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

hoUSER* hoHIDEOUT_SYS::GetCoverUser(const iaIACTOR* owner)
{
    const dsVECTOR<hoUSER*>& users = Users();
    for (int32_t i = users.Count() - 1; i >= 0; --i)
        if (users[i]->GetOwner() == owner)
            return users[i];
    return nullptr;
}
