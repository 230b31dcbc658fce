/*
 * Keeps a list of announced grenades and turns it into HUD events, a grenade's place in the list
 * being the index the HUD knows it by. HandleEvent passes grenades to Announce and Remove, while
 * the frame message runs Update, which checks each record against each local player's camera and
 * fires an update or a hide. Since the HUD holds the same indices as m_records, a change to the
 * list must go with its create, destroy or re-index event. The free functions at the end manage
 * the single instance behind gIndicator.
 */
#include "game/player/dro_grenade_indicator.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/prop_expl.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ui/ui_manager.h"
#include "engine/world/ws_pjl_phys.h"

namespace {

// Halves an angle in degrees and converts it to radians in one step: a 90 degree field of view
// gives 0.785, whose tangent is 1.
constexpr float kIndicatorHalfDegToRad = 3.14159265358979f / 360.0f;

// Set once the object has been started; cleared by the release function and also by the
// destructor, so it does not outlive the object.
droGRENADE_INDICATOR_MGR* gIndicator = nullptr;

struct INDICATOR_IDS {
    int32_t create, destroy, reIndex, update, hide;
    dsSTRID index, x, y, oldIndex, newIndex, behind, distance, player, obj;
};

// The events are registered once, on the first call. Subscribe makes that call deliberately, after
// it has checked that the event manager exists.
const INDICATOR_IDS& IndicatorIds()
{
    static const INDICATOR_IDS ids{dsEVENT_MGR::RegisterEventByText("asGrenadeIndicatorCreate"),
                                   dsEVENT_MGR::RegisterEventByText("asGrenadeIndicatorDestroy"),
                                   dsEVENT_MGR::RegisterEventByText("asGrenadeIndicatorReIndex"),
                                   dsEVENT_MGR::RegisterEventByText("asGrenadeIndicatorUpdate"),
                                   dsEVENT_MGR::RegisterEventByText("asGrenadeIndicatorHide"),
                                   dsSTRID("index"),
                                   dsSTRID("x"),
                                   dsSTRID("y"),
                                   dsSTRID("oldIndex"),
                                   dsSTRID("newIndex"),
                                   dsSTRID("behind"),
                                   dsSTRID("distance"),
                                   dsSTRID("player_id"),
                                   dsSTRID("obj")};
    return ids;
}

// Without an event manager the event is silently dropped, so callers need no check of their own.
void IndicatorFire(int32_t event, const dsVECTOR_PARAM_LIST& params)
{
    if (dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::FireEvent(event, &params);
}

void IndicatorFireIndex(int32_t event, int32_t index, const char* what)
{
    dsVECTOR_PARAM_LIST params;
    params.AddInt(IndicatorIds().index, index);
    IndicatorFire(event, params);
    char line[64];
    std::snprintf(line, sizeof line, "grenade indicator: %s %d\n", what, int(index));
    osDebugPrint(line);
}

void IndicatorHide(int32_t index, int32_t player)
{
    dsVECTOR_PARAM_LIST params;
    params.AddInt(IndicatorIds().index, index);
    params.AddInt(IndicatorIds().player, player);
    IndicatorFire(IndicatorIds().hide, params);
}

m3dV IndicatorRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

}   // namespace

bool droGrenadeSight(const m3dMATR& camera, float tanH, float tanV, const m3dV& position, float radius,
                     const m3dV& character, droGRENADE_SIGHT& out)
{
    const m3dV d = position - IndicatorRow(camera, 3);
    // Twice the radius must be strictly greater than the distance: with radius 5, a grenade at 9.9
    // is in range and one at 10 is not. The negated form also rejects a distance that is not a
    // number.
    if (!(radius * droGRENADE_INDICATOR_RADIUS_SCALE > d.Length()))
        return false;
    const float depth = m3dV::Dot(d, IndicatorRow(camera, 2));
    // Dividing by depth times the tangent scales the view edge to 1: 5 to the right at depth 10
    // with tangent 1 gives 0.5. A negative depth flips the sign of x and y, which is why readers
    // also need the behind flag.
    out.x = m3dV::Dot(d, IndicatorRow(camera, 0)) / (depth * tanH);
    // The sign is turned because the camera's up row points up while y grows towards the bottom
    // edge.
    out.y = -m3dV::Dot(d, IndicatorRow(camera, 1)) / (depth * tanV);
    out.behind = depth < 0.0f;
    out.distance = (position - character).Length();
    return true;
}

droGRENADE_INDICATOR_MGR::droGRENADE_INDICATOR_MGR() : iaOBJECT(0) {}

droGRENADE_INDICATOR_MGR::~droGRENADE_INDICATOR_MGR()
{
    // The event manager may already be gone when the indicator is destroyed, in which case there
    // is nothing left to unsubscribe from.
    if (m_subscribed && dsEVENT_MGR::IsCreated()) {
        dsEVENT_MGR::Unsubscribe(m_initEvent, this, 0);
        dsEVENT_MGR::Unsubscribe(m_termEvent, this, 0);
    }
    if (gIndicator == this)
        gIndicator = nullptr;
}

bool droGRENADE_INDICATOR_MGR::Subscribe()
{
    if (m_subscribed)
        return true;
    if (!dsEVENT_MGR::IsCreated())
        return false;
    (void)IndicatorIds();
    m_initEvent = dsEVENT_MGR::RegisterEventByText("OnGrenadeInit");
    m_termEvent = dsEVENT_MGR::RegisterEventByText("OnGrenadeTerm");
    m_subscribed = dsEVENT_MGR::Subscribe(m_initEvent, this, 0) && dsEVENT_MGR::Subscribe(m_termEvent, this, 0);
    return m_subscribed;
}

// Apart from the mode change, messages are answered here and do not reach iaOBJECT's handler.
int droGRENADE_INDICATOR_MGR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_UPDATE) {
        Update();
        return iaREPLY_CONTINUE;
    }
    if (id == iaMSG_MODE_CHANGE)
        return iaOBJECT::DefaultMessage(id, data, sender);
    return iaREPLY_CONTINUE;
}

