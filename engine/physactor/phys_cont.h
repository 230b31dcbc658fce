// "phys_cont": the physical container, the property that turns an entity
// with a physics body into a physics object of the game. It gives the body
// a physical category (engine/props prop_phys_category.h) and from it a
// rank (1 "superlightObj", 2 "lightObj", 3 "averageObj", 4 "heavyObj" and
// "aiBoss", 0 for any other type and without a category, phys_globals.h)
// and a collision group; it reports rest ("EE_REST") and hard impacts
// ("CDT_HAPPENED") through the owner's state bits, calls the script
// listeners of every contact, and while the body is thrown deduplicates
// its impacts and hands them to the attack dispatcher its category names
// ("nameDisp", engine/damage dsp_desc.h) with its end effect, raising
// "HIT_HAPPENED_RAGDOLL" on the thrower's own entity. After a contact it
// limits the body's velocities, and those of the bones of the entity's
// ragdoll when a bone reports it; a limit below 0 from data stops the
// velocity (a length is never negative) and never turns it round.
//
// The gravity property (game/gravity) derives from it. The class
// "phys_cont" is registered under "prop_base" (physRegisterPhysCont).
//
// The category is shared: the description holds a counted reference to
// the record (a class with "physCategoryOverride" keys holds its own copy),
// and a property may replace its category (SetCategory); every holder
// releases its reference when it lets go, and the record dies with the
// last one.
//
// Main thread only: the update and the contacts the physics hands over
// after its step (propBASE::OnContact).
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/props/prop_phys_category.h"
#include "engine/ssl/ssl_obj_ref.h"

class entENTITY;
class objINSTANCE;
class physBODY;
class physBODY_LINK;

// The property's flag byte.
enum : uint8_t {
    physCONT_RESTING = 0x01,
    physCONT_THROWN = 0x02,
    physCONT_UPDATED = 0x04,
    physCONT_WARNING_SENT = 0x08,
    physCONT_WARNINGS_ARMED = 0x10,
};

// The body flag a thrown body of a multiple-damage category carries while
// the throw lasts.
constexpr uint32_t physCONT_BODY_MULTIPLE_DAMAGE = 0x800000;

// The contact ring of a multiple-damage throw: the last points it hit.
constexpr int32_t physCONT_RING_SIZE = 10;

// The text GetBasePhysCategory and the warnings use for a rank or a
// contact side's category index: 0 "default" .. 4 "heavy", 5 "none"; ""
// outside 0-5.
const char* physContCategoryName(int32_t index);

class physCONT_DESC : public propDESC {
public:
    physCONT_DESC();
    physCONT_DESC(const physCONT_DESC&) = default;
    physCONT_DESC& operator=(const physCONT_DESC&) = default;
    // Releases the category reference (propDESC's destructor follows).
    ~physCONT_DESC() override;

    // The mask of "phys_cont" (propKIND_PHYS_CONT).
    const dsCLASS_MASK& GetClassMask() const override;
    // The base keys, then the category: the key "type" of a sub-section
    // "physCategory", else the text key "physCategory", whose class's
    // record is copied and read over by a sub-section
    // "physCategoryOverride" when there is one. A non-empty name is
    // looked up in the category registry (propFindPhysCategory); an empty
    // name keeps an inherited category, or takes the registry's "default"
    // when there is none. A name the registry does not know leaves the
    // category as it was. Then "restVelocity" (default: the value held)
    // and "cdtFlags" (a list of flag names; a present key replaces the
    // set), and the collision group from the category's layer.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The propDESC build, then the events "BEFORE_CDT_HAPPENED(hitObjType
    // : string, hitInstName : string)" and "HIT_HAPPENED_RAGDOLL(objName :
    // string = "", hitVelocity : float, hitObjType : string, hitInstName :
    // string)" added to the class built when missing, and the script
    // methods bound.
    bool BuildClass(bool argument, bool force) override;
    bool HasScriptInterface() const override { return true; }
    // The text the gravity property's description replaces: "base".
    virtual const char* GetKindName() const { return "base"; }

    // The class's category; null when none.
    propPHYS_CATEGORY* GetCategory() const { return m_category.Get(); }
    // Takes a reference to the category (the previous one is released) and
    // works out the collision group again.
    void SetCategory(propPHYS_CATEGORY* category);
    // "physCategoryType" of the category, "" without one.
    const char* GetBasePhysCategory() const;

