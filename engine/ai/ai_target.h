// Target records: what AI units aim at, attack or follow, one shared record
// per object in the AI system's target registry (aiTARGET_REGISTRY,
// ai_subsystems.h).
//
// A record caches, every frame, what the AI reads of its target: whether it
// still exists and lives, its team, its body axes and aim points, state bits
// copied from the target's use-processor flags, how long it has been exposed
// or covered, and how many units attack it in melee and at range. Kinds: a
// character record for a local player (aiTARGET_CHARACTER), a unit record
// for an AI unit (aiTARGET_UNIT), an object record for any other entity
// (aiTARGET_OBJECT); aiMakeTargetRecord picks by that rule.
//
// Every query on a record whose object is gone answers its neutral value:
// false, zero vectors, the identity, -1 for the id, "NEUTRAL" as team; an
// object record whose object is gone counts as dead.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;
class aiUNIT;
class propBASE;
class propGAME_INFO_IFACE;
class entENTITY;
class objINSTANCE;

// The state bits (aiTARGET::stateBits), copied from the use-processor flags
// named beside each.
enum : uint32_t {
    aiTGT_MINIZOOM = 0x1,          // "minizoom"
    aiTGT_REACHED_MZ = 0x2,        // "minizoom_is_reached"
    aiTGT_SHOOTING = 0x4,          // "body_shooting"
    aiTGT_RELOADING = 0x8,         // "body_reloading"
    aiTGT_MZ_FLOOR_HO = 0x10,      // "floor_ho_minizoom"
    aiTGT_MZ_WLN_HO = 0x20,        // "wln_ho_minizoom"
    aiTGT_UNCONTROLLED = 0x40,     // "uncontrolled"
    aiTGT_FALLING = 0x80,          // "falling"
    aiTGT_HIDEOUT = 0x100,         // "hideout"
    aiTGT_REACHED_COVER = 0x200,   // "cover_is_reached"
    aiTGT_LEAVE_HO = 0x400,        // "hideout_leave"
    aiTGT_SMART_OBJ = 0x800,       // "smart_obj"
    aiTGT_LOW = 0x1000,            // "ua_ho_pos_low"
    aiTGT_LEFT = 0x2000,           // "ua_ho_pos_left"
    aiTGT_RIGHT = 0x4000,          // "ua_ho_pos_right"
    aiTGT_POS_SIDE = 0x8000,       // "ua_ho_pos_outer"
    aiTGT_HI_G_HIT = 0x10000,      // "unconscious"
    aiTGT_LOW_G_HIT = 0x20000,     // "low_g"
    aiTGT_WEIGHTLESS = 0x40000,    // "wln"
    aiTGT_WLN_JUMP = 0x80000,      // "wln_jump"
};

// The attacker limit of a record without one of its own, and the player's
// limit when there is no AI system.
inline constexpr int32_t aiTARGET_NO_LIMIT = 888;
inline constexpr int32_t aiTARGET_NO_SYSTEM_LIMIT = 777;

// The flag names of the state bits, bit 0 first (20 of them).
const char* aiTargetFlagName(int32_t bit);

class aiTARGET {
public:
    aiTARGET() = default;
    virtual ~aiTARGET() = default;
    aiTARGET(const aiTARGET&) = delete;
    aiTARGET& operator=(const aiTARGET&) = delete;

    // The record refers to that object (one without an object matches null).
    bool IsObject(const iaIACTOR* object) const { return GetObject() == object; }
    // The object still exists.
    bool IsValid() const { return GetObject() != nullptr; }
    virtual bool IsPlayerTarget() const { return false; }
    virtual bool IsBrainTarget() const { return false; }
    virtual bool IsObjectTarget() const { return false; }
    // The object; null once it is gone.
    virtual iaIACTOR* GetObject() const = 0;
    // The object as an entity and as an AI unit; null when it is not one
    // (or is gone). The kinds that know their object's class answer
    // without a cast.
    virtual const entENTITY* GetEntity() const;
    virtual const aiUNIT* GetBrainUnit() const;
    // The unit of an AI unit's record while it exists, null for the other
    // kinds: IsBrainTarget and GetBrainUnit in one, without a virtual call
    // (the loops over every record of the registry ask it).
    const aiUNIT* LiveUnit() const;

