// Sound zones and the sound domain system (gs_sound_domains.h).
#include "engine/sndactor/gs_sound_domains.h"

#include <cmath>

#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_sound_desc.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Has three outcomes: the bit is set, cleared, or left alone when GetBool fails, so an explicit
// false can switch off a flag that was inherited.
void ReadFlag(const psSECTION& section, const char* key, uint32_t bit, uint32_t& flags)
{
    int value = 0;
    if (section.GetBool(key, value))
        flags = value ? (flags | bit) : (flags & ~bit);
}

// Reads into a copy, so neither a failed read nor a NaN or infinity reaches the field; such a
// value would spread into the random timer and the sound positions.
void ReadFloat(const psSECTION& section, const char* key, float& value)
{
    float read = value;
    if (section.GetFloat(key, read) && std::isfinite(read))
        value = read;
}

// A void* carries no type, so it must be cast back to iaIACTOR first; the dynamic_cast then gives
// null for an actor that is not a zone, and the callbacks below ignore it.
sndZONE* ZoneOf(void* owner) { return dynamic_cast<sndZONE*>(static_cast<iaIACTOR*>(owner)); }

void NativeOccludeOpen(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (sndZONE* zone = ZoneOf(owner))
        zone->OccludeOpen();
}

void NativeOccludeClose(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (sndZONE* zone = ZoneOf(owner))
        zone->OccludeClose();
}

// The zone's copy: the whole description from a zone's, the domain part
// from a plain domain's (the parent "domain").
void CopyZoneDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<sndZONE_DESC*>(destination);
    if (!to || to == source)
        return;
    // The zone test comes first because a zone description is also a gsDOMAIN_DESC and would
    // otherwise lose its zone fields. The full copy carries m_zoneBound along, so the copy of a
    // bound description does not bind again in RegisterScriptMethods. The domain branch leaves the
    // zone fields as they are.
    if (const auto* from = dynamic_cast<const sndZONE_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const gsDOMAIN_DESC*>(source))
        static_cast<gsDOMAIN_DESC&>(*to) = *base;
}

}   // namespace

// ---- the description

dsSTRID sndZONE_DESC::EventName(EVENT event)
{
    // The order must follow the EVENT enum, which indexes this table; an index outside it yields a
    // default id.
    static const dsSTRID names[EVENT_COUNT] = {dsSTRID("ENTER"), dsSTRID("LEAVE"), dsSTRID("RANDOM")};
    return event >= 0 && event < EVENT_COUNT ? names[event] : dsSTRID();
}

void sndZONE_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    // Runs before the null check, so a description without a section still gets its script
    // functions.
    RegisterScriptMethods();
    if (section.IsNull())
        return;
    // The play-once flag is read only beside the key written "IsPlayOnce".
    if (section.HasKey("IsPlayOnce"))
        ReadFlag(section, "isPlayOnce", PLAY_ONCE, m_zoneFlags);
    ReadFlag(section, "isPlayImmOnEnter", PLAY_IMM_ON_ENTER, m_zoneFlags);
    ReadFlag(section, "isPlayRndLoop", RANDOM_LOOP, m_zoneFlags);
    ReadFloat(section, "timeRnd", m_timeRnd);
    ReadFloat(section, "timeRndDisp", m_timeRndDisp);
    ReadFloat(section, "minRndRadius", m_minRndRadius);
    ReadFloat(section, "maxRndRadius", m_maxRndRadius);
    // Read into a local so that a missing key keeps the inherited preset name.
    dsSTRING preset;
    if (section.GetString("EAX.preset", preset))
        m_presetName = preset;
    // Without this group all four factors and the OCCLUDING bit stay as inherited.
    if (section.HasKey("OCCLUSION")) {
        ReadFlag(section, "OCCLUSION.isEnable", OCCLUDING, m_zoneFlags);
        ReadFloat(section, "OCCLUSION.closedDirect", m_closedDirect);
        ReadFloat(section, "OCCLUSION.closedReverb", m_closedReverb);
        ReadFloat(section, "OCCLUSION.openedDirect", m_openedDirect);
        ReadFloat(section, "OCCLUSION.openedReverb", m_openedReverb);
    }
    // The box override (no key fills it) replaces the volume's height.
    if (m_boxOverride > 1e-6f)
        SetHeight(m_boxOverride);
}

