// Damage types and their registry.
//
// A damage type is a named, data-driven set of parameters that says how
// receivers react to a hit: camera shake, whether it may kill the player,
// whether area damage ignores visibility, how it pushes physics bodies
// (dmgTYPE_PHYS) and the receivers' default sensitivity to it. Types form a
// tree: each is described by the parameter record "<name>.dmg" and inherits
// every parameter it does not state from its parent, except the three
// shake names and "def_sens", which reset (to the null id and (0, 1)).
//
// dmgREGISTRY owns every type for the whole run in the brand "damage"
// (found by name whatever the letter case) and gives each its index, its
// place in the order of registration: "base" 0 and "default" 1 are built
// in, the types of the record "dmg_types" (its array "damages", each type's
// record naming its parent under "parentDesc") follow. A type listed before
// its parent, without a record, or already registered is skipped. Indices
// are 8-bit: at most 255 types (0-254); the 256th is refused and logged.
// The registry also owns the brand "dispatcher" of the damage dispatcher
// classes (dmg_dispatcher.h), and is an object of the actor manager updated
// at priority 100, whose update runs the deferred dispatches: every pending
// dispatch is expanded into its hits (the direct receiver first, then each
// candidate zone, `isDirectHit` 0), then the hits are applied first in,
// first out. A hit whose record is no longer usable (entHIT_INFO::IsUsable)
// is skipped; so is a receiver its dispatcher refuses.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/actor/ia_object.h"
#include "engine/damage/dmg_pending.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class dmgDISPATCHER;
struct dmgCANDIDATE_LIST;
class entENTITY;
class psSECTION;

// The index no damage type has.
inline constexpr uint8_t dmgTYPE_INDEX_NONE = 255;
// The most damage types the registry holds (indices 0 .. 254).
inline constexpr int32_t dmgMAX_TYPES = 255;
// The file that lists the loaded types, as messages name it.
inline constexpr char dmgTYPES_FILE[] = "dmg_types.ps";
// The update priority of the registry.
inline constexpr int32_t dmgREGISTRY_PRIORITY = 100;

// How strongly a hit of a type and kind counts: an amount below the
// threshold counts 0, else the amount times the multiplier, never below 0.
// Hit kinds: dmgHIT_SPLASH, dmgHIT_DIRECT or both.
enum : uint8_t { dmgHIT_SPLASH = 0x1, dmgHIT_DIRECT = 0x2, dmgHIT_ANY = 0x3 };
struct dmgSENSITIVITY {
    uint8_t typeIndex = dmgTYPE_INDEX_NONE;
    float threshold = 0.0f;
    float multiplier = 1.0f;
    uint8_t hitKinds = dmgHIT_ANY;

    // The amount as this entry counts it.
    float Apply(float amount) const;
};

// Flag bits of a damage type.
enum : uint32_t { dmgTYPE_NO_KILL_PLAYER = 0x4, dmgTYPE_IGNORE_VISIBILITY = 0x10 };

// How a type's hits push physics bodies (the "phys" section).
struct dmgTYPE_PHYS {
    virtual ~dmgTYPE_PHYS() = default;
    int32_t isExplosive = 0;
    int32_t isUseDirOrg = 0;
    int32_t isFlightDeath = 0;
    int32_t isDelayImpulse = 0;
    float impUpAngle = 0.0f;
    float angImpulseCoef = 1.0f;
    float impCoefZeroG = 1.0f;
};

// One damage type: the prototype description of its class in the brand
// "damage"; owned by the registry, never removed while the run lasts.
class dmgTYPE : public dscDESC {
public:
    dmgTYPE() = default;
    dmgTYPE(const dmgTYPE&) = default;
    dmgTYPE& operator=(const dmgTYPE&) = default;

    // The type's keys (the inherited values stay where a key is absent, but
    // for the shake names and "def_sens"): "shakeType", "shakeTypeLeft",
    // "shakeTypeRight", "shakeScale", "shakeOnDmgAccumulated",
    // "isNoKillPLayer", "isIgnoreVisibility", "phys" { "isExplosive",
    // "isUseDirOrg", "isFlightDeath", "isDelayImpulse", "impUpAngle",
    // "angImpulseCoef", "impCoefZeroG" } and "def_sens" [threshold,
    // multiplier] (a missing element reads 0; an empty array counts as
    // absent).
    void DeclareFields(const psSECTION& section, const char* context) override;

    dsSTRING GetName() const { return dsSTRING(name.IsValid() ? name.GetStr() : ""); }
    uint8_t GetIndex() const { return index; }
    // The type this one derives from; null for "base" and other roots.
    const dmgTYPE* GetParent() const;
    // The own name or an ancestor's equals the text (letter case counts).
    bool IsDerivedFrom(const char* text) const;
    bool IsDerivedFrom(dsSTRID id) const { return IsDerivedFrom(id.IsValid() ? id.GetStr() : nullptr); }
    // Area damage (an explosion: "phys" "isExplosive").
    bool IsArea() const { return phys.isExplosive != 0; }
    bool IsNoKillPlayer() const { return (flags & dmgTYPE_NO_KILL_PLAYER) != 0; }
    bool IsIgnoreVisibility() const { return (flags & dmgTYPE_IGNORE_VISIBILITY) != 0; }
    // The type's own sensitivity entry (its typeIndex is the type's index).
    const dmgSENSITIVITY& GetSensitivity() const { return sens; }