    // The frame: body and bits (the kinds), then the timers (below). A
    // record that is invalid or dead has its four timers reset.
    virtual void Update(float dt);

    virtual m3dV GetAimPoint() const;
    virtual m3dMATR GetMatrix() const;
    virtual void GetBody(m3dV& origin, m3dV& forward, m3dV& up) const;
    m3dV GetOrigin() const;
    m3dV GetForward() const;
    m3dV GetUp() const;
    // forward x up.
    m3dV GetSide() const;
    virtual void GetAimTop(m3dV& top, m3dV& forward) const;
    m3dV GetAimTopPoint() const;
    m3dV GetAimForward() const;
    // The object's motion per second; zero when invalid.
    m3dV GetObjectVelocity() const;
    virtual void GetView(m3dV& dir, m3dV& pos) const;
    // The object's id word; -1 when invalid.
    int32_t GetObjectId() const;
    virtual m3dV GetApproachDir(const m3dV& from) const;
    virtual float GetBellyHeight() const { return m_bellyHeight; }
    virtual float GetHeadHeight() const { return m_headHeight; }
    // The object's game-info team when the table knows it; "NEUTRAL".
    dsSTRID GetTeam() const;
    // The object's game-info team as it is set (aiGetObjectTeam), known to
    // the table or not; "NEUTRAL" without an object or game information.
    virtual dsSTRID GetObjectTeam() const;

    int32_t GetMeleeAttackers() const { return m_meleeAttackers; }
    int32_t GetRangedAttackers() const { return m_rangedAttackers; }
    virtual int32_t GetMeleeLimit() const { return aiTARGET_NO_LIMIT; }
    virtual int32_t GetRangedLimit() const { return aiTARGET_NO_LIMIT; }
    // Null unit: false; else limit >= count for the unit's kind (a unit is
    // a melee attacker when its AI data has aiDATA_MELEE_UNIT).
    bool CanAcceptAttacker(const aiUNIT* unit) const;
    // A live unit's kind counter grows by one.
    void AddAttacker(const aiUNIT* unit);
    // The unit's kind counter drops by one, not below 0.
    void RemoveAttacker(const aiUNIT* unit);

    virtual bool IsDead() const;
    // The current weapon of the object is a rocket launcher or a grenade.
    bool HasExplosiveWeapon() const;

    // --- the state bits; the object record answers false ---
    virtual bool IsShootingBit() const { return false; }
    bool IsReloading() const { return (m_stateBits & aiTGT_RELOADING) != 0; }
    virtual bool IsMinizoom() const { return false; }
    virtual bool IsMinizoomReached() const { return false; }
    // In cover: one of HIDEOUT, MZ_FLOOR_HO, MZ_WLN_HO and neither
    // LEAVE_HO nor WLN_JUMP.
    virtual bool IsInCover() const { return false; }
    virtual bool IsCoverReached() const { return false; }
    virtual bool IsExposedLow() const { return false; }
    virtual bool IsExposedLeft() const { return false; }
    virtual bool IsExposedRight() const { return false; }
    virtual m3dV GetExposedDir() const { return {0.0f, 0.0f, 0.0f}; }
    virtual bool IsSmartObj() const { return false; }
    virtual bool IsHiGHit() const { return false; }
    virtual bool IsLowGHit() const { return false; }
    virtual bool IsWeightless() const { return false; }
    bool IsWlnJump() const { return (m_stateBits & aiTGT_WLN_JUMP) != 0; }
    // Bits 16-19 from the flags (bit 16 of `flags` is HI_G_HIT ...).
    virtual void CopyHighBits(uint32_t flags);

    // The hideout aim shift of a shooter at this record, stored in the
    // record (up and side parts); the caller adds it to the aim point.
    // `shift` is the shooter's "shiftVisionPosInHO", `lowAllowed` whether
    // its subsystems let it aim over a low cover.
    m3dV HideoutAimShift(float shift, bool lowAllowed);

    // Registered as an enemy by script ("AddEnemy"): a plain object's record
    // is an enemy candidate only while it is.
    bool IsRegisteredEnemy() const { return m_registeredEnemy; }
    void SetRegisteredEnemy(bool on) { m_registeredEnemy = on; }

