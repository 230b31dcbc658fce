// The gravity-link equipment the player wears: the property "prop_grap_mng"
// (under "prop_ent") with its battery, upgrades and visible equipment.
//
// Class keys (each merging into what a parent class gave):
//   isOn                  bool, false: the equipment starts shown (true) or
//                         hidden
//   defaultUpgrade        string: the upgrade made current at set-up
//   listGrapplerObjNames  array: owner objects shown while on
//   upgrades { NAME { idUpgrade int 0; property, pumpLowCategory,
//     pumpHighCategory, manipCategory (arrays of names, each set kept
//     sorted and unique); nameObj (array: the indicator's objects of the
//     upgrade); pumpRadiusLow, pumpRadiusHigh float 3; extraAmmo int 0 } }
//     (a repeated name updates its entry, a new one is appended)
//   indicatorLocator, indicatorClass  strings: the owner object the
//     indicator entity of that class is made at and then rides on (no
//     class: no indicator); it is hidden from a camera with its owner
//   indicatorLocatorTags { any { indicatorLocator; bodyObjAbsentNames,
//     bodyObjPresentNames, bodyObjShow, bodyObjHide } }: the first entry
//     whose present objects all exist and whose absent ones are missing (or
//     carry a flag of 0x041100DF) replaces the locator and adds its lists
//
// The current upgrade is announced to the owner's state machine by
// "gvl__set_upgrade" with a gvlUPGRADE_EVENT (charge bonus = battery +
// extraAmmo) and, on the machine hosting the owner, to its weapon list as
// GiveWeaponUpgrade("GRAVLINK", idUpgrade). The battery never goes below 0
// (a negative charge bonus would shrink the weapon's clip).
//
// Script functions: "ShowGravlinkEquipment(isOn : bool)",
// "AddGravlinkBattery(ammoCount : int)", "SetGravlinkBattery(ammoCount :
// int)", "GetGravlinkBattery() : int", "SetGravlinkUpgrade(nameUpg :
// string, isNew : bool = false)", "SetGravlinkExtraAmmo(ammoCount : int)",
// "SetGravlinkPumpRadiusLow(radius : float)", "SetGravlinkPumpRadiusHigh(
// radius : float)", "GetGravlinkIndicator() : object",
// "GetGravlinkUpgrade() : int"; a call without the property or with too few
// arguments does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class m3dOBJECT;

struct GRAP_UPGRADE_DESC {
    int32_t idUpgrade = 0;
    std::vector<dsSTRID> property;
    std::vector<dsSTRID> pumpLowCategory;
    std::vector<dsSTRID> pumpHighCategory;
    std::vector<dsSTRID> manipCategory;
    std::vector<dsSTRING> nameObj;
    float pumpRadiusLow = 3.0f;
    float pumpRadiusHigh = 3.0f;
    int32_t extraAmmo = 0;
};

struct GRAP_LOCATOR_TAG {
    dsSTRING indicatorLocator;
    std::vector<dsSTRING> bodyObjAbsentNames;
    std::vector<dsSTRING> bodyObjPresentNames;
    std::vector<dsSTRING> bodyObjShow;
    std::vector<dsSTRING> bodyObjHide;
};

// The argument of "gvl__set_upgrade".
struct gvlUPGRADE_EVENT {
    int32_t chargeBonus = 0;
    int32_t stage = 0;
    std::vector<dsSTRID> flags;
    bool isNew = false;
};

// "gvl__set_upgrade".
dsSTRID gvlSetUpgradeEventId();

class propGRAP_MNG_DESC : public propENT_DESC {
public:
    struct UPGRADE {
        dsSTRID name;
        GRAP_UPGRADE_DESC desc;
    };

    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;
    // The entity property's scripts, then (unless skipNatives) the ten
    // functions.
    bool CompileScripts(const char* context) override;