    float GetRestVelocity() const { return m_restVelocity; }
    void SetRestVelocity(float velocity) { m_restVelocity = velocity; }
    // 1 << the category's layer; 0 without a layer. A layer of 16 gives 0
    // and clears the category's layer flag.
    uint32_t GetCollisionGroup() const { return m_collisionGroup; }
    // Sets the group directly, for a description class whose group its own
    // code decides; the next category change or read works it out from the
    // layer again.
    void SetCollisionGroup(uint32_t group) { m_collisionGroup = group; }
    const STRID_FLAGS& GetCollisionFlags() const { return m_collisionFlags; }

    // The member indices of the two script events; -1 before the class
    // was built.
    int32_t GetBeforeCdtEvent() const { return m_beforeCdtEvent; }
    int32_t GetHitRagdollEvent() const { return m_hitRagdollEvent; }

private:
    void UpdateCollisionGroup();

    int32_t m_beforeCdtEvent = -1;
    int32_t m_hitRagdollEvent = -1;
    dsREF_PTR<propPHYS_CATEGORY> m_category;
    float m_restVelocity = 1.0f;
    uint32_t m_collisionGroup = 0;
    STRID_FLAGS m_collisionFlags;
};

class propPHYS_CONT : public propBASE {
public:
    propPHYS_CONT();
    ~propPHYS_CONT() override;

    // With a multiple-damage category the damage type "nameDmgTypeThrown"
    // must be registered (dmgREGISTRY): else logs "isUseMultipleDmg is
    // turn on but nameDmgTypeThrown is empty in " and the instance's name,
    // and fails. Then readies the contact ring and the touched set, so that
    // contacts allocate nothing. True.
    bool Init() override;
    // A class with a collision group gives it to the owner's instance and
    // refreshes the instance in the scene grid, unless the instance's
    // groups are exactly 0x1000; the physical props' group (0x10000) is not
    // given when the entity has a state machine whose class lacks
    // propFSM_TYPE_ALLOWS_PROPS_GROUP (engine/fsm fsm_prop.h).
    void PostInit() override;
    // Empties the touched set; with a body: the rest check ("EE_REST" once
    // below the rest velocity, re-armed above it), the contact timer, and
    // while thrown the end of the throw from the fifth frame on (the thrown
    // body gone, or slower than 1.0: the body's multiple-damage flag is
    // cleared); while the throw lasts, the look-ahead over the body's next
    // two frames of flight warns the characters ahead and, with multiple
    // damage, hurts those it crosses.
    void Update() override;
    // A contact of the owner's body: the other entity joins the touched
    // set, the listeners are called, a thrown body's impact is handled,
    // "CDT_HAPPENED" is raised above the category's "soundVelocity" once
    // per 1.0 of travel, and the reported body's velocities are limited.
    void OnContact(const physCOLLISION_EVENT& contact) override;

    // The category: the one SetCategory gave, else the description's (a
    // physCONT_DESC); null when none.
    propPHYS_CATEGORY* GetCategory() const;
    // Replaces the property's category (null: back to the description's);
    // a multiple-damage category gets its contact ring at once.
    void SetCategory(propPHYS_CATEGORY* category);
    // 0..4 by the category's type name; 0 without a category.
    int32_t GetCategoryRank() const;
    bool IsUseMultipleDamage() const;
    // "GetBasePhysCategory": the description's category type, "" without.
    const char* GetBasePhysCategory() const;

    // The start of a throw of `body`: the thrown flag, the body held
    // weakly, the frame count reset; a multiple-damage category sets the
    // body's multiple-damage flag and empties the pending set and the
    // contact ring.
    void StartThrown(physBODY* body);
    // The entity a throw's damage spares (the thrower).
    void SetExcluded(entENTITY* entity);
    // A thrown body of `thrower` is about to hit this receiver: with its
    // warnings armed and not yet sent and the thrower's rank at least the
    // receiver's minimum, raises "BEFORE_CDT_HAPPENED" on the receiver with
    // the thrower's category name and instance name, marks the warning
    // sent and scales the thrower's thrown body down to the receiver's
    // maximum velocity after a warning. True when it warned.
    bool WarnReceiver(propPHYS_CONT& receiver);
    // "StartApplyBeforeCdtEvent": true arms the warnings (and clears the
    // sent mark), false disarms them.
    void StartApplyBeforeCdtEvent(bool arm);
    void AddCdtListener(dsSTRID name);
    void RemoveCdtListener(dsSTRID name);
    void SetMaxVelAfterNotifyCdtEvent(float velocity) { m_maxVelAfterWarning = velocity; }
    void SetCoeffRadCollectNotifyCdtEvent(float coefficient) { m_warningRadiusCoef = coefficient; }
    // "default" 0, "superlight" 1, "light" 2, "average" 3, "heavy" 4
    // (exact); any other text changes nothing.
    void SetMinimumCategoryForCdtEvent(const char* name);
    int32_t GetMinimumCategoryForCdtEvent() const { return m_minWarningCategory; }