void droGRENADE_INDICATOR_MGR::HandleEvent(const dsEVENT* event)
{
    if (!event)
        return;
    const dsDATA* object = event->FindParam(IndicatorIds().obj);
    const sslOBJ_REF script = object ? object->ToSslRef() : sslOBJ_REF();
    void* native = script.IsNull() ? nullptr : script.GetNative();
    // The native object is taken to be an iaIACTOR, and the dynamic_cast then filters out actors
    // that are not entities. An event without a usable "obj" entry is ignored.
    auto* grenade = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
    if (!grenade)
        return;
    if (event->eventIndex == m_initEvent)
        Announce(grenade);
    else if (event->eventIndex == m_termEvent)
        Remove(grenade);
}

bool droGRENADE_INDICATOR_MGR::Announce(entENTITY* grenade)
{
    auto* explosive = grenade ? dynamic_cast<propEXPL*>(propFindExplosive(grenade->GetContainer())) : nullptr;
    if (!explosive)
        return false;
    RECORD record;
    record.grenade = grenade;
    record.alive.Set(grenade);
    // Without a propEXPL_DESC the radius stays 0. The range test in droGrenadeSight can then never
    // pass, so such a grenade is kept but only ever reported as hidden.
    if (const auto* desc = dynamic_cast<const propEXPL_DESC*>(explosive->GetDesc()))
        record.radius = desc->damage.MaxRadius(dspPARAMS{});
    // Taken before the push, so it equals the place the new record is about to get.
    const int32_t index = Count();
    m_records.push_back(std::move(record));
    IndicatorFireIndex(IndicatorIds().create, index, "create");
    return true;
}

// Finds the record by comparing addresses, which works even after its weak reference has emptied.
// If a grenade was announced twice, one call removes the earlier record only.
bool droGRENADE_INDICATOR_MGR::Remove(entENTITY* grenade)
{
    int32_t found = -1;
    for (int32_t i = 0; i < Count() && found < 0; ++i)
        if (m_records[size_t(i)].grenade == grenade)
            found = i;
    if (found < 0)
        return false;
    const int32_t last = Count() - 1;
    IndicatorFireIndex(IndicatorIds().destroy, found, "destroy");
    // Filling the gap with the last record changes one index instead of shifting all later ones.
    // With 4 records and index 1 removed, the HUD is told destroy 1, then old 3 to new 1, and
    // record 3 moves to place 1. Removing the last record needs no move.
    if (found != last) {
        dsVECTOR_PARAM_LIST params;
        params.AddInt(IndicatorIds().oldIndex, last);
        params.AddInt(IndicatorIds().newIndex, found);
        IndicatorFire(IndicatorIds().reIndex, params);
        m_records[size_t(found)] = std::move(m_records[size_t(last)]);
    }
    m_records.pop_back();
    return true;
}