    uint32_t GetStateBits() const { return m_stateBits; }
    void SetStateBits(uint32_t bits) { m_stateBits = bits; }
    float GetTimeExposed() const { return m_timeExposed; }
    float GetTimeCovered() const { return m_timeCovered; }
    float GetTimeInCover() const { return m_timeInCover; }
    float GetTimer() const { return m_timer; }
    void SetTimer(float time) { m_timer = time; }
    const m3dV& GetExposedDirStored() const { return m_exposedDir; }
    const m3dV& GetShiftUp() const { return m_hoShiftUp; }
    const m3dV& GetShiftSide() const { return m_hoShiftSide; }

protected:
    // The base timers of Update.
    void UpdateTimers(float dt);

    uint32_t m_stateBits = 0;
    float m_timeExposed = 0.0f;
    float m_timeCovered = 0.0f;
    float m_timeInCover = 0.0f;
    float m_timer = 0.0f;
    int32_t m_meleeAttackers = 0;
    int32_t m_rangedAttackers = 0;
    m3dV m_exposedDir = {0.0f, 0.0f, 0.0f};
    m3dV m_hoShiftUp = {0.0f, 0.0f, 0.0f};
    m3dV m_hoShiftSide = {0.0f, 0.0f, 0.0f};
    bool m_useBones = true;
    bool m_registeredEnemy = false;
    float m_bellyHeight = 0.0f;
    float m_headHeight = 0.0f;
    bool m_unitRecord = false;   // an aiTARGET_UNIT
};

// A local player's character (or any character that is followed as one).
class aiTARGET_CHARACTER : public aiTARGET {
public:
    explicit aiTARGET_CHARACTER(iaIACTOR* object);
    iaIACTOR* GetObject() const override { return m_object.Get(); }
    bool IsPlayerTarget() const override { return IsValid(); }

    // RefreshBody, the state bits from the use processor, then the base
    // timers and the body heights.
    void Update(float dt) override;
    // Invalid: zero. Not weightless: origin + 0.75 x up. Weightless: the
    // floating point when one was given (SetFloatingPoint), else zero.
    m3dV GetAimPoint() const override;
    m3dMATR GetMatrix() const override;
    void GetBody(m3dV& origin, m3dV& forward, m3dV& up) const override;
    void GetAimTop(m3dV& top, m3dV& forward) const override;
    void GetView(m3dV& dir, m3dV& pos) const override;
    // -forward when the point lies well ahead or behind across the up axis,
    // else up x forward.
    m3dV GetApproachDir(const m3dV& from) const override;
    // The AI system's player limits ("SetPlayerAttackers"); 777 without a
    // system.
    int32_t GetMeleeLimit() const override;
    int32_t GetRangedLimit() const override;

    bool IsShootingBit() const override { return (m_stateBits & aiTGT_SHOOTING) != 0; }
    bool IsMinizoom() const override { return (m_stateBits & aiTGT_MINIZOOM) != 0; }
    bool IsMinizoomReached() const override { return (m_stateBits & aiTGT_REACHED_MZ) != 0; }
    bool IsInCover() const override;
    bool IsCoverReached() const override { return (m_stateBits & aiTGT_REACHED_COVER) != 0; }
    bool IsExposedLow() const override;
    bool IsExposedLeft() const override;
    bool IsExposedRight() const override;
    bool IsSmartObj() const override { return (m_stateBits & aiTGT_SMART_OBJ) != 0; }
    bool IsHiGHit() const override { return (m_stateBits & aiTGT_HI_G_HIT) != 0; }
    bool IsLowGHit() const override { return (m_stateBits & aiTGT_LOW_G_HIT) != 0; }
    bool IsWeightless() const override { return (m_stateBits & aiTGT_WEIGHTLESS) != 0; }

    // The matrix of the target's floating record while it floats in zero
    // gravity: its translation is the aim point, its first row the up axis.
    void SetFloatingMatrix(const m3dMATR* matrix);
    // The view of a local player (its camera): direction and position.
    void SetView(const m3dV& dir, const m3dV& pos);

