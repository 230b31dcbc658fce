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
#include "engine/damage/wpn_list_items.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/ssl/ssl_obj_ref.h"

class entENTITY;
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

    // The property build, then RegisterNatives on the class built.
    bool BuildClass(bool argument, bool force) override;
    // The base step, then, unless skipNatives or the class has them, the 36
    // script functions (wpn_list_bind.cpp); 0 when one fails to register.
    int RegisterNatives(const sslCLASS_REF& cls) override;
    bool HasScriptInterface() const override { return true; }

    const WPN_LIST_PARAMS& GetParams() const { return m_params; }
    WPN_LIST_PARAMS& GetParams() { return m_params; }

    // Set by a class that registers no script functions.
    bool skipNatives = false;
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

class wpnLIST_BASE : public propSYNCABLE, public wpnLIST_ITEMS {
public:
    using HANDLER = void (*)(void* context, void* data);

    // Hands the weapon list's domain listener to the current machine's
    // world (wpn_list_domain.h).
    wpnLIST_BASE();

    // --- the item side the damage and attack code reads ---------------------
    // The id of the slot weapon whose entity is `item` (-1 when none holds
    // it); the entity of the slot weapon with the id (null when none); no
    // grades here (the full list keeps them).
    int32_t GetItemId(const entENTITY* item) const override;
    entENTITY* GetItemById(int32_t id) const override;
    bool GetGrade(dsSTRID, wpnGRADE&) const override { return false; }

    // --- the weapon-list operations (empty answers here) ---------------------
    // The script functions of wpn_list_bind.cpp, in their table's order
    // (HasNonEmptyTakeOffWeapon has none). "name" is a kind's name in the
    // list, "slot" a slot name; the base answers zero, false, the empty text
    // or the null object, except GetWeapon.
    virtual void DoPickWeapon(dsVECTOR_PARAM_LIST::REF /*params*/) {}
    virtual void DoPickAmmo(const dsSTRING& /*ammoType*/, int32_t /*amount*/) {}
    virtual int32_t DoPickAmmoCheck(const dsSTRING& /*ammoType*/, int32_t /*amount*/) { return 0; }
    virtual bool IsCanPickWeaponAuto(const dsSTRING& /*name*/) { return false; }
    virtual bool IsCanPickAmmo(const dsSTRING& /*ammoType*/) { return false; }
    virtual bool HasNonEmptyTakeOffWeapon() { return false; }
    virtual void CreateWeapon(const dsSTRING& /*name*/, bool /*putInActiveSlot*/, bool /*throwCompetitors*/) {}
    virtual void GiveDamageUpgrade(const dsSTRING& /*name*/, float /*value*/) {}
    virtual void GiveZoomUpgrade(const dsSTRING& /*name*/, float /*value*/) {}
    virtual void GiveProjectileUpgrade(const dsSTRING& /*name*/, float /*value*/) {}
    virtual void GiveSpreadUpgrade(const dsSTRING& /*name*/, float /*value*/) {}
    virtual void GiveClipUpgrade(const dsSTRING& /*name*/, float /*value*/) {}
    virtual void GiveSplashRadiusUpgrade(const dsSTRING& /*name*/, float /*inner*/, float /*outer*/) {}
    virtual void GiveExplodeOnCDTUpgrade(const dsSTRING& /*name*/, bool /*on*/) {}
    virtual void GiveWeaponUpgrade(const dsSTRING& /*name*/, int32_t /*grade*/) {}
    virtual int32_t GetWeaponUpgradeId(const dsSTRING& /*name*/) { return 0; }
    virtual void RefillClip(const dsSTRING& /*wpnType*/) {}
    virtual void HideWeapon() {}
    virtual void ShowWeapon() {}
    virtual sslOBJ_REF GetCurWeapon() { return sslOBJ_REF(); }
    // The script object of the slot's weapon; null for an unknown or empty
    // slot (the replica answers this one too).
    virtual sslOBJ_REF GetWeapon(const dsSTRING& slot);
    virtual bool IsWeaponExist(const dsSTRING& /*wpnType*/) { return false; }
    virtual void RemoveWeapon(const dsSTRING& /*slot*/, bool /*changeInProgress*/) {}
    virtual void RemoveWeaponByName(const dsSTRING& /*name*/) {}
    virtual void RemoveAllWeapons() {}
    virtual void ThrowWeapon(const dsSTRING& /*slot*/, bool /*dropReserve*/) {}
    virtual void ThrowAllWeapons() {}
    virtual void ResetToDefault() {}
    virtual dsSTRING GetSlotByWeaponType(const dsSTRING& /*wpnlistType*/) const { return dsSTRING(); }
    virtual dsSTRING GetSlotByWeaponName(const dsSTRING& /*name*/) const { return dsSTRING(); }
    virtual dsSTRING GetWeaponTypeBySlot(const dsSTRING& /*slot*/) const { return dsSTRING(); }
    virtual sslOBJ_REF GetWeaponPickSlot(const dsSTRING& /*name*/, bool /*pickInActiveSlot*/) const
    {
        return sslOBJ_REF();
    }
    virtual void SaveWpnList(dsVECTOR_PARAM_LIST::REF /*params*/) const {}
    virtual void LoadWpnList(dsVECTOR_PARAM_LIST::REF /*params*/) {}
    virtual void SetStorageAmmo(const dsSTRING& /*ammoType*/, int32_t /*amount*/) {}
    virtual void SetSlotTag(const dsSTRING& /*tag*/) {}
    virtual void SetChangeInprogressFlag(bool /*on*/) {}
    // The replica's operations (the messages of other machines).
    virtual wpnWEAPON* FindWeaponById(int32_t /*id*/) { return nullptr; }
    virtual bool IsActiveSlot(int32_t /*slot*/) const { return false; }
    virtual wpnWEAPON* CreateWeaponFromRecord(const dsSTRING& /*className*/, int32_t /*id*/) { return nullptr; }
    virtual void RemoveReplicaWeapon(wpnWEAPON* /*weapon*/) {}
    virtual void PlaceSlotWeapon(int32_t /*slot*/, wpnWEAPON* /*weapon*/, const dsSTRING& /*nodeName*/) {}

