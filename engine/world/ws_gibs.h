// The property "gibs" (under "prop_ent"): breaks its entity's body apart.
// Exploding spawns every piece of the gibbing list at once, each where the
// model object it replaces is, and throws it away from the body; tearing
// off removes one part chosen by a collision capsule's name. "ResetBody"
// undoes both. Between resets each gib class is spawned at most once.
//
// Keys of a gib record (a missing key keeps the value held): "className"
// (none: the record is off), "object" (the owner's model object it
// replaces), "tearedObj", "prob" (100, percent), "angleMin" (0),
// "angleMax" (90), "angularSpeedMin" (10), "angularSpeedMax" (90, degrees
// per second), "velocityMin" (1), "velocityMax" (5), "velocityYMin" (1),
// "velocityYMax" (5), "coefParentImpulse" (0.25, for derived classes).
// "gibbing": an array of records (resized to its length, inherited records
// keep their values) or a section whose section keys are appended; a
// "tearing_off" entry: "gib" (a record), "ee", "plug", "plugScale" (1),
// "offsetX" (0), "parent" (an earlier entry copied first).
//
// A gib is made as "gib_N_OWNER" (N counts from 1 over the program) when
// its chance passes, its object is known and the sparser system lets one
// more of its class exist there; it is thrown along the direction from the
// owner's centre tilted within the record's cone, with an upward part, and
// spun: speed at most 15, spin at most 2 pi per second.
//
// Script functions: "ExplodeBodySimple() : bool", "ExplodeBodyByDmg(dmg :
// dmgDAMAGE)", "ExplodeBody(dmg : dmgSIMPLE_DAMAGE)", "TearOffDmg(dmg :
// dmgSIMPLE_DAMAGE) : bool", "TearOff(capsuleID : string = \"\", eeSfx :
// string = \"\") : bool", "ResetBody()", "IsHostedHere() : bool" and
// "MPCoreTearOff_(capsuleID : string, eeSfx : string, dmg :
// dmgSIMPLE_DAMAGE) : bool", the tear-off the host repeats on the others
// (a call without the damage tears with an empty one).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class m3dOBJECT;
class objINSTANCE;
class physBODY;

struct wsGIB_RECORD {
    dsSTRID className;
    dsSTRING object;
    dsSTRING tearedObj;
    int32_t prob = 100;
    float angleMin = 0.0f;
    float angleMax = 90.0f;
    float angularSpeedMin = 10.0f;
    float angularSpeedMax = 90.0f;
    float velocityMin = 1.0f;
    float velocityMax = 5.0f;
    float velocityYMin = 1.0f;
    float velocityYMax = 5.0f;
    float coefParentImpulse = 0.25f;

    void Read(const psSECTION& section);
};

struct wsTEAR_OFF_RECORD {
    wsGIB_RECORD gib;
    dsSTRING ee;
    dsSTRING plug;
    float plugScale = 1.0f;
    float offsetX = 0.0f;
};

struct wsTEAR_OFF_ENTRY {
    dsSTRID name;
    wsTEAR_OFF_RECORD record;
};

class wsGIBS_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    // The mask of "gibs" (propKIND_GIBS: propFindGibs finds it).
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    // The entry of that name; null without one.
    const wsTEAR_OFF_ENTRY* FindTearOff(dsSTRID name) const;

    dsVECTOR<wsGIB_RECORD> gibbing;
    dsVECTOR<wsTEAR_OFF_ENTRY> tearingOff;

protected:
    sslNATIVE_LIST& Natives() const override;
};

class wsGIBS : public propENT {
public:
    // The most a gib is thrown and spun.
    static constexpr float MAX_SPEED = 15.0f;
    static constexpr float MAX_SPIN = 6.2831855f;

    ~wsGIBS() override;

    // The inverse model-space matrix (translation cleared) of every model
    // object a record names.
    bool Init() override;
    // The plugs and end effects it made go.
    void Term() override;

    // Makes the record's gib (see the top); null when its class is none,
    // its chance fails, its object is unknown or the sparser refuses.
    virtual entENTITY* SpawnGib(const wsGIB_RECORD& record, const dmgSIMPLE_DAMAGE& damage);
    // After an end-effect entity is made and attached; nothing here.
    virtual void OnEndEffectCreated(entENTITY* effect);
    // Sets both (clamped) velocities on the gib's body.
    virtual void ApplyGibVelocity(physBODY* body, const m3dV& linear, const m3dV& angular);