    // The body from the object's instance (or the floating record); an
    // invalid record resets it.
    void RefreshBody();
    // The body heights: 0.1 and 0.2 above the origin, then from the nodes
    // "head" and "belly" of the instance projected on the up axis (at least
    // 0.2, the head raised by 0.2 when less than 0.2 above the belly); once
    // a node is missing the heights stay.
    void RefineHeights();

private:
    dsWEAK_REF<iaIACTOR> m_object;
    m3dV m_origin = {0.0f, 0.0f, 0.0f};
    m3dV m_forward = {0.0f, 0.0f, 1.0f};
    m3dV m_up = {0.0f, 1.0f, 0.0f};
    m3dV m_aimTop = {0.0f, 0.0f, 0.0f};
    m3dV m_aimForward = {0.0f, 0.0f, 1.0f};
    m3dV m_viewDir = {0.0f, 0.0f, 1.0f};
    m3dV m_viewPos = {0.0f, 0.0f, 0.0f};
    m3dMATR m_floating;
    bool m_hasFloating = false;
};

// Any other entity: its geometry from its instance.
class aiTARGET_OBJECT : public aiTARGET {
public:
    explicit aiTARGET_OBJECT(iaIACTOR* object);
    iaIACTOR* GetObject() const override { return m_object.Get(); }
    const entENTITY* GetEntity() const override { return m_object.Get() ? m_entity : nullptr; }
    const aiUNIT* GetBrainUnit() const override { return m_object.Get() ? m_unit : nullptr; }
    bool IsObjectTarget() const override { return IsValid(); }
    m3dV GetAimPoint() const override { return GetOrigin(); }
    m3dMATR GetMatrix() const override;
    // The instance's position, forward and up; zero, (0,1,0), (1,0,0)
    // when invalid.
    void GetBody(m3dV& origin, m3dV& forward, m3dV& up) const override;
    void GetView(m3dV& dir, m3dV& pos) const override;
    m3dV GetApproachDir(const m3dV& from) const override;
    bool IsDead() const override;
    // From the object's game information, found once and held weakly (a
    // property that goes is looked for again).
    dsSTRID GetObjectTeam() const override;

private:
    dsWEAK_REF<iaIACTOR> m_object;
    const entENTITY* m_entity = nullptr;       // the object's entity, cast once
    const aiUNIT* m_unit = nullptr;            // the object's unit, cast once
    mutable dsWEAK_REF<propBASE> m_gameInfo;   // its game-information property
    // That property's interface, read while the property lives.
    mutable const propGAME_INFO_IFACE* m_info = nullptr;
};

// An AI unit: its body from the unit's state.
class aiTARGET_UNIT : public aiTARGET {
public:
    explicit aiTARGET_UNIT(aiUNIT* unit);
    iaIACTOR* GetObject() const override;
    const entENTITY* GetEntity() const override;
    const aiUNIT* GetBrainUnit() const override;
    bool IsBrainTarget() const override { return IsValid(); }
    void Update(float dt) override;
    m3dV GetAimPoint() const override;
    void GetBody(m3dV& origin, m3dV& forward, m3dV& up) const override;
    bool IsDead() const override;
    // Bits 16-19; LOW_G_HIT implies WEIGHTLESS.
    void CopyHighBits(uint32_t flags) override;
    bool IsWeightless() const override { return (m_stateBits & aiTGT_WEIGHTLESS) != 0; }

private:
    dsWEAK_REF<aiUNIT> m_unit;
};

inline const aiUNIT* aiTARGET::LiveUnit() const
{
    return m_unitRecord ? static_cast<const aiTARGET_UNIT*>(this)->aiTARGET_UNIT::GetBrainUnit() : nullptr;
}

// The record of the kind the object asks for: a unit record for an AI
// unit, a character record for a local player, an object record for any
// other entity, null otherwise (and for null).
aiTARGET* aiMakeTargetRecord(iaIACTOR* object);

// The AI system's target registry: one shared record per object that the
// AI looks at, with the count of its holders (a record lives while its
// entry does: the last release drops it); the current players' records; and
// the agents, the records of the registered AI units over which per-unit
// loops run. An object of no record kind gets no entry.
class aiTARGET_REGISTRY {
public:
    struct ENTRY {
        dsWEAK_REF<iaIACTOR> object;
        dsSHARED_PTR<aiTARGET> record;
        int32_t count = 0;
    };
    aiTARGET_REGISTRY();