    // The ammunition of the type changed (a local player's weapon reloaded):
    // SendAmmoDisplay on every held weapon (each shows it when its first
    // clip draws that type).
    void OnAmmoTypeChanged(dsSTRID ammoType) override;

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
    // Each handler of the id, in registration order (one a handler adds
    // meanwhile is not called, one it removes before its turn neither).
    void Fire(dsSTRID eventId, void* data);
    // The listener table itself, keyed by the event id's text: what the
    // weapon-list controller publishes as "wpn_list".
    dsPTR_MULTIMAP& GetListenerTable() { return m_listeners; }

    // --- slots ------------------------------------------------------------------
    const std::vector<WPN_SLOT>& GetSlots() const { return m_slots; }
    int32_t FindSlotIndex(dsSTRID name) const;
    // The slot's weapon; null outside the slots or when it is empty.
    wpnWEAPON* GetSlotWeapon(int32_t slot) const;
    dsSTRID GetCurrentSlot() const { return m_currentSlot; }
    // The weapon in the slot of that name; null for an unknown or empty slot.
    wpnWEAPON* FindSlotWeapon(dsSTRID slot) const { return GetSlotWeapon(FindSlotIndex(slot)); }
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
    dsPTR_MULTIMAP m_listeners;
};

class wpnLIST : public wpnLIST_BASE, public dsEVENT_HANDLER {
public:
    wpnLIST();
    ~wpnLIST() override;

    // The factors of FindCurrentGrade (false when it finds none).
    bool GetGrade(dsSTRID wpnType, wpnGRADE& out) const override;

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

    // --- the weapon-list operations ---------------------------------------------
    // Pick-up, creation and ammunition (wpn_pick.cpp). DoPickWeapon reads
    // "type", "ammo" and "isPickInActiveSlot"; a new weapon goes where
    // PlanPick puts it, the weapons it displaces move or are thrown.
    void DoPickWeapon(dsVECTOR_PARAM_LIST::REF params) override;
    // A negative amount does nothing.
    void DoPickAmmo(const dsSTRING& ammoType, int32_t amount) override;
    int32_t DoPickAmmoCheck(const dsSTRING& ammoType, int32_t amount) override;
    bool IsCanPickWeaponAuto(const dsSTRING& name) override;
    bool IsCanPickAmmo(const dsSTRING& ammoType) override;
    void CreateWeapon(const dsSTRING& name, bool putInActiveSlot, bool throwCompetitors) override;
    sslOBJ_REF GetWeaponPickSlot(const dsSTRING& name, bool pickInActiveSlot) const override;
    bool HasNonEmptyTakeOffWeapon() override;