    bool skipNatives = false;
    bool isOn = false;
    std::vector<dsSTRING> listGrapplerObjNames;
    std::vector<UPGRADE> upgrades;
    dsSTRID defaultUpgrade;
    dsSTRING indicatorLocator;
    dsSTRING indicatorClass;
    std::vector<GRAP_LOCATOR_TAG> indicatorLocatorTags;

    static dsCLASS_MASK s_classMask;

private:
    bool m_nativesBound = false;
};

class propGRAP_MNG : public propENT {
public:
    // Set-up: the indicator, the object lists, the default upgrade, shown
    // as the description says.
    bool Init() override;
    // When on, shown again.
    void OnShow() override;
    void OnHide() override;
    // Removes the indicator.
    void Term() override;
    // Passed on to the live indicator, which so follows its owner's
    // visibility in each camera.
    void OnHideFromCamera(int32_t camera) override;
    void OnShowToCamera(int32_t camera) override;

    // --- the script functions ---
    void ShowGravlinkEquipment(bool on);
    void AddGravlinkBattery(int32_t count);
    void SetGravlinkBattery(int32_t count);
    int32_t GetGravlinkBattery() const { return m_battery; }
    void SetGravlinkUpgrade(const char* name, bool isNew);
    void SetGravlinkExtraAmmo(int32_t count);
    void SetGravlinkPumpRadiusLow(float radius);
    void SetGravlinkPumpRadiusHigh(float radius);
    // Null without a live indicator.
    entENTITY* GetGravlinkIndicator() const { return m_indicator.Get(); }
    int32_t GetGravlinkUpgrade() const { return m_upgradeIndex; }

    // --- for other code ---
    void ShowEquipment(bool on);
    // Nothing for a name the table lacks.
    void SelectUpgrade(dsSTRID name, bool isNew);
    void SelectNextUpgrade();
    bool IsOn() const { return m_isOn; }
    int32_t GetUpgradeIndex() const { return m_upgradeIndex; }
    // The current upgrade's name.
    dsSTRID GetUpgradeId() const;
    int32_t GetExtraAmmo() const { return m_extraAmmo; }
    float GetPumpRadiusLow() const { return m_pumpRadiusLow; }
    float GetPumpRadiusHigh() const { return m_pumpRadiusHigh; }
    // Each appends the current upgrade's set.
    void GetProperties(std::vector<dsSTRID>& out) const;
    void GetPumpLowCategories(std::vector<dsSTRID>& out) const;
    void GetPumpHighCategories(std::vector<dsSTRID>& out) const;
    void GetManipCategories(std::vector<dsSTRID>& out) const;

private:
    struct UPGRADE_OBJECTS {
        dsSTRID name;
        std::vector<m3dOBJECT*> objects;
    };

    const propGRAP_MNG_DESC* Desc() const;
    // The current upgrade's record; null for the "none" entry.
    const GRAP_UPGRADE_DESC* Current() const;
    const GRAP_LOCATOR_TAG* FindLocatorTag() const;
    void CreateIndicator();
    void ApplyUpgradeObjects();
    void TellWeaponList();
    void FireSetUpgrade(bool isNew);
    void MakeCurrent(int32_t index);

    bool m_isOn = false;
    int32_t m_battery = 0;
    std::vector<UPGRADE_OBJECTS> m_upgradeObjects;
    std::vector<m3dOBJECT*> m_shownObjects;
    std::vector<m3dOBJECT*> m_hiddenObjects;
    int32_t m_upgradeIndex = 0;
    int32_t m_extraAmmo = 0;
    float m_pumpRadiusLow = 0.0f;
    float m_pumpRadiusHigh = 0.0f;
    float m_extraPumpRadiusLow = 0.0f;
    float m_extraPumpRadiusHigh = 0.0f;
    dsWEAK_REF<entENTITY> m_indicator;
};

// The first "prop_grap_mng" of the tree (children first, then the root);
// null when none.
propGRAP_MNG* propFindGrapMng(propBASE* root);
// Registers "prop_grap_mng" under "prop_ent".
bool propRegisterGrapMng();
