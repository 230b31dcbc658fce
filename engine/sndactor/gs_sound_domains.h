// Sound zones and the sound domain system.
//
// A sound zone is a domain (engine/actor/dom_domain.h) of the class
// "dom_snd" (parent "domain", kind "sound"), placed in levels. It names the
// reverb preset heard inside it, raises its object events "ENTER" and
// "LEAVE" as the listener's view enters and leaves it, plays the random
// sounds of its event "RANDOM" around the listener while occupied, and can
// occlude: while its occluders (doors, hatches) are closed, sounds outside
// it are heard through its closed-occluder values, and through its
// opened-occluder values once a script opens one ("OccludeOpen()",
// "OccludeClose()"). The sounds of the class's "sounds" section whose
// "events" name one of the three play at GetSoundPosition when it is raised.
//
// Zone keys (sndZONE_DESC::DeclareFields, a missing key or a value of a
// wrong kind keeps the inherited value): "isPlayImmOnEnter" (the first
// random sound on the next update), "isPlayRndLoop" (random sounds at all),
// "isPlayOnce" (read only beside a key "IsPlayOnce"; kept, unused),
// "timeRnd" and "timeRndDisp" (seconds between random sounds, and their
// spread), "minRndRadius" and "maxRndRadius" (how far from the listener a
// random sound plays; 0: at the zone's centre), "EAX.preset", and, when the
// section has "OCCLUSION": "OCCLUSION.isEnable", "closedDirect" (0.8),
// "closedReverb" (0.8), "openedDirect" (0.5), "openedReverb" (0.2).
//
// The system gsSOUND_DOMAIN_SYS ("dom_snd_sys", made by the front end's
// start-up) measures inside by the game cameras (ObserverPosition) and, each
// update, sets the reverb preset of the last zone of its list around
// listener 0 that names one ("Off" outside every zone), and the occlusion of
// every playing 3D sound: clear without an unlocked occluding zone around
// the listener, or when that zone also holds the sound; the zone's current
// pair otherwise.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

struct sndPLAY_PARAMS;

inline constexpr const char gsSOUND_ZONE_CLASS[] = "dom_snd";
inline constexpr const char gsSOUND_ZONE_KIND[] = "sound";

class sndZONE_DESC : public gsDOMAIN_DESC {
public:
    // Zone flags.
    enum : uint32_t { PLAY_ONCE = 0x1, RANDOM_LOOP = 0x10, PLAY_IMM_ON_ENTER = 0x20, OCCLUDING = 0x40 };
    // The object events in their bit order.
    enum EVENT : int32_t { EVENT_ENTER, EVENT_LEAVE, EVENT_RANDOM, EVENT_COUNT };

    void DeclareFields(const psSECTION& section, const char* context) override;
    // The domain's members, then "OccludeOpen()" and "OccludeClose()".
    bool RegisterScriptMethods() override;

    // The event's bit in the zone's pending mask and its name.
    static int32_t EventBit(EVENT event) { return event; }
    static dsSTRID EventName(EVENT event);

    uint32_t GetZoneFlags() const { return m_zoneFlags; }
    bool IsRandomLoop() const { return (m_zoneFlags & RANDOM_LOOP) != 0; }
    bool IsPlayImmOnEnter() const { return (m_zoneFlags & PLAY_IMM_ON_ENTER) != 0; }
    bool IsOccluding() const { return (m_zoneFlags & OCCLUDING) != 0; }
    float GetBoxOverride() const { return m_boxOverride; }
    float GetMinRndRadius() const { return m_minRndRadius; }
    float GetMaxRndRadius() const { return m_maxRndRadius; }
    float GetTimeRnd() const { return m_timeRnd; }
    float GetTimeRndDisp() const { return m_timeRndDisp; }
    const dsSTRING& GetPresetName() const { return m_presetName; }
    float GetClosedDirect() const { return m_closedDirect; }
    float GetClosedReverb() const { return m_closedReverb; }
    float GetOpenedDirect() const { return m_openedDirect; }
    float GetOpenedReverb() const { return m_openedReverb; }

private:
    uint32_t m_zoneFlags = 0;
    float m_boxOverride = 0.0f;
    float m_minRndRadius = 0.0f;
    float m_maxRndRadius = 0.0f;
    float m_timeRnd = 0.0f;
    float m_timeRndDisp = 0.0f;
    dsSTRING m_presetName;
    float m_closedDirect = 0.8f;
    float m_closedReverb = 0.8f;
    float m_openedDirect = 0.5f;
    float m_openedReverb = 0.2f;
    uint8_t m_zoneBound = 0;
};

class sndZONE : public gsDOMAIN {
public:
    // Random states.
    enum : int32_t { RANDOM_IDLE = 0, RANDOM_WAITING = 1, RANDOM_COUNTING = 2 };

    // Raises ENTER (clearing LEAVE) and starts the random sounds.
    void Enter() override;
    // Raises LEAVE (clearing ENTER) and stops the random sounds.
    void Leave() override;
    // The domain update, the random step, then the sounds of the raised
    // events.
    void Update() override;

    // Where a random or event sound plays: the zone's centre without a
    // radius; else a point at a radius from listener 0, never below it.
    void GetSoundPosition(sndPLAY_PARAMS& out) const;
    float GetOcclusionDirect() const;
    float GetOcclusionReverb() const;
    bool IsOccluding() const;
    dsSTRING GetPresetName() const;
    void OccludeOpen() { ++m_openOccluders; }
    void OccludeClose()
    {
        if (m_openOccluders > 0)
            --m_openOccluders;
    }

    const sndZONE_DESC* GetZoneDesc() const;
    bool IsInside() const { return m_inside; }
    int32_t GetRandomState() const { return m_randomState; }
    float GetRandomTimer() const { return m_randomTimer; }
    int32_t GetOpenOccluders() const { return m_openOccluders; }
    uint64_t GetPendingEvents() const { return m_pendingEvents; }

private:
    void RaiseEvent(sndZONE_DESC::EVENT event, bool on);
    void PlayEventSounds(sndZONE_DESC::EVENT event);

    int32_t m_randomState = RANDOM_IDLE;
    float m_randomTimer = 0.0f;
    int32_t m_openOccluders = 0;
    bool m_inside = false;
    uint64_t m_pendingEvents = 0;
};

class gsSOUND_DOMAIN_SYS : public gsDOMAIN_SYS {
public:
    // The domain update, then the preset and the occlusion (see the top).
    void Update() override;
    int32_t GetCandidateCount() override;
    bool GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking) override;

    // The position of observer i: game camera i when there is one (the up
    // vector zero), else the domain system's candidate i.
    bool ObserverPosition(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking);
    static const char* KindName() { return gsSOUND_ZONE_KIND; }
    // The preset the last update chose.
    const dsSTRING& GetPreset() const { return m_preset; }

private:
    dsSTRING m_preset;
};

// Registers the zone class (className under parentName) with its system
// class className + "_sys" and makes the system actor of the kind (not
// started: the caller starts it); null when it cannot be made.
gsSOUND_DOMAIN_SYS* gsCreateDomainSystem(const dsSTRING& className, const dsSTRING& parentName,
                                         const dsSTRING& kindName);
