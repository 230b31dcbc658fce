// Gravity domains: areas of changed or zero gravity that level designers
// draw as domains of the class "dom_gravity", and their system
// "dom_gravity_sys", which answers which gravity source applies at a place.
//
// A gravity domain is a zero-gravity area (strength 0, the direction the
// negated axis of its volume, or zero with "isForcedZeroGravity") unless an
// entity named after it with "_gravdir" exists when the level has loaded:
// then it pulls along that entity's forward axis with the world gravity
// strength (strength 0 with "isForcedZeroGravity").
//
// The system's queries walk its domains in list order, skip locked ones and
// answer the first match. The system keeps its gravity domains in a list of
// their own beside the base's, each with its volume's world box: a query
// tests the boxes in a row and reaches a domain only when a box holds the
// point. A domain joins the list when it starts and leaves it when it ends;
// its box follows every build of its volume. Locking or unlocking a domain tells the lock
// observer (the gravity manager refreshes its emitters there) and raises the
// changed flag for exactly one system update. The system also keeps the
// gravity zones (dro_gravity_zone.h) of a level; level end frees them, so
// their holders see null.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "game/gravity/dro_gravity_source.h"
#include "game/gravity/dro_gravity_zone.h"

struct m3dOBOX;
class domGRAVITY_SYS;

class domGRAVITY_DESC : public gsDOMAIN_DESC {
public:
    // The domain keys, then the six gravity keys of the class section; an
    // absent key keeps the inherited value.
    void DeclareFields(const psSECTION& section, const char* context) override;

    float playerRiseHeight = 2.5f;
    float playerRiseTime = -1.0f;   // negative: the square root of the height
    float maxZeroGJumpDist = 0.0f;
    float timeSmoothChange = 0.0f;
    bool isForcedZeroGravity = false;
    bool isSmoothChange = false;
};

class domGRAVITY : public gsDOMAIN {
public:
    // After the volume is built: a domain of strength 0 that is not forced
    // to zero gravity takes the negated volume axis as its direction.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    bool Init(intptr_t data) override;
    // Leaves the system's list of gravity domains.
    ~domGRAVITY() override;
    void Term() override;
    // The volumes follow their instance; the box in the system's list too.
    void UpdateVolumes() override;
    // After the domain's own lock work: the observer, the system's dirty flag.
    void ApplyLock() override;
    void ApplyUnlock() override;

    // The description's values (the defaults without one).
    float GetMaxZeroGJumpDist() const;
    const domGRAVITY_DESC& GetGravityDesc() const;

    // "<name>_gravdir": the first entity of that exact name gives its forward
    // axis as the direction and, unless forced to zero gravity, the world
    // gravity strength.
    void ResolveDirectionObject();

    droGRAVITY_SOURCE& GetSource() { return m_source; }
    const droGRAVITY_SOURCE& GetSource() const { return m_source; }

private:
    friend class domGRAVITY_SYS;

    // The embedded source answers from its domain.
    class SOURCE final : public droGRAVITY_SOURCE {
    public:
        explicit SOURCE(domGRAVITY& domain) : m_domain(domain) {}
        // True with a strength; otherwise the box moved by -2 x direction
        // against the volume.
        bool Accepts(const m3dOBOX& box) const override;
        float GetPlayerRiseHeight() const override;
        float GetPlayerRiseTime() const override;
        bool IsSmoothChange() const override;
        float GetSmoothChangeTime() const override;
        bool IsDirectionFromObject() const override { return directionFromObject; }
        int32_t GetOwnerNetId() const override;
        void GetName(dsSTRING& out) const override;

    private:
        domGRAVITY& m_domain;
    };

    void TakeVolumeAxis();
    void NotifyLockChange();
    // The system's list of gravity domains (null when the domain has no
    // gravity domain system).
    domGRAVITY_SYS* GravitySystem() const;

    SOURCE m_source{*this};
    domGRAVITY_SYS* m_listedIn = nullptr;   // the system whose list holds the domain
};

// Called when a gravity domain is locked or unlocked.
using droGRAVITY_LOCK_OBSERVER = void (*)();

class domGRAVITY_SYS : public gsDOMAIN_SYS {
public:
    ~domGRAVITY_SYS() override;

    // The changed flag is cleared; a set dirty flag raises it and clears.
    void Update() override;
    // The domains are removed, then the zones freed.
    void LevelEnd() override;
    // The level has loaded: each domain resolves its direction entity; the
    // dirty and changed flags are cleared.
    void OnLevelLoading() override;

    // The source of the first unlocked domain whose volume contains the
    // point; null when none.
    droGRAVITY_SOURCE* FindSourceAtPoint(const m3dV& point) const;
    // The first unlocked domain with a corner of the box in its volume (all
    // eight corners of a domain before the next).
    droGRAVITY_SOURCE* FindSourceForBox(const m3dOBOX& box) const;
    // A new zone at the end of the list; its id.
    int32_t AddZone(const droGRAVITY_ZONE_PARAMS& params);
    // Frees the zone with the id; an unknown id does nothing.
    void RemoveZone(int32_t id);
    // -1 and unknown ids: null. The domain registered under the id answers
    // its source when it is a gravity domain.
    droGRAVITY_SOURCE* FindSourceByNetId(int32_t netId) const;

    // True during the one update after a domain was locked or unlocked.
    bool IsChanged() const { return m_changed; }
    void MarkDirty() { m_dirty = true; }
    int32_t GetZoneCount() const { return m_zones.Count(); }
    droGRAVITY_ZONE* GetZone(int32_t index) const { return m_zones[index]; }

    static void SetLockObserver(droGRAVITY_LOCK_OBSERVER observer);
    static droGRAVITY_LOCK_OBSERVER GetLockObserver();

    // The list of gravity domains: a started domain joins it at its end, an
    // ended one leaves it; SetDomainBox keeps its box current. A domain
    // whose volume holds no triangle contains every point: its box is the
    // whole world.
    void AddGravityDomain(domGRAVITY* domain);
    void RemoveGravityDomain(const domGRAVITY* domain);
    void SetDomainBox(const domGRAVITY* domain);
    // Called by the domain as it joins and leaves.
    int32_t GetGravityDomainCount() const { return m_gravityDomains.Count(); }
    // The domain at the position of the list (0 .. count - 1).
    domGRAVITY* GetGravityDomain(int32_t index) const { return m_gravityDomains[index].domain; }

private:
    // A gravity domain and its volume's world box, slightly widened so that
    // the volume's own tolerances stay inside it.
    struct DOMAIN_ENTRY {
        m3dBOX box;
        domGRAVITY* domain;   // not owned
    };

    void FreeZones();

    dsVECTOR<DOMAIN_ENTRY> m_gravityDomains;   // in the order the domains started
    dsVECTOR<droGRAVITY_ZONE*> m_zones;        // owned, in creation order
    bool m_dirty = false;
    bool m_changed = false;
};

// The system made by the registration; null before it and after the
// release.
domGRAVITY_SYS* droGetGravityDomainSystem();
// Releases what droRegisterGravityDomain made: the gravity domain system
// leaves the actor manager and the default source is freed.
void droReleaseGravityDomains();
