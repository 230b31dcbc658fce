// The "end_effects" class registry's descriptions and objects: world
// markers whose script class is written per class in data and which show
// a navigation indicator on their scene instance while they run.
//
// Descriptions (wsEND_EFFECTS_DESC) are entity descriptions that, the
// first time one is parsed, bind on their script class the functions
// "SetWP_(nameObj : string)" and "GetWP() : string" and the events
// "OnEnter", "OnLeave" and "OnForceStopCamera" (each with one string
// parameter "nameUser", default ""), and keep their member indices. The
// bound flag and the indices are copied to the descriptions made from the
// first one, so later parses bind nothing and every class of the family
// calls the members by the same indices. The two functions are the
// declarations a class's script overrides: the natives behind them keep
// nothing (SetWP_) and answer the empty string (GetWP).
//
// Objects (wsEND_EFFECT) are entities. Start gives the object a script
// class of its own, derived from its description's class, compiles the
// description's script text into it, makes the script object named after
// the entity (its native owner is the entity) and, when the scene has an
// instance of that name, adds a navigation marker ("NavObjIndicator") for
// it to the user-interface observer (player/plr_ui_observer.h). Stop undoes all of
// it. The level-ended message stops the object and empties its pairs.
//
// The registry (wsEND_EFFECTS_BRAND, "end_effects", replace flag set) makes
// entries whose functions create these descriptions and objects, so every
// class added to it in code by AddClass, and every class the data derives
// from one, belongs to the family. The same registry holds the end effects
// of impacts (engine/fx/ee_base.h): their four classes, "ee_base" and its
// children, are registered with their own description functions and no
// object function (CreateObject answers null for them), and a class the
// data derives takes its parent's functions, so an end effect is whatever
// descends from "ee_base" and a world marker everything else.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/world/ws_waypoint_script.h"

class wsEND_EFFECTS_DESC : public entity {
public:
    wsEND_EFFECTS_DESC() = default;
    wsEND_EFFECTS_DESC(const wsEND_EFFECTS_DESC&) = default;
    wsEND_EFFECTS_DESC& operator=(const wsEND_EFFECTS_DESC&) = default;
    ~wsEND_EFFECTS_DESC() override;

    bool IsBound() const { return m_bound != 0; }
    // Member indices of the bound functions and events; -1 until bound.
    int GetSetWpIndex() const { return m_members.setWp; }
    int GetGetWpIndex() const { return m_members.getWp; }
    int GetOnEnterIndex() const { return m_members.onEnter; }
    int GetOnLeaveIndex() const { return m_members.onLeave; }
    int GetOnForceStopCameraIndex() const { return m_members.onForceStopCamera; }

protected:
    // The entity keys; then, when they parsed and nothing is bound yet: sets
    // the bound flag, builds the script class when it needs one (not
    // forced) and binds the five members in order. False at the first
    // binding that fails (the members bound before it stay).
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
    wsWAYPOINT_MEMBERS m_members;
};

// One (text, text) pair of an end-effects object.
struct wsEND_EFFECT_PAIR {
    dsSTRING first;
    dsSTRING second;
};

class wsEND_EFFECT : public entENTITY {
public:
    wsEND_EFFECT() = default;
    // Stops the object when it still runs, so that no script object is left
    // with this object as its native owner.
    ~wsEND_EFFECT() override;

    // A running object is stopped first. False (nothing made) without a
    // description of this family; otherwise the script class and object
    // are made as the header describes (a script text that does not compile
    // leaves the members compiled before the error) and the result is true.
    bool Start();
    // When a script object exists: the navigation indicator of its scene
    // instance is removed, the script object is removed and released. Then
    // the script class reference is dropped.
    void Stop();
    // Message 1013 (level ended): Stop and empty the pairs. Every message,
    // that one included, then goes on to the entity's handling.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // Relays to the script object, each doing nothing without one: the
    // events with the user's name as their one parameter, "SetWP_" with the
    // name, "GetWP" answering the script's text (empty when it fails).
    void OnEnter(const char* nameUser);
    void OnLeave(const char* nameUser);
    void OnForceStopCamera(const char* nameUser);
    void SetWP(const char* nameObj);
    dsSTRING GetWP();

    void AddPair(const dsSTRING& first, const dsSTRING& second);
    const dsVECTOR<wsEND_EFFECT_PAIR>& GetPairs() const { return m_pairs; }
    const sslCLASS_REF& GetScriptClass() const { return m_class; }
    const sslOBJ_REF& GetScriptObject() const { return m_object; }

private:
    wsEND_EFFECTS_DESC* GetEndEffectsDesc() const;
    void RaiseEvent(int index, const char* nameUser);

    dsVECTOR<wsEND_EFFECT_PAIR> m_pairs;
    sslCLASS_REF m_class;
    sslOBJ_REF m_object;
};

// The "end_effects" registry: replace flag set; its entries make
// wsEND_EFFECTS_DESC descriptions and wsEND_EFFECT objects.
class wsEND_EFFECTS_BRAND : public BRAND {
public:
    wsEND_EFFECTS_BRAND();

    // A BRAND_KIND_ENTRY with the family's description and object functions.
    BRAND_ENTRY* CreateEntry() override;

    // Registers a class in code: a new entry under the name and parent name
    // ("null" for none), with the class's description file when there is
    // one. Returns what AddDesc returns.
    BRAND_ENTRY* AddClass(const char* name, const char* parentName);
    // A new, not yet started object of the named class, named `name`, whose
    // description is the class's (parsed first). Null when the class is not
    // registered. The caller owns the object (or hands it to the actor
    // manager).
    wsEND_EFFECT* CreateObject(const char* className, const char* name);
};
