/*
 * Tracks one level object for one player and fires a UI event when its bearing changes. The script
 * methods registered here only set the id, name, player and target; the work happens in Update,
 * which the updater object calls on each update message from the actor manager. Tracker and
 * updater point at each other, and whichever goes first clears the other's pointer. Player and
 * target are weak references, so Update looks for them again when they are gone.
 */
#include "engine/mpgame/gs_item_tracker.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// A bearing that moved less than this is not sent again.
constexpr float kLeastBearingChange = 1e-5f;

iaIACTOR* FirstPlayer()
{
    const gsPLAYER* player = gsGetPlayerList().GetPlayer(0);
    return player ? player->entity : nullptr;
}

iaIACTOR* NativeActor(const sslOBJ_REF& object)
{
    void* native = object ? object.GetNative() : nullptr;
    // The cast from void* is unchecked: the native pointer must have been stored as an iaIACTOR
    // pointer.
    return native ? static_cast<iaIACTOR*>(native) : nullptr;
}

template <class R, class... A>
using TRACKER_METHOD = ds_data_call::FreeHandler<false, gsITEM_TRACKER, R, A...>;

void Start(gsITEM_TRACKER& tracker, dsSTRING id, dsSTRING item, sslOBJ_REF player) { tracker.Start(id, item, player); }
void SetItem(gsITEM_TRACKER& tracker, sslOBJ_REF object) { tracker.SetItem(object); }
void Stop(gsITEM_TRACKER& tracker) { tracker.Stop(); }

// The handlers of the method table; the table does not own them.
struct TRACKER_METHODS {
    TRACKER_METHOD<void, dsSTRING, dsSTRING, sslOBJ_REF> start{&Start};
    TRACKER_METHOD<void, sslOBJ_REF> setItem{&SetItem};
    TRACKER_METHOD<void> stop{&Stop};
};

int RegisterTrackerType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<gsITEM_TRACKER::REF>;
    const int index = TYPE::Register();
    // Static because the table keeps the addresses of these handlers, which must stay valid after
    // this function returns.
    static const TRACKER_METHODS methods;
    auto& table = ds_data::RefMethods<gsITEM_TRACKER>();
    table.Add(dsSTRID("Start"), &methods.start);
    table.Add(dsSTRID("SetItem"), &methods.setItem);
    table.Add(dsSTRID("Stop"), &methods.stop);
    return index;
}

}   // namespace

// --- updater -----------------------------------------------------------------------------

gsITEM_TRACKER_UPDATER::~gsITEM_TRACKER_UPDATER()
{
    if (m_tracker)
        m_tracker->ForgetUpdater();
}

int gsITEM_TRACKER_UPDATER::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_UPDATE && m_tracker)
        m_tracker->Update();
    // Once told, both sides drop their pointers, so the destructor does not call the tracker a
    // second time.
    if (id == iaMSG_TERM && m_tracker) {
        m_tracker->ForgetUpdater();
        m_tracker = nullptr;
    }
    return iaOBJECT::DefaultMessage(id, data, sender);
}

// --- tracker -----------------------------------------------------------------------------

gsITEM_TRACKER::gsITEM_TRACKER()
{
    m_player.Set(FirstPlayer());
    m_updater = new gsITEM_TRACKER_UPDATER(this);
    // A failed start leaves the updater with the tracker, which deletes it here. The tracker then
    // lives on, but no update message reaches it.
    if (!iaMANAGER::Get().StartObject(m_updater, 0)) {
        delete m_updater;
        m_updater = nullptr;
    }
}

gsITEM_TRACKER::~gsITEM_TRACKER()
{
    if (m_updater) {
        // Cuts the link before asking for the removal, so that the updater's termination or later
        // destruction cannot call into a destroyed tracker.
        m_updater->Forget();
        iaMANAGER::Get().RemoveObject(m_updater, nullptr);
    }
}

void gsITEM_TRACKER::Start(const dsSTRING& id, const dsSTRING& item, const sslOBJ_REF& player)
{
    m_id = id;
    m_itemName = item;
    iaIACTOR* actor = NativeActor(player);
    m_player.Set(actor ? actor : FirstPlayer());
}

