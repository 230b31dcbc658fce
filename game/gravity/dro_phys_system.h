// The game's physics system: the physics system the game runs on, built on
// the shared-world layer's.
//
// The game's application creates it in place of the shared-world physics
// system before start-up; like every physics system it makes itself the
// global one (physGetSystem).
//
// Body notifications (OnObjectEvent, the physics layer's 1029 to 1033, each
// about a physBODY) go to the actors listed under their number in the
// notification map (droGetPhysNotificationMap), in list order, as actor
// messages whose data is a droPHYS_NOTIFICATION naming the body and the
// entity of the body's owner instance; dead actors are skipped and
// suspended ones get none of them (acBUCKET_MAP::Notify). Actor messages
// are synchronous calls: OnObjectEvent runs on the main thread only.
//
// The collision mode (SetInstanceCollisionMode, asked with the body link of
// a rigid body) moves the owner instance of a physics prop between the
// collision groups of regular physics bodies (on) and of physics props
// (off). A hit reaching a destructible's pieces (OnDestructiblePiece, asked
// with the destructible's damage record) is reported to the gravity
// property of the instance's entity as a compact damage record (the
// property's OnDamage), released afterwards. A splash (SpawnSplash)
// creates the effect entity "sfx_lava_splash" at the position.
#pragma once

#include "engine/world/ws_phys_system.h"

class acBUCKET_MAP;
class iaIACTOR;

// The game's bit of the physics system's flag byte (physSYSTEM::GetFlags):
// while it is set, the gravity link neither drops nor pushes what it holds.
inline constexpr uint8_t droPHYS_FLAG_KEEP_HELD = 0x4;

// The effect entity class of a splash.
inline constexpr const char* droLAVA_SPLASH_CLASS = "sfx_lava_splash";

// The data of a body notification, valid during the message.
struct droPHYS_NOTIFICATION {
    void* body = nullptr;
    // The entity of the body's owner instance; null when the body has no
    // owner or the owner no entity.
    iaIACTOR* entity = nullptr;
};

class droPHYS_SYSTEM : public wsPHYS_SYSTEM {
public:
    droPHYS_SYSTEM() = default;
    ~droPHYS_SYSTEM() override = default;

    // Sends message `event` with a droPHYS_NOTIFICATION of the body (a
    // physBODY, or null) to the actors listed under it. Main thread only.
    void OnObjectEvent(void* body, int event) override;
    // `record` is a physBODY_LINK (or null). Its owner instance keeps its
    // groups when they are exactly 0x1000; else, when the
    // instance's entity has a physical container whose description's
    // collision group is the physics props' (0x10000) and a physics
    // property whose rigid-body description has "isAffectedByPlayer" (flag
    // 0x40), the groups become cdtGROUP_PHYS_REGULAR (enable) or
    // cdtGROUP_PHYS_PROPS and the instance is marked in the scene's grids.
    // Nothing otherwise.
    void SetInstanceCollisionMode(void* record, bool enable) override;
    // `pieceData` is the dmgDAMAGE the instance's pieces take (or null):
    // the entity's gravity property, when it has one, gets a compact damage
    // record made from it (propGRAVITY::OnDamage). Nothing without
    // instance, entity, property or damage.
    void OnDestructiblePiece(objINSTANCE* instance, const void* pieceData) override;
    // The gravity acting on a collision instance (an objINSTANCE): the
    // default body's gravity of its entity's gravity property; (0, the
    // world's vertical gravity, 0) without instance, property or body, or
    // while that body's gravity was never set.
    m3dV GetGravity(const void* object) override;
    // Creates "sfx_lava_splash" at the position on the current scene, with
    // the initialisation data 64 and the next free handle (-1); nothing
    // without a scene.
    void SpawnSplash(const m3dV& position) override;
};

// The notification map, one for the process: actors subscribe under a
// notification number.
acBUCKET_MAP& droGetPhysNotificationMap();
