// The weapon list: the weapons a character carries, in named slots, with
// its ammunition storage and the upgrade grades of each weapon type.
//
// Three property classes share this code: "wpn_list_base" (under
// "prop_syncable"; the slot table, the listeners, the current slot, show,
// hide and suspension, and every weapon-list operation with an empty
// answer), "wpn_list" (the full list of single player and of the machine
// that owns a character) and "wpn_list_mp" (the replica other machines
// make, whose class name "wpn_list" reports as its client class name).
// propFindWpnListBase and propFindWpnList find them.
//
// Slots are active (the weapon is in use, in a hand) or take-off (a place
// on the body where a weapon is carried). A weapon kind names its active
// slot and its take-off slots; "noslot" among them means none and "self"
// marks a weapon that belongs to the body, which the list never destroys.
// The list holds weak references: a weapon destroyed elsewhere leaves its
// slot reading as empty.
//
// The class section's keys, in reading order (a missing key keeps the value
// already held, so a derived class inherits it):
//   isNoSync         bool: the list writes no creation record, sends nothing
//   weapons { KIND { class_name, slotActive, isDrop, grades [..],
//                    slotTakeOff [..] } ... }
//   slots { SLOT { objName = "node" | { TAG = "node" ... }, isActive,
//                  defaultWpn, defaultUpgrade } ... }
//   predefineSlots { SLOT = KIND ... }
//   ammo_storage { AMMO_TYPE { ammoMax, ammoInitial, ammoInitialClip } }
//   wpnShowUIForced [KIND ..]
// After reading, a kind whose slotActive names no slot gets the last slot;
// a take-off list without "noslot" keeps only slot names, and an emptied
// one becomes {"noslot"}. A class with no slot at all is refused (logged;
// the list does not initialise).
//
// Events to the listeners (Subscribe), ids "wpn_list__NAME" (wpnListEventId):
// "cur_wpn_changed", "wpn_created", "wpn_deleted", "wpn_activate",
// "wpn_deactivate", "cur_ammo_changed" with a WPN_EVENT_ARG; "list_changed"
// with a std::vector<WPN_LIST_INFO>; "reset" with none; the switch requests
// ("start_wpn_change", "on_switch" ...) with a WPN_LIST_EVENT_INFO.
//
// Main thread only; events are delivered synchronously in firing order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/attack/wpn_ammo_storage.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpactor/prop_syncable.h"

class entENTITY;
class fioFILE;
class psSECTION;

// The id "wpn_list__NAME", interned on first use.
dsSTRID wpnListEventId(const char* name);

struct WPN_EVENT_ARG {
    wpnWEAPON* weapon = nullptr;
    bool flag = false;
};

struct WPN_LIST_EVENT_INFO {
    dsSTRID slotNameFrom;
    dsSTRID slotNameTo;
    bool changeInProgress = false;
};

// One entry of "list_changed": ammunition -1 when not known.
struct WPN_LIST_INFO {
    dsSTRID hudType;
    dsSTRID slotName;
    float totalAmmo = -1.0f;
    float clipAmmo = -1.0f;
};

// One weapon kind the list can hold; its name is the weapon's name in the list.
struct WPN_TYPE_DESC {
    dsSTRID name;
    dsSTRID wpnType;   // null after reading; the weapon class's type at initialisation
    dsSTRING className;
    bool isDrop = true;
    std::vector<dsSTRID> slotTakeOff;
    dsSTRID slotActive;
    std::vector<dsSTRING> grades;   // classes of grade 1, 2 ...; grade 0 is className

    bool CanTakeOff(dsSTRID slot) const;
    // "self" is among the take-off slots: a body weapon.
    bool IsSelf() const;
};

struct WPN_SLOT_DESC {
    dsSTRID name;
    std::vector<std::pair<dsSTRID, dsSTRING>> objName;   // tag -> node name
    int32_t defaultWeapon = -1;
    int32_t defaultUpgrade = -1;
    bool isActive = false;
};

// The parameters of one list class, shared by all its lists.
struct WPN_LIST_PARAMS {
    bool isNoSync = false;
    std::vector<WPN_TYPE_DESC> weapons;
    std::vector<WPN_SLOT_DESC> slots;
    std::vector<int32_t> wpnShowUIForced;
    dsREF_PTR<wpnAMMO_STORAGE_PARAMS> ammoParams;

    // Reads the section on top of what is held (see the top). False, with
    // the reason in `error`, when the class ends up with no slot.
    bool Read(const psSECTION& section, dsSTRING& error);
    // Index of the kind or slot of that name; -1.
    int32_t FindWeapon(dsSTRID name) const;
    int32_t FindSlot(dsSTRID name) const;
    // The slot's default weapon from a weapon name: "empty" or an unknown
    // name gives -1, so does a kind that does not fit the slot.
    void ValidateSlotDefault(WPN_SLOT_DESC& slot, dsSTRID weaponName) const;
};