bool sndZONE_DESC::RegisterScriptMethods()
{
    if (!gsDOMAIN_DESC::RegisterScriptMethods())
        return false;
    // The base step above runs on each call; this guard keeps the class from being built and the
    // two functions from being added twice.
    if (m_zoneBound)
        return true;
    m_zoneBound = 1;
    // A class of its own: the domain's class is shared by every domain kind.
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    return cls.AddCbFunc("OccludeOpen()", &NativeOccludeOpen, gsSOUND_ZONE_CLASS, nullptr).IsOk() &&
           cls.AddCbFunc("OccludeClose()", &NativeOccludeClose, gsSOUND_ZONE_CLASS, nullptr).IsOk();
}

// ---- the zone

const sndZONE_DESC* sndZONE::GetZoneDesc() const { return dynamic_cast<const sndZONE_DESC*>(GetClassDesc()); }

// The masks are 0x1 for ENTER, 0x2 for LEAVE and 0x4 for RANDOM. Raising an event twice before the
// next Update plays it once, since only a bit is kept.
void sndZONE::RaiseEvent(sndZONE_DESC::EVENT event, bool on)
{
    const uint64_t bit = uint64_t{1} << sndZONE_DESC::EventBit(event);
    m_pendingEvents = on ? (m_pendingEvents | bit) : (m_pendingEvents & ~bit);
}

void sndZONE::Enter()
{
    gsDOMAIN::Enter();
    RaiseEvent(sndZONE_DESC::EVENT_ENTER, true);
    // Drops a LEAVE that has not played yet: leaving and entering again between two updates plays
    // the ENTER sounds only.
    RaiseEvent(sndZONE_DESC::EVENT_LEAVE, false);
    m_inside = true;
    const sndZONE_DESC* desc = GetZoneDesc();
    if (desc && desc->IsPlayImmOnEnter()) {
        m_randomState = RANDOM_COUNTING;
        // Update treats a zero timer as run out, so RANDOM is raised on the next update instead of
        // after a full interval.
        m_randomTimer = 0.0f;
    } else {
        m_randomState = RANDOM_WAITING;
    }
}

void sndZONE::Leave()
{
    gsDOMAIN::Leave();
    m_inside = false;
    RaiseEvent(sndZONE_DESC::EVENT_LEAVE, true);
    RaiseEvent(sndZONE_DESC::EVENT_ENTER, false);
    // Update has no case for IDLE, so the countdown stays still until Enter picks a state again.
    m_randomState = RANDOM_IDLE;
}

void sndZONE::Update()
{
    gsDOMAIN::Update();
    const sndZONE_DESC* desc = GetZoneDesc();
    // The two states alternate. WAITING holds until no RANDOM sound is found, then draws a new
    // time; COUNTING runs it down and raises RANDOM. The interval is therefore measured from the
    // end of one sound, not from its start.
    if (desc && desc->IsRandomLoop() && m_inside) {
        switch (m_randomState) {
        case RANDOM_WAITING:
            // The previous random sound plays to its end first.
            if (!FindSoundByEvent(sndZONE_DESC::EventName(sndZONE_DESC::EVENT_RANDOM), nullptr)) {
                m_randomState = RANDOM_COUNTING;
                m_randomTimer = desc->GetTimeRnd() + m3dSharedRand().NextFloatSym(desc->GetTimeRndDisp());
            }
            break;
        case RANDOM_COUNTING:
            if (std::fabs(m_randomTimer) < 1e-6f || m3dCountDown(m_randomTimer, gsFRAME_STATE::GetFrameTime())) {
                m_randomState = RANDOM_WAITING;
                RaiseEvent(sndZONE_DESC::EVENT_RANDOM, true);
            }
            break;
        default: break;
        }
    }
    // Stands outside the occupied test because LEAVE is raised when m_inside is already false. A
    // RANDOM raised just above is played in this same call.
    for (int32_t e = 0; e < sndZONE_DESC::EVENT_COUNT; ++e) {
        const auto event = static_cast<sndZONE_DESC::EVENT>(e);
        if (m_pendingEvents & (uint64_t{1} << sndZONE_DESC::EventBit(event))) {
            // Cleared before playing, so each raised event is played by one update only.
            RaiseEvent(event, false);
            PlayEventSounds(event);
        }
    }
}

