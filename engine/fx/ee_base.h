// End effects: what an impact leaves at the spot it hit, one or more effect
// entities, a scorch mark (sfx_scorch_config.h) and, on request, a fright
// event. Their classes are descriptions of the registry "end_effects"
// (engine/app/ws_end_effects.h), registered by sfxRegisterEndEffectBases:
//
//   parent    class            object
//   "null"    "ee_base"        eeBASE
//   "ee_base" "none"           eeBASE under a second name
//   "ee_base" "ee_blood_base"  eeBLOOD_BASE: no blood on a local player's friends
//   "ee_base" "ee_shared"      eeSHARED: moves its shared entities to the hit
//
// The data derives its own classes from these. An object is read from a
// section named after the surface kind it answers for (its type id):
//
//   wood = {
//       type = "ee_bullet_wood"            // read by the set (ee_set.h)
//       isTestAppear = true; freqAppear = 0.8; distNoAppear = 60
//       radNoAround = 0.5; filterTime = 2; maxNumberAround = 3
//       entities = { chips = { nameClass = "fx_chips"; randRotY = { value = 0; disp = 180 } } }
//       frigt_player = { frightRadius = 4 }
//       scorch_marks = { all = { material = ["mtlDEFAULT"]; scorchmark = "bullet_hole" } }
//   }
//
// Every key keeps the current value (the class's) when missing. A string
// "nameClass" makes the one entity (with its attach keys read beside it;
// "entities" and "frigt_player" are then not read); else a section
// "entities" replaces the list by its sub-sections and "frigt_player" sets
// the fright; an "entities" of another type ends the parse, the list as it
// was. "scorch_marks" gives a table of the object's own; without it the
// class's table is shared (a new object without one gets an empty table).
//
// Making the effect (Create, ee_create.cpp): the appearance test (the
// object's frequency, the game cameras' distances and view, the crowding
// of its recent effects), then one entity per entry (each with its own
// frequency), placed at the hit along its normal, scaled, tinted by the
// light there (eeTintFromHit), attached to what was hit and turned; an
// entry with "isEndEffectClass" is made in end-effect mode
// (eeGetCreationRecord); then the scorch mark (none for a hit of kind
// cdtKIND_BOX_FACE) and, with the fright set, "gsEndEffectCreated".
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/sfx_scorch_config.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class BRAND;
class objINSTANCE;
struct cdtRESULT;
struct entINST_PARAMS;

// Flags of an end effect.
enum : uint32_t {
    eeFLAG_ALIGN_NORMAL = 1,
    eeFLAG_ALIGN_USER = 2,
    eeFLAG_ON_THE_GROUND = 4,
    eeFLAG_TEST_APPEAR = 8,
};

// Records of an object's history are dropped after this many seconds.
inline constexpr float eeHISTORY_SECONDS = 13.0f;

// One entity an end effect makes.
struct eeENTITY_DESC {
    dsSTRING nameClass;
    int isAttachToInst = 1;
    int isAttachToInstObj = 0;
    // Attach only when what was hit is an AI's or a local player's.
    int isAttachToChar = 0;
    int isEndEffectClass = 1;
    // Degrees about the entity's own y axis: value +- disp.
    float randRotYValue = 0.0f;
    float randRotYDisp = 0.0f;
    float freqAppear = 1.0f;
};

// Where and when an object made an effect (seconds of the level timer).
struct eeAPPEAR_RECORD {
    m3dV position{0.0f, 0.0f, 0.0f};
    float time = 0.0f;
};

class eeBASE : public dscDESC {
public:
    eeBASE() = default;
    eeBASE(const eeBASE&) = default;
    eeBASE& operator=(const eeBASE&) = default;
    ~eeBASE() override;

    // The parse (the top).
    void DeclareFields(const psSECTION& section, const char* context) override;

    // Whether the effect may appear at the hit now (Create's first test).
    virtual bool TestAppear(const cdtRESULT& hit, entENTITY* attacker);
    // Makes the effect: the entity made for the last entry (null when that
    // entry made none, or the effect did not appear). `source` is the
    // asking dispatcher's description, handed to the scorch request;
    // `userDir` an optional direction; `scale` the effect scale (0 or less:
    // none). `appeared`, when not null, is told whether the effect passed
    // its appearance test.
    virtual entENTITY* Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir,
                              float scale, bool* appeared);
    // With "isTestAppear": the two distances, true; else false, nothing
    // written.
    virtual bool GetTestDistances(float& distNoAppear, float& distAppearAlways) const;
    // One entry's entity (its frequency drawn first); null when none.
    virtual entENTITY* SpawnEntity(const eeENTITY_DESC& entry, const cdtRESULT& hit, entINST_PARAMS& params,
                                   entENTITY* attacker);
    // Whether the entry may make its entity at the hit: true here.
    virtual bool CanSpawn(const eeENTITY_DESC& entry, const cdtRESULT& hit);

    const std::deque<eeAPPEAR_RECORD>& GetHistory() const { return m_history; }

    std::vector<eeENTITY_DESC> entities;
    dsSTRID typeId;
    dsREF_PTR<sfxSCORCH_CONFIG> scorchMarks;
    uint32_t flags = eeFLAG_ALIGN_NORMAL;
    float distNoAppear = 0.0f;
    float distAppearAlways = 0.0f;
    float radAppear = 0.0f;
    float freqAppear = 1.0f;
    float radNoAround = 0.0f;
    float filterTime = 0.0f;
    int maxNumberAround = 0;
    uint8_t fright = 0;
    float frightRadius = 0.0f;

