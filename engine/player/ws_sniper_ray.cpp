/*
 * Builds a sniper weapon's pointer beam, puts a spot where it hits and lights a flare in views the
 * beam points at. Init finds the node the beam starts from and creates the spot and the flare;
 * without the node no beam is built. Start and Stop switch the spot and tell the other machines,
 * while UpdateVisibility rebuilds the beam through UpdateGeometry and UpdateTexCoords and then
 * sets the flare view by view. A pointer held on another machine takes its end from
 * wsApplyReceivedPointer. The vertices and their count are shared and change under sfxEffectsLock.
 */
#include "engine/player/ws_sniper_ray.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_result.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/ws_plr_weapon.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kRayRadToDeg = 57.29577951308232f;
constexpr float kRayTiny = 1e-6f;
constexpr float kRayTexScale = 0.7f;

bool RayIsLive(const iaOBJECT* object)
{
    // A weak reference can still yield an object that is on its way out; these flags sort it out
    // before it is shown, moved or removed a second time.
    return object && (object->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)) == 0;
}

// Another machine has authority over the holder: in a session with a
// client index, its syncable entity says it is hosted elsewhere (a holder
// without one is this machine's; without a session every holder is).
bool RayHolderIsRemote(const iaIACTOR* holder)
{
    if (mpENTITY_MAP::Get().GetLocalClientId() < 0)
        return false;
    const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(holder);
    return syncable && !syncable->IsHostedHere();
}

// The holder's aim target: the weapon's answer, else its last target.
bool RayAimTarget(wpnWEAPON& weapon, m3dV& out)
{
    wpnTARGET_REQUEST request;
    weapon.RequestTarget(request);
    if (request.hit.IsValid()) {
        out = *request.hit.GetPoint();
        return true;
    }
    if (weapon.HasLastTarget()) {
        out = weapon.GetLastTarget();
        return true;
    }
    return false;
}

}   // namespace

// --- the description ------------------------------------------------------------------------

sfxEFFECT* wsSNIPER_RAY_DESC::CreateEffect(dsSTRID name) { return new wsSNIPER_RAY(this, name); }

void wsSNIPER_RAY_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    sfxPOINTER_DESC::DeclareFields(section, context);
    if (section.IsNull())
        return;
    section.GetString("namePtrObj", namePtrObj);
    // The present value is also the default, so a section without this key leaves it as it was.
    nameCdtPointer = section.GetStrIdDef("nameCdtPointer", nameCdtPointer);
}

dsCLASS_MASK& wsSNIPER_RAY_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

// --- the effect -----------------------------------------------------------------------------

wsSNIPER_RAY::wsSNIPER_RAY(sfxDESC* desc, dsSTRID name) : sfxPOINTER(desc, name) {}

wsSNIPER_RAY::~wsSNIPER_RAY()
{
    entENTITY* spot = m_spot.Get();
    if (RayIsLive(spot))
        iaMANAGER::Get().RemoveObject(spot, nullptr);
    gsFlareRemove(m_flare.Get());
}

const wsSNIPER_RAY_DESC* wsSNIPER_RAY::RayDesc() const { return dynamic_cast<const wsSNIPER_RAY_DESC*>(GetDesc()); }

void wsSNIPER_RAY::Init(entENTITY* owner)
{
    sfxPOINTER::Init(owner);
    const wsSNIPER_RAY_DESC* desc = RayDesc();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    m_node = desc && instance && !desc->namePtrObj.IsEmpty() ? instance->FindObject(desc->namePtrObj.CStr()) : nullptr;
    if (!m_node)
        return;
    // Init can run again, as wsFindSniperRay calls it on demand; the checks on m_spot and m_flare
    // keep a second run from making another pair.
    if (!m_spot.Get() && desc->nameCdtPointer.IsValid() && !desc->nameCdtPointer.IsEmpty()) {
        entINST_PARAMS params;
        params.name = dsSTRING("sniper_pointer");
        entENTITY* spot = entCreateEntity(objGetScene(), desc->nameCdtPointer.GetStr(), "", &params, 0);
        if (spot) {
            spot->Hide();
            m_spot.Set(spot);
        }
    }
    m_instance = instance;
    if (!m_flare.Get()) {
        gsFLARE* flare = gsFlareCreateByName(wsSNIPER_FLARE);
        if (flare)
            flare->SetViewEnabled(-1, false);
        m_flare.Set(flare);
    }
}

wpnWEAPON* wsSNIPER_RAY::Weapon() const
{
    entENTITY* owner = GetOwner();
    return owner ? wpnFindWeapon(owner) : nullptr;
}

