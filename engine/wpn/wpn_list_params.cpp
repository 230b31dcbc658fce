// Reading a weapon-list class's parameters (wpn_list.h).
#include <algorithm>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_list.h"

namespace {

// The id is built on the first call and not at program start, so it does not depend on the order
// in which static objects are initialised.
const dsSTRID& TakeOffNone()
{
    static const dsSTRID id("noslot");
    return id;
}

const dsSTRID& TakeOffSelf()
{
    static const dsSTRID id("self");
    return id;
}

// The subsections of a section, in key order.
template <class FN>
void ForEachSubsection(const psSECTION& section, FN&& fn)
{
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID name = section.GetKeyName(i);
        const psSECTION sub = section.GetSectionDef(name.GetStr());
        // A key that holds no subsection is passed over, so plain values may stand beside the
        // subsections.
        if (!sub.IsNull())
            fn(name, sub);
    }
}

// Each key that is present overrides and each missing key keeps the value already there, so a
// section can be read over a kind filled earlier.
void ReadKind(WPN_TYPE_DESC& kind, const psSECTION& section)
{
    kind.className = section.GetStringDef("class_name", kind.className);
    kind.slotActive = section.GetStrIdDef("slotActive", kind.slotActive);
    kind.isDrop = section.GetBoolDef("isDrop", kind.isDrop ? 1 : 0) != 0;
    // A list is replaced as a whole, never merged: three grades followed by a section naming one
    // leave one. Testing for the key lets an empty array clear the list, while a missing one keeps
    // it.
    if (section.HasKey("grades")) {
        const psARRAY grades = section.GetArray("grades");
        kind.grades.clear();
        for (int i = 0; i < grades.Count(); ++i)
            kind.grades.push_back(grades.GetString(i, dsSTRING()));
    }
    if (section.HasKey("slotTakeOff")) {
        const psARRAY slots = section.GetArray("slotTakeOff");
        kind.slotTakeOff.clear();
        for (int i = 0; i < slots.Count(); ++i)
            kind.slotTakeOff.push_back(slots.GetStrId(i, dsSTRID()));
    }
}

// Accepts two forms: a section mapping tags to nodes, or a plain string stored under "default".
// Entries merge by tag, so a tag read again gets the new node and the other tags stay.
void ReadObjName(WPN_SLOT_DESC& slot, const psSECTION& section)
{
    static const dsSTRID kDefaultTag("default");
    auto add = [&slot](dsSTRID tag, const dsSTRING& node) {
        for (auto& entry : slot.objName)
            if (entry.first == tag) {
                entry.second = node;
                return;
            }
        slot.objName.emplace_back(tag, node);
    };
    const psSECTION tags = section.GetSectionDef("objName");
    if (!tags.IsNull()) {
        for (int i = 0; i < tags.Count(); ++i)
            add(tags.GetKeyName(i), tags.GetStringDef(tags.GetKeyName(i).GetStr(), dsSTRING()));
        return;
    }
    dsSTRING node;
    if (section.GetString("objName", node))
        add(kDefaultTag, node);
}

}   // namespace

bool WPN_TYPE_DESC::CanTakeOff(dsSTRID slot) const
{
    return std::find(slotTakeOff.begin(), slotTakeOff.end(), slot) != slotTakeOff.end();
}

bool WPN_TYPE_DESC::IsSelf() const { return CanTakeOff(TakeOffSelf()); }

