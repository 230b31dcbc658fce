/*
 * Two shared hooks feed a per-player watch: each step asks the area hook for a centre and reach,
 * compares the outcome with the remembered state and passes only a change on to the notice hook.
 */
#include "engine/player/plr_navaid_notify.h"

namespace {

plrNAVAID_NOTICE gNavaidNotice = nullptr;
plrNAVAID_AREA gNavaidArea = nullptr;

}   // namespace

void plrSetNavaidNotice(plrNAVAID_NOTICE notice) { gNavaidNotice = notice; }
plrNAVAID_NOTICE plrGetNavaidNotice() { return gNavaidNotice; }
void plrSetNavaidArea(plrNAVAID_AREA area) { gNavaidArea = area; }
plrNAVAID_AREA plrGetNavaidArea() { return gNavaidArea; }

void plrNavaidNotify(const char* nameUser, bool inside)
{
    if (gNavaidNotice)
        gNavaidNotice(nameUser ? nameUser : "", inside);
}

void plrNAVAID_WATCH::Step(const char* nameUser, const m3dV& position)
{
    m3dV centre{0.0f, 0.0f, 0.0f};
    float reach = 0.0f;
    // A reach that is no number or negative holds no one.
    const bool inside =
        gNavaidArea && gNavaidArea(centre, reach) && reach >= 0.0f && (position - centre).Length() <= reach;
    if (inside == m_inside)
        return;
    // The state is stored before the notice goes out, so a hook that reads IsInside already sees
    // the new value.
    m_inside = inside;
    plrNavaidNotify(nameUser, inside);
}

void plrNAVAID_WATCH::Reset(const char* nameUser)
{
    if (!m_inside)
        return;
    m_inside = false;
    plrNavaidNotify(nameUser, false);
}