bool wsSNIPER_RAY::StartPosition(m3dV& out) const
{
    const entENTITY* owner = GetOwner();
    // The node belongs to the instance it was found in.
    if (!m_node || !owner || owner->GetInstance() != m_instance)
        return false;
    m3dMATR world;
    m_node->GetWorldMatrix(m_instance, &world);
    out = {world.m[3][0], world.m[3][1], world.m[3][2]};
    return true;
}

void wsSNIPER_RAY::ShowSpot(bool show)
{
    entENTITY* spot = m_spot.Get();
    if (!RayIsLive(spot))
        return;
    if (show)
        spot->Show();
    else
        spot->Hide();
}

void wsSNIPER_RAY::SendState(bool on)
{
    if (wsIsApplyingSniperPointer())
        return;
    wpnWEAPON* weapon = Weapon();
    iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
    if (!holder || RayHolderIsRemote(holder))
        return;
    m3dV target;
    if (!RayAimTarget(*weapon, target))
        return;
    SendSniperPointer(mpGetEntityNetId(dynamic_cast<entENTITY*>(holder)), weapon->GetWeaponId(), target, on);
}

void wsSNIPER_RAY::Start()
{
    SendState(true);
    m_started = true;
    ShowSpot(true);
    sfxPOINTER::Start();
}

void wsSNIPER_RAY::Stop()
{
    // The list's stops of a pointer never started (its teardown) send
    // nothing.
    if (m_started)
        SendState(false);
    m_started = false;
    ShowSpot(false);
    // Vertices and count are cleared under one lock, so no holder of the lock sees a count of 2
    // with an empty list.
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    m_vertices.Clear();
    m_vertexCount = 0;
    sfxEFFECT::Stop();
}

void wsSNIPER_RAY::HideFlare(int32_t view)
{
    if (gsFLARE* flare = m_flare.Get())
        flare->SetViewEnabled(view, false);
}