protected:
    // Drops what is older than eeHISTORY_SECONDS, and what lies after `now`
    // (the level timer went back).
    void TrimHistory(float now);

    std::deque<eeAPPEAR_RECORD> m_history;
};

// Blood: never on the friends of the local player who caused it. The
// character behind an attacker is the one that launched it, when the
// attacker is a kind that keeps who launched it (eeSetLauncherLookup), else
// the owner of the attacker's first weapon property.
class eeBLOOD_BASE : public eeBASE {
public:
    bool TestAppear(const cdtRESULT& hit, entENTITY* attacker) override;
};

// Who launched an attacker of a kind that keeps it (a projectile's
// shooter); null for other attackers. The projectiles install it.
using eeLAUNCHER_LOOKUP = entENTITY* (*)(entENTITY* attacker);
// Installs the lookup (null: none).
void eeSetLauncherLookup(eeLAUNCHER_LOOKUP lookup);

// An entity of an "ee_shared" object that is moved to each new hit nearby
// instead of being made again.
struct eeSHARED_ENTITY {
    dsSTRING nameClass;
    float radius = 0.0f;
    std::vector<dsWEAK_REF<entENTITY>> made;
};

class eeSHARED : public eeBASE {
public:
    // eeBASE's keys, then "entities_shared": each sub-section appends an
    // entry ("nameClass", "radius").
    void DeclareFields(const psSECTION& section, const char* context) override;
    // eeBASE::Create; then, whatever it made, each shared entry's nearest
    // living entity within its radius of the hit is moved there and told
    // "START", or, without one, a new entity of its class is made there.
    entENTITY* Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir, float scale,
                      bool* appeared) override;

    std::vector<eeSHARED_ENTITY> shared;
};

// How far from a hit without a lightmap the tint looks for a surface that
// has one.
inline constexpr float eeTINT_SEARCH_RADIUS = 0.5f;

// Gives a new end-effect entity the lighting at the hit: the lightmap there
// (or on the surface nearest to the hit within eeTINT_SEARCH_RADIUS,
// fx_light_sample.h), plus the ambient light of the hit normal's direction,
// mixed indoor to outdoor by the lightmap's sky share; the entity's colour
// becomes that times 255 (its own stays when neither a lightmap nor an
// ambient light gives any). Then the physical-hit receiver, when installed,
// is given the entity and the hit.
void eeTintFromHit(entENTITY& entity, const cdtRESULT& hit);

// What a new end-effect entity's physics takes from the hit that made it;
// the physics properties install it (null: none). The one it replaces.
using eePHYSICAL_HIT_RECEIVER = void (*)(entENTITY& entity, const cdtRESULT& hit);
eePHYSICAL_HIT_RECEIVER eeSetPhysicalHitReceiver(eePHYSICAL_HIT_RECEIVER receiver);

// The record of an end-effect entity's creation: kind 64, size 12, the
// instance parameters and the hit entity's instance (null for the level).
struct eeCREATION_RECORD {
    uint8_t kind = 64;
    uint32_t size = 12;
    entINST_PARAMS* params = nullptr;
    objINSTANCE* hitInstance = nullptr;
};
// While an entry with "isEndEffectClass" creates its entity: the record of
// that creation; null outside (and while an entry without the flag creates
// one). Nested creations see their own; the outer one's comes back after.
const eeCREATION_RECORD* eeGetCreationRecord();
bool eeIsCreatingEndEffect();

// One end-effect class: its name, its parent's and its description's
// factory and copy.
struct eeCLASS_ENTRY {
    const char* parent;
    const char* name;
    BRAND_CREATE_FUNC create;
    BRAND_COPY_FUNC copy;
};

// Registers, in order, each class the registry does not have yet under its
// parent; an end effect is only its description, so the entries make no
// world-marker objects. True when every class is there afterwards.
bool eeRegisterClassTable(BRAND& registry, const eeCLASS_ENTRY* classes, size_t count);

// Registers the four classes in the registry (null: the registry named
// "end_effects" of the brand list) through eeRegisterClassTable. True when
// all four are registered.
bool eeRegisterClasses(BRAND* registry);
