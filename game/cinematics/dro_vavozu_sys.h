// The game's cinematics system: the one instance of the cinematics system,
// as a managed object of the actor manager updated at priority 36.
//
// It routes the manager's messages to the system (1 init: listens for
// object removals; 2 terminate: stops listening; 4 an object removed; 5 the
// frame mode changed; 1000 update; 1013 the level ended), and its stop poses
// everything at the end before the system's own stop. It keeps the name of
// the last cinematic actor it started (LastCinematic).
//
// Around every cinematic it switches the camera post-effects and the
// desaturation (engine/postproc), tells the listeners of messages 1250
// (start) and 1251 (stop), and preloads the animation group named after the
// cinematic actor (the cinematic store's streaming groups, one at a time,
// anm_cine_store.h). A start preloads the group, holds the post-effects'
// cinematic flag and keeps the name of the desaturation applied then; a
// stop drops the flag, sets the post-effects' state "ingame", applies that
// desaturation again to both views (none kept: the desaturation is left as
// it is), and clears the preload marks. The level's end first resets the
// groups.
//
// Main thread only.
#pragma once

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/level/gs_vavozu_sys.h"

class droVAVOZU_SYS final : public gsVAVOZU_SYS, public iaOBJECT {
public:
    static constexpr int32_t UPDATE_PRIORITY = 36;

    explicit droVAVOZU_SYS(gsVAVOZU_HOST* host, gsVAVOZU_CLOCK clock = gsVavozuSystemClock());
    ~droVAVOZU_SYS() override;

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The frame mode word may suspend it (bit 0x1).
    uint32_t GetSuspendableMask() const override { return 0x1; }
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;

    void Start() override;
    // The last frame's pose, then the system's stop.
    void Stop(bool interrupted) override;

    const dsSTRING& LastCinematic() const { return m_lastCinematic; }

    // The desaturation the last start found applied; empty for none.
    const dsSTRING& SavedDesaturation() const { return m_savedDesaturation; }

private:
    dsSTRING m_lastCinematic;
    dsSTRING m_savedDesaturation;
};

// The messages the listeners hear at a cinematic's start and stop.
inline constexpr int32_t droMSG_CINEMATIC_STARTED = 1250;
inline constexpr int32_t droMSG_CINEMATIC_STOPPED = 1251;

// Makes the instance, starts it in the actor manager at priority 36 and
// hands it to the level services (gsVAVOZU_SYS::GetInstance); the manager
// owns it from then on; binds "PreloadCine    (nameClass : string) :
// object" on the script system's global object (a non-empty name preloads
// that group; no result). True when it runs (also when it ran already).
bool droRegisterCinematics();
