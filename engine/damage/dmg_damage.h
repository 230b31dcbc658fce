// Damage types, the damage record and the receiving side of a health
// property: what the code below the attack subsystem needs to hurt
// something.
//
// dmgREGISTRY holds the damage types by name (looked up without regard to
// letter case) for the whole run; its default type is the one named
// "default" (null while none is registered). A damage type has its name, its
// index (its place in the order of registration, 255 past 254 types), its
// parent type (none for a root), the area mark and its own sensitivity
// entry (dmgSENSITIVITY: threshold 0, multiplier 1; no type data sets
// another yet), which a receiver's sensitivity table falls back on; the
// attack subsystem adds its other parameters in place.
//
// dmgDAMAGE is one hit as a receiver gets it: a type (the default one when
// none is given), an amount and a direction, with the stun, the impulse and
// the direct-hit mark, where it landed and how far an area hit reaches, the
// object of the instance it hit, and who shot and who sent it.
//
// dmgRECEIVER is what a health property answers to: its state word (0x2 and
// 0x4: dying or dead, not to be hurt further) and its damage operation. The
// health property of the attack subsystem implements it; code that finds a
// health property (propFindFireable) reaches it through this interface.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;
class m3dOBJECT;

// The index no damage type has.
inline constexpr uint8_t dmgTYPE_INDEX_NONE = 255;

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

// One damage type; owned by the registry, never removed while it lives.
class dmgTYPE {
public:
    explicit dmgTYPE(const char* name, uint8_t index = dmgTYPE_INDEX_NONE, const dmgTYPE* parent = nullptr);
    const dsSTRING& GetName() const { return m_name; }
    uint8_t GetIndex() const { return m_index; }
    // The type this one derives from; null for a root.
    const dmgTYPE* GetParent() const { return m_parent; }
    // The own name or an ancestor's equals the text (letter case counts).
    bool IsDerivedFrom(const char* name) const;
    // Area damage (an explosion) reaches everything within its radius.
    bool IsArea() const { return m_area; }
    void SetArea(bool area) { m_area = area; }
    // The type's own sensitivity entry (its typeIndex is the type's index).
    const dmgSENSITIVITY& GetSensitivity() const { return m_sensitivity; }

private:
    dsSTRING m_name;
    uint8_t m_index;
    const dmgTYPE* m_parent;
    bool m_area = false;
    dmgSENSITIVITY m_sensitivity;
};

class dmgREGISTRY {
public:
    // The program-wide registry (made on first use).
    static dmgREGISTRY& Get();

    // The type of that name, added when missing; null for an empty name.
    const dmgTYPE* AddType(const char* name);
    // AddType, the type marked area damage or not.
    const dmgTYPE* AddType(const char* name, bool area);
    // The type of that name under `parent` (a registered type or null),
    // added when missing (a type found keeps its parent).
    const dmgTYPE* AddChildType(const char* name, const dmgTYPE* parent);
    // The type of that name, whatever the letter case; null when none.
    const dmgTYPE* FindType(const char* name) const;
    // The type named "default"; null when it is not registered.
    const dmgTYPE* DefaultType() const { return FindType("default"); }
    int32_t GetTypeCount() const { return static_cast<int32_t>(m_types.size()); }
    // Forgets every type (shut-down and tests): pointers to them go stale.
    void Clear() { m_types.clear(); }

private:
    std::vector<std::unique_ptr<dmgTYPE>> m_types;
};

// The health states that keep a receiver from further damage.
enum : uint32_t { dmgHEALTH_DYING = 0x2, dmgHEALTH_DEAD = 0x4 };

struct dmgDAMAGE {
    // The type (the registry's default type when null) and the amount.
    explicit dmgDAMAGE(const dmgTYPE* damageType = nullptr, float damageAmount = 0.0f);

    const dmgTYPE* type;
    float amount;
    float stun = 0.0f;
    float impulse = 50.0f;
    m3dV direction = {0.0f, 0.0f, 0.0f};
    uint8_t isDirectHit = 0;
    m3dV hitPoint = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    // The object (an m3dOBJECT) of the hit instance; null when the hit
    // names none.
    const m3dOBJECT* hitObject = nullptr;
    // The actors that shot and sent the hit (engine/actor; the record only
    // carries them).
    dsWEAK_REF<iaIACTOR> shooter;
    dsWEAK_REF<iaIACTOR> sender;
};

class dmgRECEIVER {
public:
    virtual ~dmgRECEIVER() = default;
    // The health state word (dmgHEALTH_DYING, dmgHEALTH_DEAD and others).
    virtual uint32_t GetHealthState() const = 0;
    // Takes one hit.
    virtual void TakeDamage(const dmgDAMAGE& damage) = 0;
};
