// The look trigger: tells an entity's script when a player looks at the
// entity and when he looks away, through the script event "OnEye(on : bool,
// actor: object)" raised on the entity's script object with the new state and
// the player's entity. Two forms behave the same: the entity class
// "ws_look_trigger" (under "entity"), whose own object is looked at, and the
// property "prop_look_trigger" (under "prop_ent"), which gives any entity
// that carries it the ability.
//
// Keys (the entity form's section "LOOK_TRIGGER", the property's own
// section): "timeToTriggerMin" (0.2) and "timeToTrigger" (0.3), the range of
// the random time between two tests, seconds; "radius" (-1): above 0 the
// object counts as a sphere of that radius around its position (its box's
// centre with "useCenter", false), else it is its own box's sphere and its
// geometry; "maxDist" (1000), the farthest a player sees along his view.
//
// The first update tests, then every random interval: each player of the
// player list gets an entry with his camera (the first player camera of his
// property tree, none: never tested) when first met, an entry goes with its
// player. A player sees the object when it lies within 60 degrees of his
// camera's forward line, the line from the eye (the point of that line
// nearest to the player) meets the sphere within maxDist, and, without a
// positive radius, the line meets the object's geometry and nothing stands
// between that point and the eye. Each change of a player's answer raises
// "OnEye"; a new player's first is always "true". A locked entity tests
// nothing and keeps its states.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class iaIACTOR;
class objINSTANCE;
class psSECTION;

struct wsLOOK_TRIGGER_PARAMS {
    float timeToTriggerMin = 0.2f;
    float timeToTrigger = 0.3f;
    float radius = -1.0f;
    float maxDist = 1000.0f;
    bool useCenter = false;

    // Reads the keys of the section; missing ones keep their values.
    void Read(const psSECTION& section);
};

// The part both forms embed.
class wsLOOK_TRIGGER {
public:
    // Half the angle of the cone a player sees in, degrees.
    static constexpr float VIEW_HALF_ANGLE = 60.0f;

    wsLOOK_TRIGGER() = default;
    wsLOOK_TRIGGER(const wsLOOK_TRIGGER&) = delete;
    wsLOOK_TRIGGER& operator=(const wsLOOK_TRIGGER&) = delete;
    virtual ~wsLOOK_TRIGGER() = default;

    // One frame of dt seconds for the object's instance (see the top).
    void Update(float dt, objINSTANCE* instance, const wsLOOK_TRIGGER_PARAMS& params);
    // Whether the player's eye at `eye` looking along the unit `forward`
    // sees the instance; the player's own instance is not in the way.
    static bool EyeTest(objINSTANCE* playerInstance, const m3dV& eye, const m3dV& forward, objINSTANCE* instance,
                        const wsLOOK_TRIGGER_PARAMS& params);

    float GetTimer() const { return m_timer; }
    int32_t GetEntryCount() const { return int32_t(m_entries.size()); }

protected:
    // A player's answer changed: the form raises "OnEye".
    virtual void OnEye(bool seen, iaIACTOR* player) = 0;

private:
    struct ENTRY {
        dsWEAK_REF<propBASE> camera;
        dsWEAK_REF<iaIACTOR> player;
        bool seen = false;
    };
    void RefreshEntries();

    std::vector<ENTRY> m_entries;
    float m_timer = 0.0f;
};

// Registers "ws_look_trigger" under "entity" and "prop_look_trigger" under
// "prop_ent" (once), each form only once its registry and parent exist;
// false when a form could not be made.
bool wsRegisterLookTrigger();

// Raises "OnEye" on the actor's script object.
void wsRaiseOnEye(const iaIACTOR* actor, bool seen, iaIACTOR* player);

// --- the entity form -----------------------------------------------------------------

class wsLOOK_TRIGGER_DESC : public entity {
public:
    wsLOOK_TRIGGER_PARAMS params;

protected:
    // The entity keys, then the section "LOOK_TRIGGER"; the first description
    // parsed binds "OnEye" on its script class.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
    int m_onEye = -1;
};

class wsLOOK_TRIGGER_ENT : public entENTITY, public wsLOOK_TRIGGER {
public:
    // The entity's update, then the trigger's unless the entity is locked.
    void Update() override;

protected:
    void OnEye(bool seen, iaIACTOR* player) override;
};

// --- the property form ---------------------------------------------------------------

class propLOOK_TRIGGER_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    wsLOOK_TRIGGER_PARAMS params;
    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;
};

class propLOOK_TRIGGER : public propENT, public wsLOOK_TRIGGER {
public:
    // The trigger for the owner's instance unless the owner is locked.
    void Update() override;

protected:
    void OnEye(bool seen, iaIACTOR* player) override;
};
