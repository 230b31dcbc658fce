// The sniper rifle's pointer "sfx_sniper_rifle_ray" (under "sfx_pointer"):
// a beam from a node of the weapon's model to where its holder aims, a
// spot entity where it meets something, and a lens flare that another
// local player's view shows when it looks straight down the beam.
//
// Keys after the pointer's: "namePtrObj", the node of the owner's model the
// beam starts at (without it the effect draws nothing); "nameCdtPointer",
// the class of the spot entity (named "sniper_pointer"; none: no spot).
//
// It is the weapon entity's effect "pointer", initialised with that entity
// by the entity's effect list (or wsFindSniperRay) before it first starts
// or advances. Each frame while it plays:
//   - the end: the holder's aim target ("weapon__request_tgt", else the
//     weapon's last target; neither: 1000 along the shot direction), for a
//     holder another machine has authority over the end that machine sent;
//     a target more than 15 degrees off the shot direction is bent toward
//     it by 15 / angle of the way from the straight-ahead point;
//   - the beam: the start node to 1000 along the end's direction, cut at
//     the first hit (the player shot filter, ignoring holder and weapon);
//     the spot 0.01 in front of the surface, facing its normal, the beam
//     ending there; a miss hides the spot and, without "isShowNoCD",
//     draws no beam;
//   - the flare, per local player's view: on at the beam's start when that
//     view's camera lies within 0.006366197 rad of the beam's line looking
//     back along it, off otherwise and always in the holder's own view;
//     a single local player holding it updates nothing.
// Start and Stop send the pointer's state ("MP_SNIPER_POINTER") when this
// machine has authority over the holder, except while a received message
// is applied; they show and hide the spot.
//
// Main thread; the vertices under the effects lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/env/env_flares.h"
#include "engine/fx/sfx_pointer.h"

class m3dOBJECT;
class objINSTANCE;
class wpnWEAPON;

inline constexpr const char wsSNIPER_RAY_CLASS[] = "sfx_sniper_rifle_ray";
inline constexpr const char wsSNIPER_FLARE[] = "sniper_flash_flare.ps";

class wsSNIPER_RAY_DESC : public sfxPOINTER_DESC {
public:
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void DeclareFields(const psSECTION& section, const char* context) override;
    static dsCLASS_MASK& ClassMask();

    dsSTRING namePtrObj;
    dsSTRID nameCdtPointer;
};

class wsSNIPER_RAY : public sfxPOINTER {
public:
    // The largest bend of the beam toward its target, degrees.
    static constexpr float MAX_BEND = 15.0f;
    static constexpr float BEAM_LENGTH = 1000.0f;
    static constexpr float SPOT_OFFSET = 0.01f;
    // The half-angle of the flare's cone about the beam, radians.
    static constexpr float FLARE_ANGLE = 0.006366197f;

    wsSNIPER_RAY(sfxDESC* desc, dsSTRID name);
    // Removes the spot from the world and the flare from the flares.
    ~wsSNIPER_RAY() override;

    void Init(entENTITY* owner) override;
    void Start() override;
    void Stop() override;
    void HideFlare(int32_t view) override;
    void UpdateVisibility() override;
    void UpdateTexCoords() override;
    void UpdateGeometry() override;

    // Where the beam points (see the top); false (end unchanged) without a
    // weapon.
    bool GetPointerEnd(m3dV& end);
    // The end another machine sent.
    void SetSyncedEnd(const m3dV& point) { m_syncedEnd = point; }
    const m3dV& GetSyncedEnd() const { return m_syncedEnd; }

    bool HasStartNode() const { return m_node != nullptr; }
    entENTITY* GetSpot() const { return m_spot.Get(); }
    gsFLARE* GetFlare() const { return m_flare.Get(); }
    const wsSNIPER_RAY_DESC* RayDesc() const;

private:
    wpnWEAPON* Weapon() const;
    // The start node's world position; false without the node.
    bool StartPosition(m3dV& out) const;
    void SendState(bool on);
    void ShowSpot(bool show);

    objINSTANCE* m_instance = nullptr;
    m3dOBJECT* m_node = nullptr;
    dsWEAK_REF<entENTITY> m_spot;
    // The manager owns the flare and may delete it first (its level ends).
    dsWEAK_REF<gsFLARE> m_flare;
    m3dV m_syncedEnd = {0.0f, 0.0f, 0.0f};
    bool m_started = false;
};

// Registers "sfx_pointer" (when missing) and the class under it; true
// without the effect registry (a tool).
bool wsRegisterSniperRay();
// The weapon's pointer: the effect "pointer" of its entity when it is a
// sniper ray, initialised with that entity the first time; null otherwise.
wsSNIPER_RAY* wsFindSniperRay(wpnWEAPON& weapon);
// A received "MP_SNIPER_POINTER": the weapon's pointer takes the point as
// its synchronised end and starts or stops. Nothing without a pointer.
void wsApplyReceivedPointer(wpnWEAPON& weapon, const m3dV& point, bool visible);