    // Upgrades (wpn_list_ops.cpp): the modifiers go to the current grade of
    // the kind's upgrade state (built when missing); GiveWeaponUpgrade
    // selects a grade and makes a carried weapon anew at it.
    void GiveDamageUpgrade(const dsSTRING& name, float value) override;
    void GiveZoomUpgrade(const dsSTRING& name, float value) override;
    void GiveProjectileUpgrade(const dsSTRING& name, float value) override;
    void GiveSpreadUpgrade(const dsSTRING& name, float value) override;
    void GiveClipUpgrade(const dsSTRING& name, float value) override;
    void GiveSplashRadiusUpgrade(const dsSTRING& name, float inner, float outer) override;
    void GiveExplodeOnCDTUpgrade(const dsSTRING& name, bool on) override;
    void GiveWeaponUpgrade(const dsSTRING& name, int32_t grade) override;
    // The current grade; -1 for an unknown name, 0 never upgraded.
    int32_t GetWeaponUpgradeId(const dsSTRING& name) override;
    void RefillClip(const dsSTRING& wpnType) override;

    // Visibility, removal, throwing and the queries (wpn_list_ops.cpp).
    void HideWeapon() override;
    void ShowWeapon() override;
    void OnShow() override;
    void OnHide() override;
    sslOBJ_REF GetCurWeapon() override;
    bool IsWeaponExist(const dsSTRING& wpnType) override;
    void RemoveWeapon(const dsSTRING& slot, bool changeInProgress) override;
    void RemoveWeaponByName(const dsSTRING& name) override;
    void RemoveAllWeapons() override;
    // ThrowFromSlot(slot, dropReserve, keep clip).
    void ThrowWeapon(const dsSTRING& slot, bool dropReserve) override;
    void ThrowAllWeapons() override;
    // ClearAllAndEmptyAmmo, ResetSlots, then "reset".
    void ResetToDefault() override;
    dsSTRING GetSlotByWeaponType(const dsSTRING& wpnlistType) const override;
    dsSTRING GetSlotByWeaponName(const dsSTRING& name) const override;
    dsSTRING GetWeaponTypeBySlot(const dsSTRING& slot) const override;
    // The storage amount of a type some carried weapon uses, clamped to
    // the reserve's bounds; "cur_ammo_changed" in every case.
    void SetStorageAmmo(const dsSTRING& ammoType, int32_t amount) override;
    // The empty tag is "default"; a new tag re-attaches every weapon.
    void SetSlotTag(const dsSTRING& tag) override;
    void SetChangeInprogressFlag(bool on) override { m_changeInProgress = on; }
    bool IsChangeInProgress() const { return m_changeInProgress; }
    // Save and load (wpn_save.cpp): "wpnList" {"version" 5,
    // "ammoStorageParam", "slotInfo" {SLOT: {KIND: state} | {"isEmpty"}}}
    // and "wpnClassesPreload" (the classes the players' weapons need).
    // A load of another version changes nothing; unknown slots and kinds are
    // skipped one by one, held weapons reused before new ones are made.
    void SaveWpnList(dsVECTOR_PARAM_LIST::REF params) const override;
    void LoadWpnList(dsVECTOR_PARAM_LIST::REF params) override;
    bool IsActiveSlot(int32_t slot) const override;

    // --- pick-up planning and developer commands (wpn_pick.cpp) ----------------
    struct PICK_PLAN {
        dsSTRID weapon;   // a kind's name
        bool pickIntoActiveSlot = false;
        std::vector<int32_t> throwList;           // slots whose weapons are thrown, in the order found
        std::vector<WPN_LIST_EVENT_INFO> moves;   // in the order found
    };
    // Fills the plan's throw list and moves; the slot that receives the
    // new weapon (-1 for an unknown kind).
    int32_t PlanPick(PICK_PLAN& plan) const;
    // The kind of the slot cycled to the next one the class can make.
    void NextWeaponForSlot(dsSTRID slot);
    void ReplaceSlotWeapon(int32_t kind, dsSTRID slot);
    void SetInfiniteClips(bool on);
    void RestockWeapons();