// Returns false just when there is no weapon, and then leaves end alone. Otherwise the end is
// straight ahead, at the target, or part of the way toward it when the target lies more than
// MAX_BEND degrees off the shot direction.
bool wsSNIPER_RAY::GetPointerEnd(m3dV& end)
{
    wpnWEAPON* weapon = Weapon();
    if (!weapon)
        return false;
    const m3dV origin = weapon->GetShotOrigin();
    const m3dV direction = weapon->GetShotDirection();
    m3dV target;
    if (!RayAimTarget(*weapon, target)) {
        end = origin + direction * BEAM_LENGTH;
        return true;
    }
    // For a holder hosted elsewhere the received point replaces the local target, which then
    // serves just to tell that there is one.
    if (RayHolderIsRemote(weapon->GetHolder()))
        target = m_syncedEnd;
    const m3dV toTarget = target - origin;
    const float distance = toTarget.Length();
    const float along = direction.Length();
    // Both lengths are divisors further down; near zero the angle has no meaning and the target is
    // taken as it is.
    if (distance < kRayTiny || along < kRayTiny) {
        end = target;
        return true;
    }
    const float cosine = std::clamp(m3dV::Dot(toTarget, direction) / (distance * along), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * kRayRadToDeg;
    if (angle <= MAX_BEND) {
        end = target;
        return true;
    }
    // The straight-ahead point at the target's distance, bent toward it.
    const m3dV ahead = origin + direction * (distance / along);
    // At twice MAX_BEND the factor is 0.5 and the end lies halfway between the two points. At
    // exactly MAX_BEND it would be 1, the target itself, so the beam does not jump where this
    // branch takes over.
    end = ahead + (target - ahead) * (MAX_BEND / angle);
    return true;
}

void wsSNIPER_RAY::UpdateGeometry()
{
    m3dV start;
    if (!StartPosition(start))
        return;
    // If GetPointerEnd fails, end equals start, the direction becomes zero and the beam shrinks to
    // a point.
    m3dV end = start;
    GetPointerEnd(end);
    m3dV direction = end - start;
    if (!direction.Normalize())
        direction = {0.0f, 0.0f, 0.0f};
    // The end point gives just the direction: the beam is cast over its full BEAM_LENGTH, past the
    // target if nothing is in the way.
    m3dV last = start + direction * BEAM_LENGTH;
    int32_t count = 2;

    wpnWEAPON* weapon = Weapon();
    iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
    auto* holderEntity = dynamic_cast<entENTITY*>(holder);
    wsPLR_SHOT_FILTER filter(holderEntity ? holderEntity->GetInstance() : nullptr, GetOwner());
    cdtRESULT hit;
    entENTITY* spot = RayIsLive(m_spot.Get()) ? m_spot.Get() : nullptr;
    if (CastSegment(start, last, hit, &filter)) {
        m3dV point = hit.point;
        if (spot) {
            m3dV normal;
            hit.GetNormal(normal);
            // Lifted off the surface along its normal so that spot and surface do not coincide;
            // the beam ends at the lifted point too.
            point = point + normal * SPOT_OFFSET;
            m3dMATR placement;
            placement.BuildBasis(point, normal);
            if (objINSTANCE* instance = spot->GetInstance())
                instance->SetMatrix(placement);
        }
        last = point;
    } else {
        const sfxPOINTER_DESC* desc = PointerDesc();
        if (desc && !desc->isShowNoCD)
            count = 0;
        if (spot)
            spot->Hide();
    }
    // Taken after the cast, so this function does not hold the lock during it; both vertices and
    // the count change together.
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    m_vertices.Resize(2);
    m_vertices[0].position = start;
    m_vertices[1].position = last;
    m_vertexCount = count;
}

void wsSNIPER_RAY::UpdateTexCoords()
{
    // The base call comes first because the scaling multiplies what it wrote; on old values
    // repeated updates would shrink them: 1, 0.7, 0.49.
    sfxPOINTER::UpdateTexCoords();
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    if (m_vertexCount < 2 || m_vertices.Count() < 2)
        return;
    for (int32_t i = 0; i < 2; ++i) {
        m_vertices[i].u *= kRayTexScale;
        m_vertices[i].v *= kRayTexScale;
    }
}

void wsSNIPER_RAY::UpdateVisibility()
{
    gsFLARE* flare = m_flare.Get();
    if (!m_node) {
        if (flare)
            flare->SetViewEnabled(-1, false);
        return;
    }
    const sfxPOINTER_DESC* desc = PointerDesc();
    if (!desc || desc->pathMaxPoints < 2)
        return;
    wpnWEAPON* weapon = Weapon();
    iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
    const int32_t holderView = holder ? sysGetLocalPlayerIndex(holder) : -1;
    const int32_t views = sysGetLocalPlayerCount();
    if (holderView >= 0) {
        // A single view that belongs to the holder gets no beam or flare update from here. With
        // split screen the beam is still built for the other views and just the flare is hidden in
        // the holder's.
        if (views == 1)
            return;
        HideFlare(holderView);
    }
    UpdateGeometry();
    UpdateTexCoords();
    // A copy, so the loop below reads it without the lock.
    const dsVECTOR<sfxPOINTER_VERTEX> vertices = Vertices();
    if (vertices.Count() < 2 || !flare)
        return;
    m3dV beam = vertices[1].position - vertices[0].position;
    if (!beam.Normalize())
        return;
    const float limit = std::cos(FLARE_ANGLE);
    for (int32_t view = 0; view < views; ++view) {
        m3dV eye;
        if (!gsGetCameraPosition(view, eye))
            continue;
        m3dV toStart = vertices[0].position - eye;
        // The beam leaves the start and toStart runs from the eye to it, so a beam aimed straight
        // at the eye gives -1. The test passes while the beam is less than FLARE_ANGLE (radians)
        // off that line.
        const bool facing = toStart.Normalize() && m3dV::Dot(beam, toStart) < -limit;
        if (facing && view != holderView) {
            flare->SetPosition(vertices[0].position);
            flare->SetViewEnabled(view, true);
        } else {
            flare->SetViewEnabled(view, false);
        }
    }
}

// --- registration and lookup ------------------------------------------------------------------

bool wsRegisterSniperRay()
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    if (!registry)
        return true;
    if (!sfxRegisterPointer())
        return false;
    if (!registry->FindDesc(wsSNIPER_RAY_CLASS))
        BrandRegisterKindClass(registry, wsSNIPER_RAY_CLASS, "sfx_pointer", &BrandCreateDesc<wsSNIPER_RAY_DESC>,
                               &BrandCopyDesc<wsSNIPER_RAY_DESC>, nullptr, wsSNIPER_RAY_DESC::ClassMask(),
                               &sfxPOINTER_DESC::ClassMask());
    return registry->FindDesc(wsSNIPER_RAY_CLASS) != nullptr;
}

wsSNIPER_RAY* wsFindSniperRay(wpnWEAPON& weapon)
{
    auto* entity = dynamic_cast<entENTITY*>(weapon.GetOwner());
    auto* ray = dynamic_cast<wsSNIPER_RAY*>(sfxFindByName(entity, "pointer"));
    if (ray && ray->WantsOwner())
        ray->Init(entity);
    return ray;
}

void wsApplyReceivedPointer(wpnWEAPON& weapon, const m3dV& point, bool visible)
{
    wsSNIPER_RAY* ray = wsFindSniperRay(weapon);
    if (!ray)
        return;
    // Stored before Start so that the first update already uses the new point. SendState stays
    // silent when this runs inside wsApplySniperPointer, which raises the flag it tests.
    ray->SetSyncedEnd(point);
    if (visible)
        ray->Start();
    else
        ray->Stop();
}