void gsITEM_TRACKER::SetItem(const sslOBJ_REF& object)
{
    auto* entity = dynamic_cast<entENTITY*>(NativeActor(object));
    if (!entity)
        return;
    m_target.Set(entity);
    objINSTANCE* instance = entInstanceOf(entity);
    // The name is kept beside the target so that Update can look the object up again after the
    // reference empties. Without an instance it is empty and no lookup takes place.
    m_itemName = instance ? dsSTRING(instance->GetName()) : dsSTRING();
}

void gsITEM_TRACKER::Stop()
{
    // Clearing the name along with the target matters, because Update would otherwise find the
    // same object again. The player is filled in again by the next Update.
    m_id = dsSTRING();
    m_itemName = dsSTRING();
    m_player.Set(nullptr);
    m_target.Set(nullptr);
}

void gsITEM_TRACKER::Update()
{
    // The scene is searched only while there is no target, so a live target outlasts a new name
    // given to Start.
    if (!m_target.Get() && !m_itemName.IsEmpty()) {
        objSCENE* scene = objGetScene();
        m_target.Set(entOwnerOf(scene ? scene->FindInstance(m_itemName.CStr()) : nullptr));
    }
    if (!m_player.Get())
        m_player.Set(FirstPlayer());
    entENTITY* target = m_target.Get();
    iaIACTOR* player = m_player.Get();
    objINSTANCE* from = entInstanceOf(player);
    objINSTANCE* to = entInstanceOf(target);
    if (!from || !to)
        return;
    m3dV side, up;
    gsInstanceSideVector(from, side, up);
    m3dV p, t;
    from->GetPos(p);
    to->GetPos(t);
    m3dV direction = t - p;
    const float distance = direction.Length();
    direction.NormalizeOrUp();
    const float bearing = m3dV::SignedAngleAroundAxisDeg(direction, side, up);
    // Compares with the last bearing sent, not the last one computed, so slow drift adds up until
    // it is sent. After 0.5, a bearing of 0.500005 is held back. The starting value of 1000 lies
    // outside the range of a signed angle, which lets the first one through. A change of distance
    // alone sends nothing.
    if (std::fabs(bearing - m_lastBearing) < kLeastBearingChange)
        return;
    dsVECTOR_PARAM_LIST params;
    params.Add(dsSTRID("id"), dsDATA::FromString(m_id));
    dsDATA value;
    value.AssignFloat(bearing);
    params.Add(dsSTRID("dir"), value);
    value.AssignFloat(distance);
    params.Add(dsSTRID("distance"), value);
    params.AddInt(dsSTRID("player_id"), sysGetLocalPlayerIndex(player));
    // The static registers the event name once, on the first send.
    static const int kEvent = dsEVENT_MGR::RegisterEventByText("uiTrackTargetUpdate");
    dsEVENT_MGR::FireEvent(kEvent, &params);
    m_lastBearing = bearing;
}

const dsDATA_TYPE& gsGetItemTrackerType()
{
    // The static initialiser runs the registration on the first call only, before the type is
    // handed out.
    static const int index = RegisterTrackerType();
    (void)index;
    return ds_data::dsDATA_TYPE_IMPL<gsITEM_TRACKER::REF>::Instance();
}

void gsInstanceSideVector(objINSTANCE* instance, m3dV& side, m3dV& up)
{
    // World up stands in when there is no instance.
    up = m3dV{0.0f, 1.0f, 0.0f};
    if (instance)
        instance->GetUp(up);
    up.NormalizeOrUp();
    side = m3dV::Cross(up, m3dV{0.0f, 0.0f, 1.0f});
    // The length of the cross product is the sine of the angle between up and z, and 0.25 is 0.5
    // squared, so the fallback serves an up axis within 30 degrees of the z line. There the
    // product with y is at least 0.86 long. Up (0, 1, 0) gives side (1, 0, 0); up (0, 0, 1) takes
    // the fallback and gives (-1, 0, 0).
    if (side.LengthSq() < 0.25f)
        side = m3dV::Cross(up, m3dV{0.0f, 1.0f, 0.0f});
    side.NormalizeOrUp();
}
