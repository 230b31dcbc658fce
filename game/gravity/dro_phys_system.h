// The game's physics system: the physics system the game runs on, built on
// the shared-world layer's.
//
// The game's application creates it in place of the shared-world physics
// system before start-up; like every physics system it makes itself the
// global one (physGetSystem).
//
// Body notifications (OnObjectEvent, the physics layer's 1029 to 1033) go
// to the actors listed under their number in the notification map
// (droGetPhysNotificationMap), in list order, as actor messages whose data
// is a droPHYS_NOTIFICATION; dead actors are skipped and suspended ones get
// none of them (acBUCKET_MAP::Notify). Actor messages are synchronous calls:
// OnObjectEvent runs on the main thread only. A splash (SpawnSplash)
// creates the effect entity "sfx_lava_splash" at the position.
#pragma once

#include "engine/os/os_stand_in.h"
#include "engine/world/ws_phys_system.h"

class acBUCKET_MAP;

// The effect entity class of a splash.
inline constexpr const char* droLAVA_SPLASH_CLASS = "sfx_lava_splash";

// The data of a body notification, valid during the message.
struct droPHYS_NOTIFICATION {
    void* body = nullptr;
};

TVX_STAND_IN("droPHYS_SYSTEM",
             "the game's physics system: gravity per object from its gravity body, the collision-mode "
             "and destructible-piece overrides");
class droPHYS_SYSTEM : public wsPHYS_SYSTEM {
public:
    droPHYS_SYSTEM() = default;
    ~droPHYS_SYSTEM() override = default;

    // Sends message `event` with a droPHYS_NOTIFICATION of the body to the
    // actors listed under it. Main thread only.
    void OnObjectEvent(void* body, int event) override;
    // Creates "sfx_lava_splash" at the position on the current scene, with
    // the initialisation data 64 and the next free handle (-1); nothing
    // without a scene.
    void SpawnSplash(const m3dV& position) override;
};

// The notification map, one for the process: actors subscribe under a
// notification number.
acBUCKET_MAP& droGetPhysNotificationMap();
