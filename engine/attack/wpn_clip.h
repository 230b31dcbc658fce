// Clips: the ammunition an attack of a weapon has ready to fire, and its
// reserve in the weapon list's ammunition storage (wpn_ammo_storage.h),
// shared by every weapon of the list using the same ammunition type.
//
// A clip description (wpnCLIP_DESC) is read from a weapon class's
// "clip_%i" section:
//   isNoClip         bool, false: nothing comes from a reserve; reloading
//                    does nothing and the reserve counts as 0
//   isUnlimitedAmmo  bool, false: never runs out; reloads to full without a
//                    reserve, which counts as 2,000,000
//   ammoClipMax      float, 0: capacity
//   ammoThrowMin     float, 0.5 x ammoClipMax: least a dropped weapon carries
//   ammoThrowMax     float, 1.0 x ammoClipMax: most a dropped weapon carries
//   ammoType         string id: the reserve's ammunition type
// ("ammo_default" never has a reserve).
//
// Charge(cost): a clip below 0 refuses (false); a cost below 0 or above the
// capacity empties it, else it loses the cost down to 0. Reload: unlimited
// fills; no-clip does nothing; with a reserve takes what fits from it;
// without one fills. SetAmount above the capacity fills and puts the rest
// in the reserve.
//
// The shared default clip (wpnDefaultClip) is the clip of every attack
// whose setup names none: unlimited, no clip, type "ammo_default".
//
// Main thread only; clips and descriptions are counted.
#pragma once

#include <cstdint>

#include "engine/attack/wpn_ammo_storage.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class psSECTION;

struct wpnCLIP_DESC : dsREF_COUNT {
    enum : uint32_t { NO_CLIP = 0x1, UNLIMITED = 0x2 };

    // The keys of the top; a null section keeps the values.
    void ReadParams(const psSECTION& section);

    dsSTRID ammoType;
    float capacity = 0.0f;
    float thrownMin = 0.5f;
    float thrownMax = 1.0f;
    uint32_t flags = 0;
};

class wpnCLIP : public dsREF_COUNT {
public:
    // A reserve amount that never runs out.
    static constexpr float UNLIMITED_RESERVE = 2000000.0f;

    wpnCLIP();

    void Bind(const wpnCLIP_DESC* desc);
    // Keeps the storage unless the type is "ammo_default" (then none).
    void SetReserveStorage(wpnAMMO_STORAGE* storage);
    // Unlimited: 2,000,000; no clip: 0; else the reserve's amount (0 without).
    float GetReserveAmount() const;
    float GetTotal() const { return ammo + GetReserveAmount(); }
    bool IsOutOfAmmo() const;
    bool IsEmpty() const { return GetTotal() <= 0.0f; }
    bool CannotReload() const;
    void Reload();
    // From the reserve's initial clip amount, or a reload when it is
    // negative; nothing without a reserve.
    void InitAmount();
    bool Charge(float cost);
    void SetAmount(float amount);
    // Fills the clip; the rest goes to the reserve. Returns what fit nowhere.
    float AddToClip(float amount);
    // Returns what did not fit in the reserve (all of it without one).
    float AddToReserve(float amount);
    void TakeFromReserve(float amount);
    // Uniform between the description's thrown least and most.
    float GetThrownAmount() const;
    // The part of the clip spent: (capacity - ammo) / capacity; 0 for a
    // capacity of 0.
    float GetSpentFraction() const;

    const wpnCLIP_DESC& GetDesc() const { return *m_desc; }
    bool IsNoClip() const { return (m_desc->flags & wpnCLIP_DESC::NO_CLIP) != 0; }
    wpnAMMO_RESERVE* GetReserve() const;
    int32_t GetReloads() const { return m_reloads; }

    float ammo = 0.0f;
    float capacity = 0.0f;
    bool unlimited = false;

private:
    dsREF_PTR<const wpnCLIP_DESC> m_desc;
    dsREF_PTR<wpnAMMO_STORAGE> m_storage;
    int32_t m_reloads = 0;
};

// The shared default clip (made on first use).
wpnCLIP* wpnDefaultClip();