int32_t WPN_LIST_PARAMS::FindWeapon(dsSTRID name) const
{
    for (size_t i = 0; i < weapons.size(); ++i)
        if (weapons[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t WPN_LIST_PARAMS::FindSlot(dsSTRID name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name)
            return int32_t(i);
    return -1;
}

// Turns the name into an index into weapons and drops it when the kind may not sit in that slot.
// The word "empty", an unknown name and a misfit all end as -1.
void WPN_LIST_PARAMS::ValidateSlotDefault(WPN_SLOT_DESC& slot, dsSTRID weaponName) const
{
    static const dsSTRID kEmpty("empty");
    slot.defaultWeapon = weaponName == kEmpty ? -1 : FindWeapon(weaponName);
    if (slot.defaultWeapon < 0)
        return;
    const WPN_TYPE_DESC& kind = weapons[size_t(slot.defaultWeapon)];
    // An active slot takes only a kind that names it in slotActive; an inactive slot goes by the
    // kind's take-off list.
    const bool fits =
        slot.isActive ? kind.slotActive == slot.name : kind.CanTakeOff(slot.name) || kind.CanTakeOff(TakeOffNone());
    if (!fits)
        slot.defaultWeapon = -1;
}

// The order matters: weapons come first because the slots check their defaults against them, and
// slots come before the predefined defaults, which look slots up by name. Only a list without
// slots fails, and by then the object already holds what was read.
bool WPN_LIST_PARAMS::Read(const psSECTION& section, dsSTRING& error)
{
    int noSync = isNoSync ? 1 : 0;
    if (section.GetBool("isNoSync", noSync))
        isNoSync = noSync != 0;

    ForEachSubsection(section.GetSectionDef("weapons"), [this](dsSTRID name, const psSECTION& sub) {
        int32_t index = FindWeapon(name);
        if (index < 0) {
            // New kinds are appended and none is removed, so indices kept elsewhere, such as a
            // slot's defaultWeapon, stay valid. References into the vector do not survive its
            // growth.
            index = int32_t(weapons.size());
            weapons.emplace_back();
            weapons.back().name = name;
        }
        ReadKind(weapons[size_t(index)], sub);
    });

    ForEachSubsection(section.GetSectionDef("slots"), [this](dsSTRID name, const psSECTION& sub) {
        int32_t index = FindSlot(name);
        if (index < 0) {
            index = int32_t(slots.size());
            slots.emplace_back();
            slots.back().name = name;
        }
        WPN_SLOT_DESC& slot = slots[size_t(index)];
        ReadObjName(slot, sub);
        slot.isActive = sub.GetBoolDef("isActive", slot.isActive ? 1 : 0) != 0;
        // isActive must be read first, since it selects the rule applied here. A missing
        // defaultWpn counts as "empty", so a section that declares a slot again without it removes
        // the earlier default weapon.
        ValidateSlotDefault(slot, sub.GetStrIdDef("defaultWpn", dsSTRID("empty")));
        slot.defaultUpgrade = sub.GetIntDef("defaultUpgrade", slot.defaultUpgrade);
        // With two grades declared, -1 to 2 are accepted and 3 becomes -1. A slot without a
        // default weapon always ends at -1.
        const int32_t grades =
            slot.defaultWeapon >= 0 ? int32_t(weapons[size_t(slot.defaultWeapon)].grades.size()) : -1;
        if (slot.defaultWeapon < 0 || slot.defaultUpgrade < -1 || slot.defaultUpgrade > grades)
            slot.defaultUpgrade = -1;
    });

    const psSECTION predefined = section.GetSectionDef("predefineSlots");
    for (int i = 0; !predefined.IsNull() && i < predefined.Count(); ++i) {
        const dsSTRID slotName = predefined.GetKeyName(i);
        const int32_t slot = FindSlot(slotName);
        if (slot >= 0)
            ValidateSlotDefault(slots[size_t(slot)], predefined.GetStrIdDef(slotName.GetStr(), dsSTRID("empty")));
    }

    const psSECTION ammo = section.GetSectionDef("ammo_storage");
    if (!ammo.IsNull()) {
        // A section with ammo_storage gets a new object, so nothing merges with parameters read
        // before; without it the earlier object stays.
        ammoParams = new wpnAMMO_STORAGE_PARAMS();
        ammoParams->ReadParams(ammo);
    }

    // The post-processing needs a last slot.
    if (slots.empty()) {
        error = dsSTRING("the weapon list declares no slot");
        return false;
    }
    for (WPN_TYPE_DESC& kind : weapons) {
        // An unknown active slot falls back to the last one declared: with slots "a" and "b", a
        // kind asking for "c" gets "b".
        if (FindSlot(kind.slotActive) < 0)
            kind.slotActive = slots.back().name;
        if (kind.CanTakeOff(TakeOffNone()))
            continue;
        // Names that are no slot are dropped, and a list left empty becomes "noslot". After this
        // loop no kind has an empty take-off list.
        std::erase_if(kind.slotTakeOff, [this](dsSTRID slot) { return FindSlot(slot) < 0; });
        if (kind.slotTakeOff.empty())
            kind.slotTakeOff.push_back(TakeOffNone());
    }

    // Names become indices into weapons, so this needs the kinds to be read. Unknown names and
    // repeats are left out, and entries already present are kept.
    if (section.HasKey("wpnShowUIForced")) {
        const psARRAY forced = section.GetArray("wpnShowUIForced");
        for (int i = 0; i < forced.Count(); ++i) {
            const int32_t kind = FindWeapon(forced.GetStrId(i, dsSTRID()));
            if (kind >= 0 && std::find(wpnShowUIForced.begin(), wpnShowUIForced.end(), kind) == wpnShowUIForced.end())
                wpnShowUIForced.push_back(kind);
        }
    }
    return true;
}