    // Spawns and throws each record of the gibbing list not spawned yet.
    void Explode(const dmgSIMPLE_DAMAGE& damage);
    // The relayed tear-off of the script: false while the owner's entity
    // flag 8 blocks it (TearOff only, not by damage), on a machine that
    // does not host a synchronised owner (nothing changes there), or when
    // nothing was torn off. A synchronised owner's host sends
    // "MPCoreTearOff_" to the other machines first (the owner's
    // synchronised script event, prop_syncable.h); a damage that has no
    // wire form is left out, and the others tear with an empty one.
    bool TearOff(const char* capsule, const char* effect, const dmgSIMPLE_DAMAGE& damage, bool byDamage);
    // The tear-off itself, without relaying ("MPCoreTearOff_"): the owner
    // instance's collision items named `capsule` (obj_cdt_items.h) are
    // taken in turn, each walked along its links to the first item with a
    // tearing-off entry; the first whose entry's "tearedObj" is empty or
    // names the item's model object is torn. Its entry's gib class joins
    // the spawned list (a class already there tears nothing), a plug
    // ("plug_N", scaled by "plugScale", moved "offsetX" along the object's
    // x axis; N the next number no instance's name has taken) and an end
    // effect ("ee_N": `effect` when not empty, else the entry's "ee";
    // along the bone from the object's parent) follow the
    // object, the gib is spawned and thrown, the object is shrunk to 0.02
    // and hidden, and a removable item's collision part is switched off.
    // False, nothing changed, when nothing was torn.
    bool CoreTearOff(const char* capsule, const char* effect, const dmgSIMPLE_DAMAGE& damage);
    // Plugs and end effects removed, every torn object back at its scale
    // with the state bits it had, the collision parts restored, the
    // spawned list emptied.
    void ResetBody();
    // Not synchronised, or hosted here.
    bool IsHostedHere() const;

    // The throw of a gib at `position` from a body centred at `centre`.
    static void ThrowVelocities(const wsGIB_RECORD& record, const m3dV& position, const m3dV& centre, m3dV& linear,
                                m3dV& angular);
    // Scales v down to at most MAX_SPEED and w to at most MAX_SPIN.
    static void ClampThrow(m3dV& linear, m3dV& angular);

    // The shrink of a torn object (its matrix rows times it) and its undo.
    static constexpr float TORN_SCALE = 0.02f;
    static constexpr float RESTORE_SCALE = 50.0f;
    // The hide bits a torn object gets (m3dOBJECT::SetFlagsOn).
    static constexpr uint32_t TORN_HIDE_FLAGS = 0x20 | 0x2000;
    // The state bits of flags64[0] a tear-off clears and sets.
    static constexpr uint32_t TORN_STATE_SHOWN = 0x1000;
    static constexpr uint32_t TORN_STATE_CHANGED = 0x800000;

    const dsVECTOR<dsSTRID>& GetSpawned() const { return m_spawned; }
    int32_t GetHiddenCount() const { return m_hidden.Count(); }
    int32_t GetPlugCount() const { return m_plugs.Count(); }
    int32_t GetEndEffectCount() const { return m_endEffects.Count(); }
    const wsGIBS_DESC* GibsDesc() const;

private:
    struct PREPARED {
        dsSTRING name;
        m3dMATR matrix;
    };
    const PREPARED* FindPrepared(const char* name) const;
    void Prepare(const wsGIB_RECORD& record);
    void Throw(const wsGIB_RECORD& record, entENTITY* gib);
    void RemoveMade();
    // The item of the instance's items a tear-off of `capsule` takes, with
    // its entry; -1 when none is accepted.
    int32_t FindTornItem(const objINSTANCE& instance, const char* capsule, const wsTEAR_OFF_ENTRY*& entry,
                         m3dOBJECT*& object) const;
    void MakePlug(entENTITY* owner, m3dOBJECT* object, const wsTEAR_OFF_RECORD& record);
    void MakeEndEffect(entENTITY* owner, m3dOBJECT* object, const char* className);
    void HideTorn(m3dOBJECT* object);

    // A torn object, found again by name in the owner's tree when reset.
    struct HIDDEN {
        dsSTRING object;
        uint8_t previous = 0;   // bit 0: it had TORN_STATE_SHOWN, bit 1: TORN_STATE_CHANGED
    };

    dsVECTOR<PREPARED> m_prepared;
    dsVECTOR<dsSTRID> m_spawned;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_plugs;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_endEffects;
    dsVECTOR<HIDDEN> m_hidden;
};

// Registers "gibs" under "prop_ent" (once); true, nothing done, without the
// property registry.
bool wsRegisterGibs();