// The grade of a weapon type: the class of its weapons and the modifiers the
// firing code reads at each use.
struct WPN_GRADE {
    dsSTRING className;
    float damage = 1.0f;
    float zoom = 1.0f;
    float projectileSpeed = 1.0f;
    float spread = 1.0f;
    float clip = -1.0f;   // added to every clip's capacity when above 0
    float splashRadiusInner = 1.0f;
    float splashRadius = 1.0f;
    bool explodeOnCollision = false;
};

struct WPN_UPGRADE_STATE {
    dsSTRID wpnType;
    std::vector<WPN_GRADE> grades;   // 0: the kind's class_name; g: its g-th grade class
    int32_t currentGrade = 0;
};

struct WPN_SLOT {
    dsSTRID name;
    dsWEAK_REF<wpnWEAPON> weapon;
};

class wpnLIST_BASE_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "wpn_list_base" (propKIND_WPN_LIST_BASE).
    const dsCLASS_MASK& GetClassMask() const override;
    // The synchronised property's keys, then the list's (see the top).
    void ReadParams(const psSECTION& section, const char* context) override;

    const WPN_LIST_PARAMS& GetParams() const { return m_params; }
    WPN_LIST_PARAMS& GetParams() { return m_params; }
    // The class has no slot: its lists do not initialise.
    bool IsRefused() const { return m_refused; }

private:
    WPN_LIST_PARAMS m_params;
    bool m_refused = false;
};

class wpnLIST_DESC : public wpnLIST_BASE_DESC {
public:
    // The mask of "wpn_list" (propKIND_WPN_LIST).
    const dsCLASS_MASK& GetClassMask() const override;
};

class wpnLIST_BASE : public propSYNCABLE {
public:
    using HANDLER = void (*)(void* context, void* data);

    // --- the weapon-list operations (empty answers here) ---------------------
    virtual bool DoPickWeapon(wpnWEAPON* /*weapon*/) { return false; }
    virtual bool DoPickAmmo(dsSTRID /*ammoType*/, float /*amount*/) { return false; }
    virtual bool DoPickAmmoCheck(dsSTRID /*ammoType*/, float /*amount*/) { return false; }
    virtual bool IsCanPickWeaponAuto(wpnWEAPON* /*weapon*/) { return false; }
    virtual bool IsCanPickAmmo(dsSTRID /*ammoType*/) { return false; }
    virtual bool HasNonEmptyTakeOffWeapon() { return false; }
    virtual wpnWEAPON* CreateWeapon(dsSTRID /*kind*/) { return nullptr; }
    virtual bool GiveDamageUpgrade(dsSTRID /*kind*/, float /*value*/) { return false; }
    virtual bool GiveZoomUpgrade(dsSTRID /*kind*/, float /*value*/) { return false; }
    virtual bool GiveProjectileUpgrade(dsSTRID /*kind*/, float /*value*/) { return false; }
    virtual bool GiveSpreadUpgrade(dsSTRID /*kind*/, float /*value*/) { return false; }
    virtual bool GiveClipUpgrade(dsSTRID /*kind*/, float /*value*/) { return false; }
    virtual bool GiveSplashRadiusUpgrade(dsSTRID /*kind*/, float /*inner*/, float /*outer*/) { return false; }
    virtual bool GiveExplodeOnCDTUpgrade(dsSTRID /*kind*/, bool /*on*/) { return false; }
    virtual bool GiveWeaponUpgrade(dsSTRID /*kind*/, int32_t /*grade*/) { return false; }
    virtual int32_t GetWeaponUpgradeId(dsSTRID /*kind*/) { return -1; }
    virtual bool RefillClip(dsSTRID /*kind*/) { return false; }
    virtual void HideWeapon() {}
    virtual void ShowWeapon() {}
    virtual wpnWEAPON* GetCurWeapon() { return nullptr; }
    // The weapon in the slot of that name; null for an unknown or empty slot.
    virtual wpnWEAPON* GetWeapon(dsSTRID slot) const;
    virtual bool IsWeaponExist(dsSTRID /*kind*/) { return false; }
    virtual bool RemoveWeapon(dsSTRID /*slot*/) { return false; }
    virtual bool RemoveWeaponByName(dsSTRID /*kind*/) { return false; }
    virtual void RemoveAllWeapons() {}
    virtual bool ThrowWeapon(dsSTRID /*slot*/, bool /*dropReserve*/) { return false; }
    virtual void ThrowAllWeapons(bool /*dropReserve*/) {}
    virtual void ResetToDefault() {}
    virtual dsSTRID GetSlotByWeaponType(dsSTRID /*wpnType*/) { return dsSTRID(); }
    virtual dsSTRID GetSlotByWeaponName(dsSTRID /*kind*/) { return dsSTRID(); }
    virtual dsSTRID GetWeaponTypeBySlot(dsSTRID /*slot*/) { return dsSTRID(); }
    virtual dsSTRID GetWeaponPickSlot(wpnWEAPON* /*weapon*/) { return dsSTRID(); }
    virtual bool SaveWpnList(fioFILE* /*file*/) { return false; }
    virtual bool LoadWpnList(fioFILE* /*file*/) { return false; }
    virtual bool SetStorageAmmo(dsSTRID /*ammoType*/, float /*amount*/) { return false; }
    virtual void SetSlotTag(dsSTRID /*tag*/) {}
    virtual void SetChangeInprogressFlag(bool /*on*/) {}
    // The replica's operations (the messages of other machines).
    virtual wpnWEAPON* FindWeaponById(int32_t /*id*/) { return nullptr; }
    virtual bool IsActiveSlot(int32_t /*slot*/) const { return false; }
    virtual wpnWEAPON* CreateWeaponFromRecord(const dsSTRING& /*className*/, int32_t /*id*/) { return nullptr; }
    virtual void RemoveReplicaWeapon(wpnWEAPON* /*weapon*/) {}
    virtual void PlaceSlotWeapon(int32_t /*slot*/, wpnWEAPON* /*weapon*/, const dsSTRING& /*nodeName*/) {}

