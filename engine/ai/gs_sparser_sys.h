// The sparse object system "sparser_sys" (an actor class under "iactor"):
// keeps the short-lived spawned objects of listed classes (gibs, debris,
// dropped items) within a count, and keeps them from piling up near one
// point. There is at most one; the script function "CreateSparserSys ()"
// makes it (named "sparserSys", priority 70). Gameplay code asks
// MayAddNear before it spawns and hands each spawned object to AddObject;
// scripts call "AddObject(obj : object, piority : int = 0)" on it.
//
// The rules come from the parameter record "sparser_sys.ps", its section
// "classes": one section per class (the key is the class name, or an object
// template's name) with "objMaxNum" (-1: no limit), "objMaxNear" (-1: no
// near limit), "radObjMaxNear" (-1), "radVisibility" (-1) and "isCamera"
// (true). Of two keys of one name the later applies. The rules are built
// at each level start and dropped at its end; outside a level nothing is
// limited.
//
// An entity's rule: the one keyed by its instance's template name, else the
// one of its class or of its nearest listed ancestor class. A negative
// radius other than -1 reads as no radius (a line names the class).
//
// Making room for a new object removes the first one no camera sees (each
// camera's score -1: beyond "radVisibility", or outside its view with
// "isCamera"), else, with the rule full, the one of the highest average
// score over the cameras: its age x 0.2 + its priority x 10, plus (with a
// radius) its distance less the radius. Without a camera the first goes.
// An entity of a class with a "prop_syncable_entity" leaves through the
// client that hosts it, or, when the class is network-managed, through
// the world synchronisation (mpENTITY_MAP::DestroyEntity, by the host).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;

struct gsSPARSER_RULE_PARAMS {
    int32_t objMaxNum = -1;
    float radVisibility = -1.0f;
    int32_t objMaxNear = -1;
    float radObjMaxNear = -1.0f;
    bool isCamera = true;
    dsSTRID className;
};

class gsSPARSER_DESC : public iactor {
public:
    // The actor's keys, then the rules of the record "sparser_sys" (its
    // "classes"), each new one in front of the list.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The actor's methods, then (once) "AddObject(obj : object, piority :
    // int = 0)".
    bool RegisterScriptMethods() override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;

    // Reads the rules of a "sparser_sys" record (its "classes").
    void ReadRules(const psSECTION& record);

    dsVECTOR<gsSPARSER_RULE_PARAMS> rules;

private:
    uint8_t m_methodsBound = 0;
};

// One tracked object.
struct gsSPARSER_ITEM {
    dsWEAK_REF<entENTITY> entity;
    float timeAdded = 0.0f;
    int32_t priority = 0;
    // Set once the system has removed the entity.
    bool removed = false;
};

struct gsSPARSER_RULE {
    // How the rule's entities leave: here at once; by the client that hosts
    // each (nothing elsewhere); through the world synchronisation, asked by
    // the hosting machine, on every machine.
    enum : int32_t { REMOVE_LOCAL = 0, REMOVE_BY_HOST = 1, REMOVE_WORLD_SYNC = 2 };

    dsSTRID key;
    gsSPARSER_RULE_PARAMS params;
    dsVECTOR<gsSPARSER_ITEM> objects;
    int32_t removalMode = REMOVE_LOCAL;
};

class gsSPARSER_SYS : public iaIACTOR {
public:
    ~gsSPARSER_SYS() override;

    // The single system; null without one.
    static gsSPARSER_SYS* GetInstance() { return s_instance; }
    // Removes the system there is, then makes and starts a new one; the
    // new one, or null when the class cannot make it.
    static gsSPARSER_SYS* Create();

    // Tracks the entity under its rule (nothing without one): forgets
    // entries whose entity is gone, makes room when the count would pass
    // "objMaxNum", sets the entity's flag 0x200 and appends it.
    void AddObject(entENTITY* entity, int32_t priority);
    // Whether one more object of the class may appear at the point: true
    // without a rule or a near limit, else whether at most "objMaxNear"
    // tracked objects lie strictly within "radObjMaxNear" of it.
    bool MayAddNear(dsSTRID className, const m3dV& point);

    // The rules from the description (level start), and none (level end).
    bool LevelStart() override;
    void LevelEnd() override;

    const dsVECTOR<gsSPARSER_RULE>& GetRules() const { return m_rules; }
    // The entity's rule; null without one.
    gsSPARSER_RULE* FindRule(const entENTITY* entity);
    gsSPARSER_RULE* FindClassRule(dsSTRID className);

private:
    // A rule and how deep its class lies below the other listed classes.
    struct CLASS_ENTRY {
        int32_t rule = 0;
        int32_t depth = 0;
    };

    // Removes the first entry no camera sees (every entry with no camera),
    // else, when the rule is full, the one of the highest average score.
    void MakeRoom(gsSPARSER_RULE& rule);
    // Removes the entry's entity by the rule's removal mode.
    void Remove(gsSPARSER_RULE& rule, gsSPARSER_ITEM& item);
    // The class index: the rules by their depth below the other listed
    // classes, deepest last.
    void BuildClassIndex();
    gsSPARSER_RULE* FindKey(dsSTRID key);
    gsSPARSER_RULE* FindNearestAncestor(const char* className);

    dsVECTOR<gsSPARSER_RULE> m_rules;
    dsVECTOR<CLASS_ENTRY> m_classIndex;
    static gsSPARSER_SYS* s_instance;
};