    uint32_t flags = 0;
    dsSTRID name;
    uint8_t index = dmgTYPE_INDEX_NONE;
    dmgTYPE_PHYS phys;
    dsSTRID shakeType;
    dsSTRID shakeTypeLeft;
    dsSTRID shakeTypeRight;
    float shakeScale = 1.0f;
    float shakeOnDmgAccumulated = 0.0f;
    dmgSENSITIVITY sens;
};

class dmgREGISTRY : public iaOBJECT {
public:
    // The program-wide registry, made on first use with "base" and
    // "default". The actor manager may own it once started (dmgRegister);
    // destroying it forgets it, and the next Get makes a new one.
    static dmgREGISTRY& Get();
    ~dmgREGISTRY() override;

    // The type of that name (a new root when missing); null for an empty
    // name or past dmgMAX_TYPES.
    const dmgTYPE* AddType(const char* name);
    // AddType, the new type marked area damage ("isExplosive") or not.
    const dmgTYPE* AddType(const char* name, bool area);
    // The type of that name under `parent` (a registered type or null),
    // added when missing (a type found keeps its parent).
    const dmgTYPE* AddChildType(const char* name, const dmgTYPE* parent);
    // Registers the types of a "dmg_types" record (a null section: none),
    // each from its ".dmg" record through the brand; then every type is
    // parsed after its parent and numbered. False when a registered type has
    // no prototype.
    bool LoadTypes(const psSECTION& dmgTypes);

    // The type of that name, whatever the letter case; null when none.
    const dmgTYPE* FindType(const char* name) const;
    // The type named "default"; null when it is not registered.
    const dmgTYPE* DefaultType() const;
    // The index of the parent of the type at `index` (exact name match); 0
    // for an index that names no type and for a type without a parent.
    uint8_t ParentIndex(uint8_t index) const;
    int32_t GetTypeCount() const { return Types().GetNames().Count(); }
    // The type at that index (registration order); null past the end.
    const dmgTYPE* GetType(int32_t index) const;
    // The brand "damage" of the types (extension ".dmg") and the brand
    // "dispatcher" of the damage dispatcher classes (".cls"). Both are in
    // the brand list; when it deletes one (BRAND_LIST::Destroy) the types
    // are gone, and the next use starts over with "base" and "default".
    BRAND& Types() const;
    BRAND& Dispatchers() const;
    // Back to "base" and "default" only (tests): pointers to the types go
    // stale, and the queued dispatches are dropped.
    void Clear();

    // --- deferred dispatch
    // Queues a copy of the parameters with a reference to the dispatcher.
    void QueueDispatch(dmgDISPATCHER* dispatcher, const dspPARAMS& params);
    // Runs the dispatch at once: the direct receiver, then every candidate,
    // each asked AcceptReceiver before ApplyToReceiver, both handed the
    // receiver the search found (found once per receiver). A run has a
    // candidate list of its own, so a dispatch started from a receiver's
    // damage never disturbs the walk that delivered it.
    void DispatchNow(dmgDISPATCHER* dispatcher, const dspPARAMS& params);
    // Expands every pending dispatch into its hits, in order.
    void ProcessPending();
    // Applies the hits first in, first out.
    void DrainHits();
    // ProcessPending, then DrainHits (the update, message 1000).
    void Update();
    int32_t CountPending() const { return m_pending.Count(); }
    int32_t CountHits() const { return m_hits.Count(); }

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

private:
    class OWNED_BRAND;

    dmgREGISTRY();
    void MakeBrands();
    void DropBrands();
    void OnBrandGone();
    dmgTYPE* Register(const char* name, const char* parentName, const psSECTION& section);
    // Names and numbers every type after a parse; false for a type without
    // a prototype.
    bool Number();

    OWNED_BRAND* m_types = nullptr;         // owned
    OWNED_BRAND* m_dispatchers = nullptr;   // owned
    dsVECTOR<dmgPENDING_DISPATCH> m_pending;
    dmgHIT_RING m_hits;
    dmgCANDIDATE_LIST* m_candidates = nullptr;   // owned: the pending run's list
};

// The damage registration: the registry started in the actor manager at
// priority 100, the types of the record "dmg_types" (missing: none) and the
// actors' link to health (ia_health_link.h). False when the type list
// cannot be processed. The attack library registers the damage script
// types after it.
bool dmgRegister();
// Takes the started registry out of the actor manager: the next purge
// destroys it with its types (pointers to them go stale), and the next Get
// makes a new one. Nothing when it was not started.
void dmgUnregister();