    // --- property operations shared by both lists ------------------------------
    // Every held weapon's entity shown, then each weapon's state machine
    // reset and armed (active slot) or disarmed.
    void OnShow() override;
    // Every weapon's machine reset and disarmed, then its entity hidden.
    void OnHide() override;
    // Bit 1 of the suspend mask of each weapon in an active slot other than
    // "self", set or cleared.
    void OnSuspendChanged(bool suspended) override;
    // The instance of every held weapon marked for a new world matrix.
    void PostUpdate() override;
    // The owner's one-value notices, forwarded to every held weapon's entity.
    void OnValue(const dsDATA& value) override;
    void OnHookValue(const dsDATA& value) override;

    // --- listeners ------------------------------------------------------------
    void Subscribe(dsSTRID eventId, HANDLER handler, void* context);
    // Every handler registered with the context.
    void Unsubscribe(void* context);
    // Each handler of the id, in registration order.
    void Fire(dsSTRID eventId, void* data);

    // --- slots ------------------------------------------------------------------
    const std::vector<WPN_SLOT>& GetSlots() const { return m_slots; }
    int32_t FindSlotIndex(dsSTRID name) const;
    // The slot's weapon; null outside the slots or when it is empty.
    wpnWEAPON* GetSlotWeapon(int32_t slot) const;
    dsSTRID GetCurrentSlot() const { return m_currentSlot; }
    // The weapon of the current slot; null when none (the camera's aim).
    wpnWEAPON* GetCurrentWeapon() const { return GetSlotWeapon(FindSlotIndex(m_currentSlot)); }
    // The class parameters; an empty table without a list description.
    const WPN_LIST_PARAMS& GetParams() const;
    // The kind of a weapon (its name in the list); null when unknown.
    const WPN_TYPE_DESC* FindKind(const wpnWEAPON* weapon) const;

protected:
    wpnLIST_BASE_DESC* ListDesc() const { return dynamic_cast<wpnLIST_BASE_DESC*>(GetDesc()); }
    // Sends the reset event, then idle_inst or disarm_inst.
    static void ArmWeapon(wpnWEAPON& weapon, bool active, bool reset);

    std::vector<WPN_SLOT> m_slots;
    dsSTRID m_currentSlot;

private:
    struct LISTENER {
        dsSTRID eventId;
        HANDLER handler;
        void* context;
    };
    std::vector<LISTENER> m_listeners;
};

class wpnLIST : public wpnLIST_BASE, public dsEVENT_HANDLER {
public:
    wpnLIST();
    ~wpnLIST() override;

    // Resolves the kinds' weapon types, builds the ammunition storage and
    // listens to "OnHUDUpdateRequest"; false for a refused class.
    bool Init() override;
    // ResetSlots.
    void OnLevelStart() override;
    // ClearAllAndEmptyAmmo, then the property's own termination.
    void Term() override;
    // The creation record for the replica on other machines; sets the
    // synchronised flag. Nothing for an isNoSync class.
    void WriteState(ds::BIT_STREAM& stream) override;
    // "wpn_list_mp".
    static const char* GetClientClassName() { return "wpn_list_mp"; }
    // "OnHUDUpdateRequest": FireListChanged, then cur_wpn_changed.
    void HandleEvent(const dsEVENT* event) override;