void droGRENADE_INDICATOR_MGR::Update()
{
    const INDICATOR_IDS& ids = IndicatorIds();
    for (int32_t camera = 0; camera < gsGetCameraCount(); ++camera) {
        // The camera's index doubles as the local player's number and is sent as "player_id".
        const gsPLAYER* player = sysGetLocalPlayerRecord(camera);
        const m3dCAMERA* view = gsGetCamera(camera);
        if (!player || !player->entity || !view)
            continue;
        const float tanH = std::tan(view->GetFovDeg() * kIndicatorHalfDegToRad);
        const float tanV = std::tan(view->GetFovYDeg() * kIndicatorHalfDegToRad);
        const m3dMATR& placement = view->GetPlacement();
        m3dV character{0.0f, 0.0f, 0.0f};
        if (objINSTANCE* instance = entInstanceOf(player->entity))
            instance->GetPos(character);
        for (int32_t j = 0; j < Count(); ++j) {
            RECORD& record = m_records[size_t(j)];
            entENTITY* grenade = record.alive.Get();
            const auto* projectile = dynamic_cast<const wsPJL_PHYS*>(grenade);
            // The shooter may be any local player, so in split screen a fresh grenade is hidden on
            // each local view, not just the thrower's. At an age of exactly 1 second it goes on to
            // the range test.
            if (projectile && sysIsLocalPlayer(projectile->GetShooter()) &&
                projectile->GetAge() < droGRENADE_INDICATOR_OWN_HIDE) {
                IndicatorHide(j, camera);
                continue;
            }
            // The position lives in the record, so when no instance is found the last known one is
            // used again.
            if (objINSTANCE* instance = entInstanceOf(grenade))
                instance->GetPos(record.position);
            droGRENADE_SIGHT sight;
            if (!droGrenadeSight(placement, tanH, tanV, record.position, record.radius, character, sight)) {
                IndicatorHide(j, camera);
                continue;
            }
            dsVECTOR_PARAM_LIST params;
            params.AddInt(ids.index, j);
            params.Add(ids.x, dsDATA::FromFloat(sight.x));
            params.Add(ids.y, dsDATA::FromFloat(sight.y));
            params.AddBool(ids.behind, sight.behind);
            params.Add(ids.distance, dsDATA::FromFloat(sight.distance));
            params.AddInt(ids.player, camera);
            IndicatorFire(ids.update, params);
        }
    }
}

bool droCreateGrenadeIndicator()
{
    if (gIndicator)
        return true;
    if (!ui_new::UI_GetManager())
        return false;
    auto* indicator = new (std::nothrow) droGRENADE_INDICATOR_MGR();
    if (!indicator)
        return false;
    // The object is published in gIndicator only after the manager has accepted it; a refused one
    // is still owned here and is deleted.
    if (!iaMANAGER::Get().StartObject(indicator, 0)) {
        delete indicator;
        return false;
    }
    // The answer is not checked: without an event manager the indicator is still kept, and because
    // m_subscribed remains false, Subscribe can be called again later.
    indicator->Subscribe();
    gIndicator = indicator;
    return true;
}

bool droRegisterGrenadeIndicator()
{
    // Without a UI there is nothing to indicate on, and nothing fails.
    if (!ui_new::UI_GetManager())
        return true;
    return droCreateGrenadeIndicator();
}

void droReleaseGrenadeIndicator()
{
    if (!gIndicator)
        return;
    // The global is cleared first, so droGetGrenadeIndicator already answers null while the
    // manager is removing the object.
    droGRENADE_INDICATOR_MGR* indicator = gIndicator;
    gIndicator = nullptr;
    iaMANAGER::Get().RemoveObject(indicator, nullptr);
}

droGRENADE_INDICATOR_MGR* droGetGrenadeIndicator() { return gIndicator; }
