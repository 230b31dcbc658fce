// The damage record and the receiving side of a health property.
//
// dmgDAMAGE is one hit as it reaches a receiver: its dispatch parameters
// (`params`, dsp_params.h: what was hit, who sent and who shot it, from
// where and in which direction, the gun type, the direct-hit mark), its
// type (the registry's default type "default" when none is given, null
// only while no "default" is registered), amount, stun and impulse (50:
// how hard it pushes physics bodies). A plain value: copies share the weak
// references of `params`.
//
// dmgRECEIVER is what a health property answers to: its state word (0x2 and
// 0x4: dying or dead, not to be hurt further), its damage operation, and
// what the damage dispatchers ask of it: its hit zones, whether a hit on an
// object counts, its sensitivity scaling, its "OnTryHitDamage" and its
// detector object. The health property of the attack subsystem implements
// it; code that finds a health property (propFindFireable) reaches it
// through this interface, and the actors below reach it through the health
// link installed by dmgInstallHealthLink (ia_health_link.h).
//
// dmgCANDIDATE is one zone of a receiver: a flag byte, the 3D object that
// stands for the zone and the receiver's entity (weak).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/damage/dmg_type.h"
#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class m3dOBJECT;

struct dmgDAMAGE {
    // The type (the registry's default type when null) and the amount.
    explicit dmgDAMAGE(const dmgTYPE* damageType = nullptr, float damageAmount = 0.0f);
    // The same with a copy of the parameters.
    dmgDAMAGE(const dmgTYPE* damageType, float damageAmount, const dspPARAMS& damageParams);

    // A type is set, the impulse and the type's impUpAngle and
    // angImpulseCoef are finite, and so are params' direction and origin.
    bool IsValid() const;
    // The node of the hit bone: with a usable hit record whose sub-part
    // index names an entry of its instance's collision part table and an
    // instance with a skeleton, the node that entry is bound to; else null.
    const m3dOBJECT* GetHitBoneNode() const;
    // The name of GetHitBoneNode; "" without one.
    dsSTRING GetBone() const;
    // The text of params' typeGun (empty for the null id).
    dsSTRING GetGunType() const;
    // The hit point and the hit object (null unless the hit record is live)
    // of params.
    const m3dV& GetHitPoint() const { return *params.GetPoint(); }
    m3dOBJECT* GetHitObject() const { return params.GetObject(); }
    // The type is the named one or derives from it (letter case counts);
    // false without a type.
    bool IsDerivedFrom(const char* name) const;

    uint8_t headerFlags = 64;
    int16_t headerIndex = -1;
    dspPARAMS params;
    const dmgTYPE* type;
    float amount;
    float stun = 0.0f;
    float impulse = 50.0f;
    uint32_t extra = 0;
    uint8_t isImmediate = 0;
};

// The health states that keep a receiver from further damage.
enum : uint32_t { dmgHEALTH_DYING = 0x2, dmgHEALTH_DEAD = 0x4 };

// The most zones one receiver lists for one area search.
inline constexpr int32_t dmgMAX_ZONES = 100;

struct dmgCANDIDATE {
    uint8_t zoneFlag = 0;
    m3dOBJECT* zone = nullptr;
    dsWEAK_REF<entENTITY> entity;
    // Set by an area search: the zone's point its line test found within
    // `pointReach`, which the hit record takes again when its own reach is
    // no shorter (the same test would find the same point).
    bool hasPoint = false;
    float pointReach = 0.0f;
    m3dV point{0.0f, 0.0f, 0.0f};
};

class dmgRECEIVER {
public:
    virtual ~dmgRECEIVER() = default;
    // The health state word (dmgHEALTH_DYING, dmgHEALTH_DEAD and others).
    virtual uint32_t GetHealthState() const = 0;
    // Takes one hit.
    virtual void TakeDamage(const dmgDAMAGE& damage) = 0;
    // Writes at most `capacity` zones to `out` and answers how many zones
    // the receiver has (more than capacity: the rest were left out). None
    // here: only direct hits reach such a receiver.
    virtual int32_t CollectHitTargets(dmgCANDIDATE* out, int32_t capacity);
    // Whether a hit of the type on the record's object counts [while not
    // dying or dead].
    virtual bool AcceptsHitObject(const dmgTYPE* type, bool directHit, const entHIT_INFO& hit) const;
    // The script event before a hit is delivered [nothing].
    virtual void OnTryHitDamage(const dmgDAMAGE& damage);
    // The amount and impulse as the receiver's sensitivity counts them for
    // the hit [unchanged].
    virtual float ScaleDamage(const dmgDAMAGE& damage, float value, uint32_t extra = 0) const;
    virtual float ScaleImpulse(const dmgDAMAGE& damage, float value, uint32_t extra = 0) const;
    // The object whose position area damage tests for cover; null for none.
    virtual m3dOBJECT* GetDetector() const { return nullptr; }
    // Whether the receiver adds up the damage it takes (the player's
    // health does) [no]; only then HasAccumulatedDamage is asked: whether
    // that sum has reached the threshold [no].
    virtual bool KeepsAccumulatedDamage() const { return false; }
    virtual bool HasAccumulatedDamage(float threshold) const
    {
        (void)threshold;
        return false;
    }
};

// The receiver of the entity: its health property, else the entity itself
// when it takes damage; null when neither.
dmgRECEIVER* dmgFindReceiver(entENTITY* entity);
// Whether the entity has a health property (of the health kind, without
// converting it) or is a receiver itself: the cheap test of searches,
// whose hits still ask dmgFindReceiver.
bool dmgHasReceiver(entENTITY* entity);
// Installs the actors' link to health (once is enough; dmgRegister does it).
void dmgInstallHealthLink();