    // --- operations of the base built here ------------------------------------
    void HideWeapon() override;
    void ShowWeapon() override;
    void OnShow() override;
    void OnHide() override;
    wpnWEAPON* GetCurWeapon() override { return GetCurrentWeapon(); }
    bool HasNonEmptyTakeOffWeapon() override;
    // ClearAllAndEmptyAmmo, ResetSlots, then "reset".
    void ResetToDefault() override;
    void SetSlotTag(dsSTRID tag) override { m_slotTag = tag; }
    void SetChangeInprogressFlag(bool on) override { m_changeInProgress = on; }
    bool IsActiveSlot(int32_t slot) const override;

    // --- slot operations ----------------------------------------------------------
    void ResetSlots();
    void SetSlotWeapon(int32_t slot, wpnWEAPON* weapon);
    void DestroyWeapon(wpnWEAPON* weapon);
    void ClearSlot(int32_t slot);
    void MoveSlotWeapon(const WPN_LIST_EVENT_INFO& info);
    void FireListChanged();
    void FireCurWeaponChanged(bool flag);
    void FireAmmoChanged(const char* ammoType);
    void ClearAllAndEmptyAmmo();
    void ResolveWpnTypes();
    int32_t FindFreeTakeOffSlot(int32_t kind) const;
    wpnWEAPON* FindWeaponByWpnType(dsSTRID wpnType) const;
    dsSTRING GetSlotObjName(int32_t slot, dsSTRID tag) const;
    dsSTRID FindBestTakeOffWeapon() const;
    dsSTRID FindCycledWeaponSlot(dsSTRID slot, int32_t step) const;
    void ResolveSlotPair(WPN_LIST_EVENT_INFO& pair) const;
    // The current grade of the type's upgrade state; null when the list has
    // none for it. Builds nothing.
    const WPN_GRADE* FindCurrentGrade(dsSTRID wpnType) const;
    // The upgrade state of the kind, built (grade 0 current) when missing;
    // null for an index outside the weapons table.
    WPN_UPGRADE_STATE* FindOrAddUpgradeState(int32_t kind);

    // --- creation (wpn_create.cpp) ------------------------------------------------
    // A weapon of the kind at the grade (-1, or outside the grade records:
    // the current one); null when it cannot be made.
    wpnWEAPON* CreateWeaponOfKind(int32_t kind, int32_t grade);

    wpnAMMO_STORAGE* GetAmmoStorage() const { return m_storage.Get(); }
    const std::vector<WPN_UPGRADE_STATE>& GetUpgradeStates() const { return m_upgrades; }
    bool IsSynchronised() const { return m_synchronised; }
    dsSTRID GetSlotTag() const { return m_slotTag; }
    int32_t GetWeaponCounter() const { return m_weaponCounter; }

private:
    std::vector<WPN_UPGRADE_STATE> m_upgrades;
    dsREF_PTR<wpnAMMO_STORAGE> m_storage;
    int32_t m_weaponCounter = 0;
    int32_t m_hudEvent = -1;
    dsSTRID m_slotTag{"default"};
    bool m_synchronised = false;
    bool m_changeInProgress = false;
};

// The weapon list of an entity's property tree ("wpn_list"); null when it
// has none.
wpnLIST* wpnFindList(iaIACTOR* entity);
// The grade the firing code reads: FindCurrentGrade of the entity's first
// "wpn_list" (a replica does not count); null without one.
const WPN_GRADE* wpnFindCurrentGrade(iaIACTOR* shooter, dsSTRID wpnType);

// The shared creation of a weapon or item entity of class C: named by the
// instance parameters, placed by their matrix; null when the class is "-",
// unknown, or its entity does not start.
entENTITY* wpnCreateWeaponEntity(const dsSTRING& className, const char* name, const m3dMATR& placement, float scale);
// A dropped weapon item: an entity of the class named CLASS_itm at the
// transform, told "SetAmmo(ammo)" and, when its script has it,
// "OnThrow(thrower)"; its physics woken. Nothing when it cannot be made.
entENTITY* wpnCreateWeaponItem(const m3dMATR& transform, const dsSTRING& className, int32_t ammo, entENTITY* thrower);
// The replica's creation of a weapon the owner announced: a weapon of the
// class with that weapon id, adopted by the list (set_user, wpn_created,
// its syncable entity's pair); null, changing nothing, when it cannot be
// made. The replica keeps the returned weapon.
wpnWEAPON* wpnCreateWeaponFromRecord(wpnLIST_BASE& list, const dsSTRING& className, int32_t id);

// Registers "wpn_list_base" under "prop_syncable" and "wpn_list" under it;
// true when both are registered (or without a property registry).
bool wpnRegisterListClasses();