    // The object's entry with its count raised by one (made by
    // aiMakeTargetRecord and appended with count 1 when new); null for null
    // and for an object of no record kind. The pointer holds until the
    // entries change.
    ENTRY* GetOrCreate(iaIACTOR* object);
    // GetOrCreate's record.
    aiTARGET* Acquire(iaIACTOR* object);
    // Lowers the object's count; at 0 its entry goes (later ones move up).
    void Release(iaIACTOR* object);
    // The same for the entry of the record (whose object may be gone).
    void ReleaseRecord(const aiTARGET* record);
    // Removes the object's entry whatever its count.
    void Remove(iaIACTOR* object);
    int32_t Find(const iaIACTOR* object) const;
    // The object's record; null when it has none.
    aiTARGET* GetRecord(const iaIACTOR* object) const;
    // The first record whose object has that id; null when none.
    aiTARGET* FindById(int32_t objectId) const;
    // A share of the record, which keeps it alive after its entry goes.
    dsSHARED_PTR<aiTARGET> Share(const aiTARGET* record) const;
    // Every record's Update.
    void Update(float dt);
    const dsVECTOR<ENTRY>& GetEntries() const { return m_entries; }
    // How many times the entries have changed (one added or gone, the list
    // cleared); never 0. Lists made from the entries are kept while it
    // stands still.
    uint64_t GetEntryChanges() const { return m_entryChanges; }
    void Clear();

    // --- players ---
    // False, the list as it was, when there is no player. Otherwise the
    // player records become, in player order, one held record per player;
    // the holds of the list before are given back. True.
    bool RefreshPlayers();
    // Whether the player records are those RefreshPlayers would make now:
    // one for each present player of the player list, in its order.
    bool PlayersInStep() const;
    const dsVECTOR<aiTARGET*>& GetPlayerTargets() const { return m_players; }
    // A record released at the next Reset (its holder is gone).
    void AddPending(aiTARGET* record);

    // The level end: the holds of the players, the pending records and the
    // agents are given back and the three lists emptied. The entries left
    // keep the counts of their other holders.
    void Reset();

    // --- agents ---
    // Appends the entry's record (it keeps the entry's hold); null is
    // ignored.
    void AddAgent(ENTRY* entry);
    // Every agent slot of the unit goes (the last slot moves into its place
    // and is looked at next), each giving its hold back.
    void RemoveAgent(const iaIACTOR* unit);
    // Whether a slot holds the unit; later slots of it are dropped.
    bool HasAgent(const iaIACTOR* unit);
    int32_t AgentCount() const { return m_agents.Count(); }
    // Null outside the table.
    aiTARGET* Agent(int32_t index) const { return index >= 0 && index < m_agents.Count() ? m_agents[index] : nullptr; }
    // The record of an AI unit or of a local player; null for anything else.
    aiTARGET* TargetOf(const iaIACTOR* object) const;

private:
    dsVECTOR<ENTRY> m_entries;
    mutable int32_t m_lastFound = 0;   // Find's last answer, tried first
    // Find's index of the entries by their objects' addresses (open
    // addressing, a power of two long), made again after the entries change.
    struct INDEX_SLOT {
        const iaIACTOR* object = nullptr;
        int32_t at = -1;
    };
    // An entry came or went: the index is made again, the count moves.
    void EntriesChanged()
    {
        m_indexStale = true;
        ++m_entryChanges;
    }
    void RebuildIndex() const;
    mutable dsVECTOR<INDEX_SLOT> m_index;
    mutable bool m_indexStale = true;
    uint64_t m_entryChanges = 1;
    dsVECTOR<aiTARGET*> m_players;   // each held once
    dsVECTOR<aiTARGET*> m_agents;    // each held once
    dsVECTOR<aiTARGET*> m_pending;   // each held once
};

// A walk over the agents, then the player targets, that passes over one
// excluded object and over records whose object is gone.
class aiTARGET_CURSOR {
public:
    explicit aiTARGET_CURSOR(const aiTARGET_REGISTRY& registry) : m_registry(registry) {}
    void Begin(const iaIACTOR* excluded);
    // Null once the walk has ended.
    aiTARGET* Current() const;
    void Next();
    bool IsEnd() const { return m_index < 0; }
    bool CurrentMatches(const iaIACTOR* object) const;

private:
    void Skip();
    void MoveOn();

    const aiTARGET_REGISTRY& m_registry;
    int32_t m_index = -1;
    int32_t m_start = 0;
    const iaIACTOR* m_excluded = nullptr;
};