    // --- throwing (wpn_list_ops.cpp) -----------------------------------------------
    // Nothing for an empty slot; a reserve another carried weapon uses is
    // never dropped. ThrowSlotWeapon, ClearSlot, FireListChanged.
    void ThrowFromSlot(dsSTRID slot, bool dropReserve, bool keepClip);
    // The drop of the slot's weapon as an item; the weapon stays in the slot.
    void ThrowSlotWeapon(int32_t slot, bool dropReserve, bool keepClip);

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
    // The weapon description of the kind's class (its first "weapon"
    // property); null when the class is unknown or has none.
    const wpnWEAPON_DESC* FindKindWeaponDesc(const WPN_TYPE_DESC& kind) const;
    int32_t FindFreeTakeOffSlot(int32_t kind) const;
    wpnWEAPON* FindWeaponByWpnType(dsSTRID wpnType) const;
    // The first held weapon other than `skip` whose first clip draws that
    // ammunition type; null for the null type or none.
    wpnWEAPON* FindWeaponByAmmoType(dsSTRID ammoType, const wpnWEAPON* skip) const;
    // A weapon the list starts with: each of its clips' reserves set to its
    // initial amount, the clip then filled from it (wpnCLIP::InitAmount).
    void StartClips(wpnWEAPON& weapon);
    // A weapon CreateWeapon makes: each clip with a reserve has the reserve
    // set to its initial amount, is emptied (a negative capacity: takes its
    // capacity, the reserve paying the difference) and fills from it; a
    // clip without one fills to capacity.
    void FillCreatedClips(wpnWEAPON& weapon);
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

// The replica "wpn_list_mp" of another machine's list (wpn_list_mp.cpp):
// built from the owner's creation record (ReadState, when the world
// synchronisation creates the replica), then following the owner's
// messages. No weapons table, storage or logic of its own; the script
// operations keep the base's empty answers. It raises the same list events
// as the owner's list ("wpn_created", "wpn_activate", "wpn_deactivate",
// "wpn_deleted").
class wpnLIST_MP : public wpnLIST_BASE {
public:
    wpnLIST_MP();
    ~wpnLIST_MP() override;

    // The property's script object removed (when its description made
    // one), then RemoveReplicaWeapon for the weapon of every slot, in slot
    // order.
    void Term() override;
    // ReadReplicaCreationRecord.
    void ReadState(ds::BIT_STREAM& stream) override;
    // The slots (names, active flags) and their weapons from the record. A
    // record that does not read whole, claims more than its bytes hold,
    // places a weapon outside the slot table or names a weapon id twice is
    // refused: the replica is left with no slot. False then.
    bool ReadReplicaCreationRecord(ds::BIT_STREAM& stream);

    // The first weapon the replica made with the id; null when none.
    wpnWEAPON* FindWeaponById(int32_t id) override;
    // Within the record's active flags and set.
    bool IsActiveSlot(int32_t slot) const override;
    // A weapon of the class with the id (wpnCreateWeaponFromRecord), kept
    // in creation order; null when it cannot be made.
    wpnWEAPON* CreateWeaponFromRecord(const dsSTRING& className, int32_t id) override;
    // Out of its first slot and its entry (which stays, empty); its id
    // forgotten by the owner's syncable entity, "wpn_deleted", the weapon's
    // "clear_user", its entity removed.
    void RemoveReplicaWeapon(wpnWEAPON* weapon) override;
    // The slot refers to the weapon (null: empty, no event); a weapon's
    // entity follows the owner's node, then idle_inst and "wpn_activate" in
    // an active slot, else disarm_inst and "wpn_deactivate". Nothing for a
    // slot outside the table.
    void PlaceSlotWeapon(int32_t slot, wpnWEAPON* weapon, const dsSTRING& nodeName) override;

    const std::vector<uint8_t>& GetActiveFlags() const { return m_active; }
    const std::vector<dsWEAK_REF<wpnWEAPON>>& GetWeapons() const { return m_weapons; }

private:
    std::vector<uint8_t> m_active;
    std::vector<dsWEAK_REF<wpnWEAPON>> m_weapons;
};

// The weapon list of an entity's property tree ("wpn_list"); null when it
// has none.
wpnLIST* wpnFindList(iaIACTOR* entity);
// The 36 script functions in registration order, each with its actor-side
// (first) and property-side (second) callback.
class sslNATIVE_LIST;
const sslNATIVE_LIST& wpnListScriptFunctions();
// The member index the i-th function received at its last registration;
// -1 after a failure or outside the 36.
int32_t wpnListMemberIndex(int32_t i);

// The id of a script's text (the null id for the empty text).
dsSTRID wpnIdOf(const dsSTRING& text);
// The script object of a weapon: its entity's; null for none.
sslOBJ_REF wpnWeaponObject(const wpnWEAPON* weapon);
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

// Registers "wpn_list_base" under "prop_syncable", "wpn_list_mp" and
// "wpn_list" under it, their messages, and, where the controller registries
// exist, the controller "ctrl_wpn_list" and its operators (wpn_list_ctrl.h,
// wpn_ctrl_ops.h). True when the three property classes are registered (or
// without a property registry).
bool wpnRegisterListClasses();
// Hands the AI the weapon list's answers (wpn_ai_services.cpp); run by the
// list's registration.
void wpnRegisterAiServices();