void sndZONE::PlayEventSounds(sndZONE_DESC::EVENT event)
{
    // Without a description there is no sound set to search, and the event, already cleared by
    // Update, passes silently.
    const iactor* desc = GetClassDesc();
    if (!desc)
        return;
    const dsSTRID name = sndZONE_DESC::EventName(event);
    const sndCLASS_SOUNDS& sounds = desc->GetSounds();
    // Handles are places in the set plus one.
    for (int32_t handle = 1; handle <= sounds.Count(); ++handle) {
        const sndSOUND_DESC* sound = sounds.DescOf(handle);
        // A sound may name up to two events, and a match in either slot plays it. Every matching
        // sound plays, not just the first.
        if (!sound || (sound->events[0] != name && sound->events[1] != name))
            continue;
        // Made anew for each sound, so two sounds of one event can play at different random
        // points.
        sndPLAY_PARAMS params;
        GetSoundPosition(params);
        PlaySoundEx(sounds.NameOf(handle), &params, nullptr, true);
    }
}

void sndZONE::GetSoundPosition(sndPLAY_PARAMS& out) const
{
    const sndZONE_DESC* desc = GetZoneDesc();
    const float minRadius = desc ? desc->GetMinRndRadius() : 0.0f;
    const float maxRadius = desc ? desc->GetMaxRndRadius() : 0.0f;
    m3dV at = {0.0f, 0.0f, 0.0f};
    // Only the smaller radius decides: with a minimum of 0 and a maximum of 20 the sound still
    // plays at the centre of the zone's bounds, and the maximum is not used.
    if (std::fabs(minRadius) < 1e-6f) {
        m3dBOX box;
        GetVolume().WorldBounds(box);
        at = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f};
    } else {
        // Stays at the world origin when there is no sound system.
        float listener[3] = {0.0f, 0.0f, 0.0f};
        if (snd::SYSTEM* system = snd::GetSystem())
            system->GetListener(0, listener, nullptr, nullptr, nullptr);
        m3dRAND& rand = m3dSharedRand();
        // A maximum at or below the minimum gives a fixed distance: 5 and 3 always give 5.
        const float d = minRadius < maxRadius ? rand.NextFloatRange(minRadius, maxRadius) : minRadius;
        const m3dV origin = {0.0f, 0.0f, 0.0f};
        // The point starts at (d, 0, 0), is tilted up to 90 degrees about z and then turned up to
        // a full circle about y. Both rotations keep its length, so it stays at distance d from
        // the listener: with d = 10 and a tilt of 30 it lies about 8.66 away horizontally and 5
        // vertically.
        const float tilt = rand.NextFloatMax(90.0f);
        const float turn = rand.NextFloatMax(360.0f);
        m3dV tilted;
        m3dRotateAroundAxis(origin, m3dV{0.0f, 0.0f, 1.0f}, tilt, m3dV{d, 0.0f, 0.0f}, tilted);
        m3dV point;
        m3dRotateAroundAxis(origin, m3dV{0.0f, 1.0f, 0.0f}, turn, tilted, point);
        at = {listener[0] + point.x, listener[1] + point.y, listener[2] + point.z};
    }
    out.position[0] = at.x;
    out.position[1] = at.y;
    out.position[2] = at.z;
    // Added to the flags rather than assigned, so flags already set by the caller survive.
    out.flags |= sndPLAY_PARAMS::POSITION;
}

float sndZONE::GetOcclusionDirect() const
{
    const sndZONE_DESC* desc = GetZoneDesc();
    if (!desc)
        return 0.0f;
    // One open occluder is enough for the opened pair; with two open, the closed pair returns only
    // after both have closed.
    return m_openOccluders > 0 ? desc->GetOpenedDirect() : desc->GetClosedDirect();
}

float sndZONE::GetOcclusionReverb() const
{
    const sndZONE_DESC* desc = GetZoneDesc();
    if (!desc)
        return 0.0f;
    return m_openOccluders > 0 ? desc->GetOpenedReverb() : desc->GetClosedReverb();
}

// Tells the configured flag, not the state of the occluders: opening one changes the pair of
// values but does not end the occlusion.
bool sndZONE::IsOccluding() const
{
    const sndZONE_DESC* desc = GetZoneDesc();
    return desc && desc->IsOccluding();
}

dsSTRING sndZONE::GetPresetName() const
{
    const sndZONE_DESC* desc = GetZoneDesc();
    return desc ? desc->GetPresetName() : dsSTRING();
}

// ---- the system

bool gsSOUND_DOMAIN_SYS::ObserverPosition(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking)
{
    // A camera's position is the translation row of its placement matrix. A null camera falls
    // through to the base candidate of the same index.
    if (index >= 0 && index < gsGetCameraCount()) {
        if (const m3dCAMERA* camera = gsGetCamera(index)) {
            const m3dMATR& m = camera->GetPlacement();
            point = {m.m[3][0], m.m[3][1], m.m[3][2]};
            up = {0.0f, 0.0f, 0.0f};
            return true;
        }
    }
    const bool found = gsDOMAIN_SYS::GetCandidate(index, point, up, asking);
    // The base call may have filled the up vector; zeroing it here makes both paths give the same
    // result.
    up = {0.0f, 0.0f, 0.0f};
    return found;
}