    uint8_t GetContFlags() const { return m_flags; }
    float GetContactTimer() const { return m_contactTimer; }
    const dsVECTOR<m3dV>& GetContactRing() const { return m_ring; }
    int32_t CountListeners() const { return m_listeners.Count(); }
    int32_t CountTouched() const { return m_touched.Count(); }

private:
    void HandleImpact(const physCOLLISION_EVENT& contact, const physBODY* own, const physBODY* other);
    // The thrown body's look-ahead over from-to: characters whose category
    // asks for warnings, met by a sphere of the body's radius (1.0 without
    // one), are warned when their own reach (their coefficient times half
    // the radius) meets them too.
    void WarnAhead(const m3dV& from, const m3dV& to, float radius);
    // The multiple-damage sweep over from-to with half the body's radius:
    // each character with a container, other than the thrower and this
    // entity, is hurt once per throw and slows or bounces the body by its
    // category's "velAfterFlyCdtCoef"; the touched set becomes the throw's
    // victims.
    void DamageAlong(const m3dV& from, const m3dV& to, float radius);
    // factor < 1 on the thrown body: scaled, or with a bouncer (a negative
    // factor) sent back towards a random way within 45 degrees of the
    // bouncer's centre with a spin about the axis across it.
    void ApplySpeedFactor(float factor, objINSTANCE* bouncer);
    void ReadyRing();
    void RaiseCdtHappened(const physBODY* own);
    // The own side of a contact a bone of the instance's ragdoll reports:
    // each bone's linear velocity is scaled down to the category's
    // "maxLinVelStopByTouchRagdoll" while the ragdoll is stopped by a touch,
    // then to "maxLinVelThrownRagdoll" when the ragdoll weighs at most 10.
    void LimitRagdoll(const physBODY_LINK* own, const objINSTANCE* instance);
    void LimitVelocities(const physCOLLISION_EVENT& contact);
    void AddTouched(entENTITY* entity);

    m3dV m_lastContact;
    m3dV m_lastCdtPosition;
    dsVECTOR<m3dV> m_ring;
    uint8_t m_ringIndex = 0;
    uint8_t m_flags = physCONT_UPDATED | physCONT_WARNINGS_ARMED;
    uint8_t m_thrownFrames = 0;
    dsVECTOR<entENTITY*> m_touched;
    dsVECTOR<entENTITY*> m_pending;
    dsWEAK_REF<entENTITY> m_excluded;
    float m_contactTimer = 0.0f;
    dsWEAK_REF<physBODY> m_thrownBody;
    float m_maxVelAfterWarning = 1000.0f;
    float m_warningRadiusCoef = 1.0f;
    int32_t m_minWarningCategory = 0;
    dsVECTOR<dsSTRID> m_listeners;
    dsSTRING m_hitName;   // the own part's name in the last hit event
    dsREF_PTR<propPHYS_CATEGORY> m_category;
};

// Whether the category of the instance entity's container asks for
// warnings ("isNeedBeforeCdtEvent"); false without a container.
bool physContNeedsBeforeCdtEvent(const objINSTANCE* instance);

// The script methods (phys_cont_script.cpp), by signature text in binding
// order ("" out of range): StartApplyBeforeCdtEvent, AddCdtListener,
// RemoveCdtListener, SetMaxVelAfterNotifyCdtEvent,
// SetCoeffRadCollectNotifyCdtEvent, SetMinimumCategoryForCdtEvent and
// GetBasePhysCategory.
int32_t physContScriptCount();
const char* physContScriptSignature(int32_t index);
// Binds every method the class does not have yet. With actorForm the
// class's script objects are actors, else property trees. False at the
// first binding that fails.
bool physContBindScriptMethods(const sslCLASS_REF& cls, bool actorForm);

// Registers "phys_cont" under "prop_base" in the property registry, with
// the kind mask propKIND_PHYS_CONT. True; nothing when the registry does
// not exist.
bool physRegisterPhysCont();
