// "explosive", "expl_anim" and "expl_phys": the explosive property
// (propEXPL), which makes its owner blow up once.
//
// Explode(instigator) requests the explosion: only the first request counts
// (the requested bit). An owner without a "prop_syncable_entity" explodes at
// once (ExplodeLocal). A networked owner explodes on every machine through
// the interface "propEXPL" (prop_expl_mp.cpp): a managed entity sends the
// network event "msg_propEXPL_Explode" while a session runs; else the
// machine that hosts the entity sends "MP_EXPLODE" to every client, itself
// included, and every other machine waits for it.
//
// ExplodeLocal(instigator id) runs once (the exploded bit): it sets the
// owner's state bit "EXPLODE" (a position of 64 or more sets nothing),
// raises "OnExplode" on the property's script object, deals the "damage"
// list from the world centre of the node "objDmgCenter" (else the owner's
// position), the instigator (else the owner) as shooter, "nameWpnType" as
// both weapon types; a networked owner hosted elsewhere deals it only while
// received world state is applied (APP_APPLYING_HOST_STATE), which is clear
// while the dispatchers run. It then creates the "sfx" effects, kills the
// owner's health property ("main", without a second explosion) and, unless
// that health keeps its entity ("isKeepEntAlive"), removes the owner. An
// owner without health is neither killed nor removed.
//
// Description keys after the syncable property's: "damage" (attack
// dispatchers, dmg_dispatcher_list.h; a missing key keeps the list),
// "objDmgCenter" and "nameWpnType" (empty when missing, also in a derived
// class), "sfx" (the section itself, then each sub-section in key order, is
// one effect: "objCenter" (placement node; empty or not found: the owner's
// matrix), "class" (an effect without one is dropped), "isAlignObjCenter"
// (keep the placement's rotation, else only its position),
// "isShowOnlyOnSurface" (only when the collision world has something
// within 0.5 of the owner); a missing key keeps the list). Effects are
// named after the owner with "_sfx", cut to 63 characters.
//
// Script: "Explode" (the calling object's explosive explodes, its owner the
// instigator) and the event "OnExplode".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_natives_desc.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_dispatcher_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/mpactor/prop_syncable.h"

class mpSYNC_INTERFACE;

// One effect of "sfx".
struct propEXPL_SFX {
    dsSTRING objCenter;
    dsSTRING cls;
    bool isAlignObjCenter = false;
    bool isShowOnlyOnSurface = false;
};

// The longest effect name, "_sfx" included.
inline constexpr uint32_t propEXPL_SFX_NAME_MAX = 63;
// The radius of the surface test of "isShowOnlyOnSurface".
inline constexpr float propEXPL_SURFACE_RADIUS = 0.5f;

class propEXPL_DESC : public propNATIVES_DESC<propSYNCABLE_DESC> {
public:
    // The mask of "explosive", which the three classes share.
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    dmgDISPATCHER_LIST damage;
    dsSTRID nameWpnType;
    dsSTRING objDmgCenter;
    dsVECTOR<propEXPL_SFX> sfx;

protected:
    sslNATIVE_LIST& Natives() const override;
};

// "expl_phys": its owners are rigid bodies ("phys_rb").
class propEXPL_PHYS_DESC : public propEXPL_DESC {
public:
    const dsCLASS_MASK& GetOwnerMask() const override;
};

// State bits of propEXPL.
enum : uint32_t {
    propEXPL_REQUESTED = 0x1,
    propEXPL_EXPLODED = 0x2,
};

class propEXPL : public propSYNCABLE, public propEXPLOSIVE {
public:
    propEXPL() : m_syncHolder(*this) {}

    // See the top; a second request does nothing.
    void Explode(iaIACTOR* instigator) override;
    bool HasExploded() const override { return (m_state & propEXPL_EXPLODED) != 0; }
    // The explosion here, once; -1 or an id this machine does not know: no
    // instigator.
    void ExplodeLocal(int32_t instigatorId);

    uint32_t GetState() const { return m_state; }
    int32_t GetInstigatorId() const { return m_instigatorId; }

    // A new host of a managed owner: "onManagedHostChanged" to the
    // interface's handlers.
    void OnManagedHostChanged(int32_t client) override;
    // The new host `client`: when it is this machine and the request is
    // pending (requested, not exploded), the request goes out again.
    void ResendPending(int32_t client);

    // What the named handlers reach the property through.
    class SYNC_HOLDER final : public mpSYNC_HOLDER {
    public:
        explicit SYNC_HOLDER(propEXPL& owner) : property(owner) {}
        SYNC_HOLDER(const SYNC_HOLDER&) = delete;
        SYNC_HOLDER& operator=(const SYNC_HOLDER&) = delete;
        mpSYNC_INTERFACE* GetSyncInterface() override;
        propEXPL& property;
    };
    // Sends are held: mpIsSendHeld, or an owner with neither an owner
    // reference nor a syncable entity ("Missing prop_syncable_entity on
    // object NAME", once per property).
    bool IsMpSendHeld();

private:
    const propEXPL_DESC* ExplDesc() const { return dynamic_cast<const propEXPL_DESC*>(GetDesc()); }
    void DealDamage(const propEXPL_DESC& desc, entENTITY* instigator);
    bool LiesOnSurface() const;
    void SpawnEffect(const propEXPL_SFX& effect) const;
    // "MP_EXPLODE" to every client (this machine's copy included).
    void SendExplode();
    // "msg_propEXPL_Explode" about the owner's entity.
    void SendManagedExplode();

    SYNC_HOLDER m_syncHolder;
    uint32_t m_state = 0;
    int32_t m_instigatorId = -1;
    bool m_missingIdentityReported = false;
};

// The local index of "MP_EXPLODE" in "propEXPL".
inline constexpr int32_t propEXPL_MSG_EXPLODE = 2;

// The interface "propEXPL" (built on first use): "MP_EXPLODE" {the owner's
// context, the instigator id in the entity-id form} runs ExplodeLocal on
// the receiver's explosive (dropped when the entity is not there), and the
// event handlers "onManagedClientSync" (nothing), "onManagedHostChanged"
// (ResendPending) and "msg_propEXPL_Explode" (ExplodeLocal).
mpSYNC_INTERFACE& propExplInterface();

// The record of "MP_EXPLODE" and "msg_propEXPL_Explode": the instigator's
// network entity id (-1 none) in the entity-id form. Reading fails for a
// short record.
void propWriteExplodeData(ds::BIT_STREAM& stream, int32_t instigatorId);
bool propReadExplodeData(const uint8_t* bytes, uint32_t size, int32_t& instigatorId);

// Registers "explosive" under "prop_syncable", "expl_anim" and "expl_phys"
// under it (once); true, nothing done, without the property registry;
// false without "prop_syncable".
bool explosiveRegister();