int32_t gsSOUND_DOMAIN_SYS::GetCandidateCount()
{
    const int32_t cameras = gsGetCameraCount();
    // Must agree with ObserverPosition: while cameras exist, the indices below this count are
    // camera indices.
    return cameras > 0 ? cameras : gsDOMAIN_SYS::GetCandidateCount();
}

bool gsSOUND_DOMAIN_SYS::GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking)
{
    return ObserverPosition(index, point, up, asking);
}

void gsSOUND_DOMAIN_SYS::Update()
{
    gsDOMAIN_SYS::Update();
    snd::SYSTEM* system = snd::GetSystem();
    if (!system)
        return;
    float at[3] = {0.0f, 0.0f, 0.0f};
    // The preset and the occlusion follow listener 0 of the sound system, while the candidates
    // offered to the domains come from the cameras.
    system->GetListener(0, at, nullptr, nullptr, nullptr);
    const m3dV listener = {at[0], at[1], at[2]};
    dsSTRING preset("Off");
    const sndZONE* occluder = nullptr;
    for (gsDOMAIN* domain : GetDomains()) {
        const auto* zone = dynamic_cast<const sndZONE*>(domain);
        if (!zone || !zone->GetVolume().ContainsPoint(listener, nullptr))
            continue;
        // A zone without a preset name does not hide an earlier one: with "cave" followed by an
        // unnamed zone around the listener, "cave" stays chosen.
        const dsSTRING name = zone->GetPresetName();
        if (!name.IsEmpty())
            preset = name;
        // The lock count matters for the occlusion only; a locked zone still gives its preset. The
        // last matching zone in the list wins.
        if (zone->IsOccluding() && zone->GetLockCount() <= 0)
            occluder = zone;
    }
    if (preset != m_preset) {
        // The diagnostic output names each change of the zones' preset.
        osDebugPrint(dsStrFormat("sound: zone preset \"%s\"\n", preset.CStr()).CStr());
        m_preset = preset;
    }
    // Sent on each update, not just on a change, so a preset set elsewhere, as in
    // gsSOUND_MGR::ChangeSuspendMask, gives way to the zones' choice here.
    system->SetPreset(preset.CStr());
    snd::ITERATOR_IMPL* it = system->GetPlayingIter();
    if (!it)
        return;
    for (; !it->IsEnd(); it->Next()) {
        snd::BUFFER* sound = it->Get();
        if (!sound || !sound->TestFlags(snd::BUFFER_3D) || !sound->TestFlags(snd::BUFFER_PLAYING))
            continue;
        if (!occluder) {
            // Needed to undo the values an earlier update gave this sound while the listener stood
            // in an occluding zone.
            sound->SetOcclusion(0.0f, 0.0f);
            continue;
        }
        float position[3] = {0.0f, 0.0f, 0.0f};
        float velocity[3] = {0.0f, 0.0f, 0.0f};
        sound->GetPosVel(position, velocity);
        if (occluder->GetVolume().ContainsPoint(m3dV{position[0], position[1], position[2]}, nullptr))
            sound->SetOcclusion(0.0f, 0.0f);
        else
            sound->SetOcclusion(occluder->GetOcclusionDirect(), occluder->GetOcclusionReverb());
    }
    // The iterator belongs to the caller, so nothing may return from the loop above without
    // deleting it.
    delete it;
}

gsSOUND_DOMAIN_SYS* gsCreateDomainSystem(const dsSTRING& className, const dsSTRING& parentName,
                                         const dsSTRING& kindName)
{
    gsDOMAIN_KIND_FACTORIES factories = gsDomainKindFactories<sndZONE_DESC, sndZONE, gsSOUND_DOMAIN_SYS>();
    // Replaces the factory's copy, because the parent description may be a plain domain's, which
    // CopyZoneDesc also accepts.
    factories.copyDesc = &CopyZoneDesc;
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem(className.CStr(), parentName.CStr(), kindName.CStr(), factories);
    auto* sound = dynamic_cast<gsSOUND_DOMAIN_SYS*>(system);
    // A system of another type is useless to the caller, who only sees null and could not free it.
    if (system && !sound)
        delete system;
    return sound;
}
