// The item spawner "dro_spawner" (an entity class under "entity"): level
// scripts hand it the items they spawn and hear when each leaves the area
// around the spawner and when it settles or moves again.
//
// AttachEntity(item) watches one item at a time (a new one replaces the
// reference without events for the old). Each frame, with A the anchor's
// position ("anchorObj": a node of the spawner's own object; empty or
// not found: the object itself) and d² the item's squared distance to A:
// d² > innerRadius² raises "OnLeaveInner" once, d² > outerRadius² raises
// "OnLeaveOuter" once and moves the item to the released list (both in one
// frame when the item jumped past both). The radii are used squared, so
// the default outer radius -1 acts as 1. An attached item that dies before
// leaving the outer radius raises "OnLeaveOuter" once with a null object
// and is not released.
//
// Released items, oldest first: one that comes to rest raises
// "OnStartRest", one that moves again "OnStopRest". At rest: no instance,
// no physics bodies, bodies asleep, or (awake) a gravity property with no
// pending master and every body's linear and angular speed below 1e-6. A
// dead item leaves the list without an event. With "itemsLimit" above 0,
// an AttachEntity that finds that many released items raises
// "OnItemsLimit" with the oldest (null when it died) and forgets it.
//
// Every event goes to the spawner's script object with the item's script
// object as its one argument. An attached item carries the named flag
// "dro_spawner_item".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

inline constexpr const char droSPAWNER_CLASS[] = "dro_spawner";
// The named entity flag an attached item carries.
inline constexpr const char droSPAWNER_ITEM_FLAG[] = "dro_spawner_item";
// Below this speed (linear and angular) an awake body counts as still.
inline constexpr float droSPAWNER_REST_SPEED = 1e-6f;

// The script member index of each binding (-1: not registered; raising it
// does nothing).
struct droSPAWNER_BINDINGS {
    int32_t attachEntity = -1;
    int32_t onLeaveInner = -1;
    int32_t onLeaveOuter = -1;
    int32_t onStartRest = -1;
    int32_t onStopRest = -1;
    int32_t onItemsLimit = -1;
};

class droSPAWNER_DESC : public entity {
public:
    // The entity's script methods, then (once per description)
    // "AttachEntity(ent : object)" and the five events; false when one
    // fails to register.
    bool RegisterScriptMethods() override;

    dsSTRING anchorObj;
    float innerRadius = 1.0f;
    float outerRadius = -1.0f;
    int32_t itemsLimit = -1;
    droSPAWNER_BINDINGS bindings;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_nativesBound = 0;
};

class droSPAWNER : public entENTITY {
public:
    struct RELEASED {
        dsWEAK_REF<entENTITY> item;
        bool resting = false;
    };

    // The entity's Init, then the anchor and the squared radii.
    bool Init(intptr_t data) override;
    // The entity's frame, then the radii and rest rules (see the top).
    void Update() override;

    // See the top; null does nothing.
    void AttachEntity(entENTITY* item);
    // The rest test of a released item (see the top).
    static bool IsItemAtRest(entENTITY* item);

    entENTITY* GetAttached() const { return m_attached.Get(); }
    bool IsInsideInner() const { return m_insideInner; }
    bool IsInsideOuter() const { return m_insideOuter; }
    const dsVECTOR<RELEASED>& GetReleased() const { return m_released; }
    float GetInnerSq() const { return m_innerSq; }
    float GetOuterSq() const { return m_outerSq; }

    static dsCLASS_MASK s_classMask;

private:
    const droSPAWNER_DESC* Keys() const;
    void ResolveAnchor();
    // Raises the event of that binding with the item (null allowed).
    void Raise(int32_t index, entENTITY* item);

    gsOBJ_PATH m_anchor;
    float m_innerSq = 1.0f;
    float m_outerSq = 1.0f;
    dsWEAK_REF<entENTITY> m_attached;
    bool m_insideInner = false;
    bool m_insideOuter = false;
    dsVECTOR<RELEASED> m_released;
};

// Registers "dro_spawner" under "entity" (once); true, nothing done,
// without the actor registry.
bool droRegisterSpawner();
