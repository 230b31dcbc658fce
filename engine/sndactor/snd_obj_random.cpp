/*
 * Runs an entity that raises the event "RANDOM" again and again. The descriptor reads the class
 * settings, and the entity's frame step moves through three states: idle draws a pause, waiting
 * counts it down and fires, playing holds until no sound bound to the event is found. The lock
 * hooks act between steps: locking can silence the entity and unlocking can put it straight into
 * waiting with an empty timer. Registration ties both classes to the actor brand and needs the
 * class "entity" there first.
 */
#include "engine/sndactor/snd_obj_random.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_sound_desc.h"

namespace {

// A timer this near to zero counts as run out, without asking m3dCountDown. The zero that
// OnUnlockedHook stores is caught this way.
constexpr float kLeastPause = 1e-6f;

// The current value serves as the default, so a missing key keeps what the descriptor already
// held.
bool ReadFlag(const psSECTION& section, const char* key, bool current)
{
    return section.GetBoolDef(key, current ? 1 : 0) != 0;
}

}   // namespace

dsCLASS_MASK entSND_OBJ_RANDOM_DESC::s_classMask;

void entSND_OBJ_RANDOM_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool entSND_OBJ_RANDOM_DESC::ParseFields(const psSECTION& section, const char* context)
{
    // The base fields are read first; if they fail, the four fields here stay untouched.
    if (!entity::ParseFields(section, context))
        return false;
    section.GetFloat("timeRnd", timeRnd);
    section.GetFloat("timeRndDisp", timeRndDisp);
    startImmediately = ReadFlag(section, "startImmediately", startImmediately);
    isMuteOnLock = ReadFlag(section, "isMuteOnLock", isMuteOnLock);
    return true;
}

dsSTRID sndRandomEventName()
{
    static const dsSTRID name("RANDOM");
    return name;
}

void entSND_OBJ_RANDOM::NewPause(const entSND_OBJ_RANDOM_DESC& desc)
{
    // With timeRnd 10 and timeRndDisp 4 the pause lies between 6 and 14 s; with 2 and 5 it can
    // come out negative, down to -3.
    m_timer = desc.timeRnd + m3dSharedRand().NextFloatSym(desc.timeRndDisp);
    m_state = STATE_WAITING;
}

void entSND_OBJ_RANDOM::OnFrameTime(int32_t milliseconds)
{
    entENTITY::OnFrameTime(milliseconds);
    const auto* desc = dynamic_cast<const entSND_OBJ_RANDOM_DESC*>(GetClassDesc());
    if (!desc)
        return;
    // Any lock drops the pause that was running: the state goes back to idle, so after unlocking a
    // fresh pause is drawn unless startImmediately sets the timer.
    if (GetLockCount() > 0) {
        m_state = STATE_IDLE;
        return;
    }
    switch (m_state) {
    case STATE_IDLE: NewPause(*desc); break;
    case STATE_PLAYING:
        // When no sound was bound to the event, nothing is found here one step after firing, and
        // the cycle simply goes on with a new pause.
        if (!FindSoundByEvent(sndRandomEventName(), nullptr))
            NewPause(*desc);
        break;
    case STATE_WAITING:
        // The countdown uses the frame state's time, not `milliseconds`, which goes only to the
        // base class.
        if (std::fabs(m_timer) < kLeastPause || m3dCountDown(m_timer, gsFRAME_STATE::GetFrameTime()))
            Fire();
        break;
    default: break;
    }
}

void entSND_OBJ_RANDOM::Fire()
{
    // The state changes before the early return below, so a firing without a class descriptor
    // still counts and leads to a new pause on a later step.
    m_state = STATE_PLAYING;
    ++m_fired;
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("%s: RANDOM\n", GetName().CStr()).CStr());
    const iactor* desc = GetClassDesc();
    if (!desc)
        return;
    const dsSTRID event = sndRandomEventName();
    const sndCLASS_SOUNDS& sounds = desc->GetSounds();
    // Handles are places in the set plus one.
    for (int32_t handle = 1; handle <= sounds.Count(); ++handle) {
        const sndSOUND_DESC* sound = sounds.DescOf(handle);
        // Every sound bound through either of its two event slots starts, not one picked at
        // random; a sound with the event in both slots starts once.
        if (sound && (sound->events[0] == event || sound->events[1] == event))
            PlaySoundEx(sounds.NameOf(handle), nullptr, nullptr, true);
    }
}

void entSND_OBJ_RANDOM::OnLockedHook()
{
    entENTITY::OnLockedHook();
    const auto* desc = dynamic_cast<const entSND_OBJ_RANDOM_DESC*>(GetClassDesc());
    // Without the flag, sounds already started play on while the entity is locked.
    if (desc && desc->isMuteOnLock)
        ClearSounds(this);
}

void entSND_OBJ_RANDOM::OnUnlockedHook()
{
    entENTITY::OnUnlockedHook();
    const auto* desc = dynamic_cast<const entSND_OBJ_RANDOM_DESC*>(GetClassDesc());
    if (desc && desc->startImmediately) {
        m_state = STATE_WAITING;
        m_timer = 0.0f;
    }
}

bool sndObjRandomRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // Before the entity classes there is nothing to derive from.
    if (!brand || !brand->FindDesc("entity"))
        return true;
    // A repeated call finds the class and does not register it twice.
    if (!brand->FindDesc("snd_obj_random"))
        BrandRegisterKindClass(brand, "snd_obj_random", "entity", &BrandCreateDesc<entSND_OBJ_RANDOM_DESC>,
                               &BrandCopyDesc<entSND_OBJ_RANDOM_DESC>, &iaCreateActorObject<entSND_OBJ_RANDOM>,
                               entSND_OBJ_RANDOM_DESC::s_classMask, &entity::ClassMask());
    return brand->FindDesc("snd_obj_random") != nullptr;
}
