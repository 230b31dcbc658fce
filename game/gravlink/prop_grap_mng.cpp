/*
 * Manages an actor's gravity link equipment: its upgrades, the indicator entity riding on its
 * body, and the model objects shown or hidden with them. ReadParams fills the description; Init
 * turns its names into object pointers and picks the default upgrade. A change of upgrade goes
 * through MakeCurrent, which refreshes the derived values, and then FireSetUpgrade, which reports
 * them to the owner's state machine. That order matters, because the event reads what MakeCurrent
 * stores. Visibility follows m_isOn, which outlasts a temporary hiding of the owner.
 */
#include "game/gravlink/prop_grap_mng.h"

#include <algorithm>
#include <functional>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_list.h"

dsCLASS_MASK propGRAP_MNG_DESC::s_classMask;

namespace {

// The flags that make an absent-named object count as absent though it exists.
constexpr uint32_t kAbsentObjectFlags = 0x041100DF;

// Appends without clearing, so reading another section into the same list adds to what is there.
void AppendTexts(const psSECTION& section, const char* key, std::vector<dsSTRING>& out)
{
    const psARRAY array = section.GetArray(key);
    for (int i = 0; i < array.Count(); ++i)
        out.push_back(array.GetString(i, dsSTRING()));
}

// Each name interned and inserted unless present; the set stays sorted.
void InsertNames(const psSECTION& section, const char* key, std::vector<dsSTRID>& set)
{
    const psARRAY array = section.GetArray(key);
    for (int i = 0; i < array.Count(); ++i) {
        const dsSTRING text = array.GetString(i, dsSTRING());
        const dsSTRID id(text.CStr());
        // The order is that of the interned texts' addresses, not the alphabet, and can differ
        // between runs. A binary search in the set must use the same comparison.
        const auto at = std::lower_bound(set.begin(), set.end(), id, [](dsSTRID a, dsSTRID b) {
            return std::less<const char*>()(a.GetStr(), b.GetStr());
        });
        if (at == set.end() || *at != id)
            set.insert(at, id);
    }
}

psSECTION SubSection(const psSECTION& section, int i)
{
    psSECTION sub;
    psDataToSection(section.GetValueAt(i), sub);
    return sub;
}

// Each number falls back to the value already in u and the lists only grow, so reading into a
// filled entry overlays it instead of starting afresh.
void ReadUpgrade(const psSECTION& s, GRAP_UPGRADE_DESC& u)
{
    u.extraAmmo = s.GetIntDef("extraAmmo", u.extraAmmo);
    AppendTexts(s, "nameObj", u.nameObj);
    InsertNames(s, "property", u.property);
    InsertNames(s, "pumpLowCategory", u.pumpLowCategory);
    InsertNames(s, "pumpHighCategory", u.pumpHighCategory);
    InsertNames(s, "manipCategory", u.manipCategory);
    u.pumpRadiusLow = s.GetFloatDef("pumpRadiusLow", u.pumpRadiusLow);
    u.pumpRadiusHigh = s.GetFloatDef("pumpRadiusHigh", u.pumpRadiusHigh);
    u.idUpgrade = s.GetIntDef("idUpgrade", u.idUpgrade);
}

// An empty name or a missing instance yields null, so callers can pass unset names and an absent
// indicator straight in.
m3dOBJECT* FindIn(objINSTANCE* instance, const dsSTRING& name)
{
    return instance && !name.IsEmpty() ? instance->FindObject(name.CStr()) : nullptr;
}

void Show(m3dOBJECT* object, bool on)
{
    if (on)
        m3dOBJECT::SetFlagsOff(object, m3dHIDE_NODE);
    else
        m3dOBJECT::SetFlagsOn(object, m3dHIDE_NODE);
}

const dsSTRING& GravlinkName()
{
    static const dsSTRING name("GRAVLINK");
    return name;
}

}   // namespace

dsSTRID gvlSetUpgradeEventId()
{
    static const dsSTRID id("gvl__set_upgrade");
    return id;
}

// --- the description -----------------------------------------------------------------------

const dsCLASS_MASK& propGRAP_MNG_DESC::GetClassMask() const { return s_classMask; }

void propGRAP_MNG_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    isOn = section.GetBoolDef("isOn", isOn) != 0;
    defaultUpgrade = section.GetStrIdDef("defaultUpgrade", defaultUpgrade);
    AppendTexts(section, "listGrapplerObjNames", listGrapplerObjNames);
    const psSECTION table = section.GetSectionDef("upgrades");
    // The order of first appearance becomes the index that m_upgradeIndex holds and
    // SelectNextUpgrade steps through. A name met again is read into its existing entry and keeps
    // its index.
    for (int i = 0; !table.IsNull() && i < table.Count(); ++i) {
        const psSECTION sub = SubSection(table, i);
        const dsSTRID name = sub.IsNull() ? dsSTRID() : table.GetKeyName(i);
        auto entry = std::find_if(upgrades.begin(), upgrades.end(), [&](const UPGRADE& u) { return u.name == name; });
        if (entry == upgrades.end()) {
            upgrades.push_back(UPGRADE{name, GRAP_UPGRADE_DESC{}});
            entry = upgrades.end() - 1;
        }
        ReadUpgrade(sub, entry->desc);
    }
    indicatorLocator = section.GetStringDef("indicatorLocator", indicatorLocator);
    indicatorClass = section.GetStringDef("indicatorClass", indicatorClass);
    const psSECTION tags = section.GetSectionDef("indicatorLocatorTags");
    for (int i = 0; !tags.IsNull() && i < tags.Count(); ++i) {
        const psSECTION sub = SubSection(tags, i);
        GRAP_LOCATOR_TAG tag;
        tag.indicatorLocator = sub.GetStringDef("indicatorLocator", dsSTRING());
        AppendTexts(sub, "bodyObjAbsentNames", tag.bodyObjAbsentNames);
        AppendTexts(sub, "bodyObjPresentNames", tag.bodyObjPresentNames);
        AppendTexts(sub, "bodyObjShow", tag.bodyObjShow);
        AppendTexts(sub, "bodyObjHide", tag.bodyObjHide);
        // The order of the tags counts, since FindLocatorTag takes the first that fits.
        indicatorLocatorTags.push_back(std::move(tag));
    }
}

// --- the property --------------------------------------------------------------------------

const propGRAP_MNG_DESC* propGRAP_MNG::Desc() const { return dynamic_cast<const propGRAP_MNG_DESC*>(GetDesc()); }

// Null whenever the index points at no described upgrade. That includes the lone "none" entry Init
// adds for an empty description: index 0 is then valid in m_upgradeObjects but not here, and
// callers fall back to zeros or add nothing.
const GRAP_UPGRADE_DESC* propGRAP_MNG::Current() const
{
    const propGRAP_MNG_DESC* desc = Desc();
    if (!desc || m_upgradeIndex < 0 || size_t(m_upgradeIndex) >= desc->upgrades.size())
        return nullptr;
    return &desc->upgrades[size_t(m_upgradeIndex)].desc;
}

dsSTRID propGRAP_MNG::GetUpgradeId() const
{
    return m_upgradeIndex >= 0 && size_t(m_upgradeIndex) < m_upgradeObjects.size()
               ? m_upgradeObjects[size_t(m_upgradeIndex)].name
               : dsSTRID();
}

const GRAP_LOCATOR_TAG* propGRAP_MNG::FindLocatorTag() const
{
    const propGRAP_MNG_DESC* desc = Desc();
    objINSTANCE* instance = entInstanceOf(GetOwner());
    if (!desc)
        return nullptr;
    // The first fitting tag wins, so narrower tags belong ahead of wider ones. An empty name list
    // counts as met: a tag with neither present nor absent names fits any body.
    for (const GRAP_LOCATOR_TAG& tag : desc->indicatorLocatorTags) {
        const bool present = std::all_of(tag.bodyObjPresentNames.begin(), tag.bodyObjPresentNames.end(),
                                         [&](const dsSTRING& name) { return FindIn(instance, name) != nullptr; });
        const bool absent =
            std::all_of(tag.bodyObjAbsentNames.begin(), tag.bodyObjAbsentNames.end(), [&](const dsSTRING& name) {
                const m3dOBJECT* object = FindIn(instance, name);
                return !object || (object->flags & kAbsentObjectFlags) != 0;
            });
        if (present && absent)
            return &tag;
    }
    return nullptr;
}

void propGRAP_MNG::CreateIndicator()
{
    const propGRAP_MNG_DESC* desc = Desc();
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!desc || desc->indicatorClass.IsEmpty() || !instance)
        return;
    const GRAP_LOCATOR_TAG* tag = FindLocatorTag();
    // A fitting tag's locator replaces the general one even when it is empty, in which case no
    // indicator is made.
    const dsSTRING& locatorName = tag ? tag->indicatorLocator : desc->indicatorLocator;
    m3dOBJECT* locator = FindIn(instance, locatorName);
    m3dMATR world;
    if (!locator || !locator->GetWorldMatrix(instance, &world))
        return;
    entINST_PARAMS params;
    params.matrix = world;
    // Takes the scale out of the locator's axes: a row (0, 2, 0) becomes (0, 1, 0). The position
    // row stays as it is, and an axis of zero length is left alone to avoid a division by zero.
    for (int row = 0; row < 3; ++row) {
        const m3dV axis{world.m[row][0], world.m[row][1], world.m[row][2]};
        const float length = axis.Length();
        if (length > 0.0f)
            for (int c = 0; c < 3; ++c)
                params.matrix.m[row][c] = world.m[row][c] / length;
    }
    entENTITY* indicator = entCreateEntity(objGetScene(), desc->indicatorClass.CStr(), nullptr, &params, 0);
    m_indicator.Set(indicator);
    if (!indicator)
        return;
    indicator->SetName(owner->GetName() + "_" + desc->indicatorClass);
    // It rides on the locator from now on; its matrix is taken anew from there.
    indicator->GetFollowLink().FollowEntityNode(owner, locatorName.CStr());
    if (objINSTANCE* own = indicator->GetInstance())
        own->SetDirty(objDIRTY_MATRIX);
}

bool propGRAP_MNG::Init()
{
    if (!propENT::Init())
        return false;
    const propGRAP_MNG_DESC* desc = Desc();
    if (!desc)
        return true;
    // Must come before the lookups below, as upgrade objects are searched in the indicator's
    // model. Without an indicator each upgrade still gets an entry, only with no objects, so the
    // indices keep matching the description's.
    CreateIndicator();
    objINSTANCE* indicator = entInstanceOf(m_indicator.Get());
    for (const propGRAP_MNG_DESC::UPGRADE& upgrade : desc->upgrades) {
        UPGRADE_OBJECTS entry{upgrade.name, {}};
        for (const dsSTRING& name : upgrade.desc.nameObj)
            if (m3dOBJECT* object = FindIn(indicator, name))
                entry.objects.push_back(object);
        m_upgradeObjects.push_back(std::move(entry));
    }
    // One selectable entry, so that GetUpgradeId can answer "none" and SelectNextUpgrade has
    // something to step to.
    if (desc->upgrades.empty())
        m_upgradeObjects.push_back(UPGRADE_OBJECTS{dsSTRID("none"), {}});
    objINSTANCE* body = entInstanceOf(GetOwner());
    for (const dsSTRING& name : desc->listGrapplerObjNames)
        if (m3dOBJECT* object = FindIn(body, name))
            m_shownObjects.push_back(object);
    if (const GRAP_LOCATOR_TAG* tag = FindLocatorTag()) {
        for (const dsSTRING& name : tag->bodyObjShow)
            if (m3dOBJECT* object = FindIn(body, name))
                m_shownObjects.push_back(object);
        for (const dsSTRING& name : tag->bodyObjHide)
            if (m3dOBJECT* object = FindIn(body, name))
                m_hiddenObjects.push_back(object);
    }
    for (size_t i = 0; i < m_upgradeObjects.size(); ++i)
        if (m_upgradeObjects[i].name == desc->defaultUpgrade) {
            // m_isOn has not yet taken the described value at this point. ShowEquipment below sets
            // the upgrade objects' visibility again once it has, and sends the event a second
            // time.
            MakeCurrent(int32_t(i));
            FireSetUpgrade(false);
            break;
        }
    m_isOn = desc->isOn;
    ShowEquipment(m_isOn);
    return true;
}

// Both pump radii are the upgrade's value plus an extra that outlives a change of upgrade: 3 from
// the upgrade and 2 extra give 5. m_extraAmmo differs, as the upgrade's figure overwrites what
// SetGravlinkExtraAmmo stored. The event is left to the callers, which know whether the upgrade is
// new.
void propGRAP_MNG::MakeCurrent(int32_t index)
{
    m_upgradeIndex = index;
    const GRAP_UPGRADE_DESC* upgrade = Current();
    m_extraAmmo = upgrade ? upgrade->extraAmmo : 0;
    m_pumpRadiusLow = (upgrade ? upgrade->pumpRadiusLow : 0.0f) + m_extraPumpRadiusLow;
    m_pumpRadiusHigh = (upgrade ? upgrade->pumpRadiusHigh : 0.0f) + m_extraPumpRadiusHigh;
    ApplyUpgradeObjects();
    TellWeaponList();
}

// Changes what is seen but leaves m_isOn alone, so that OnHide can hide the equipment for a while
// and OnShow can bring it back.
void propGRAP_MNG::ShowEquipment(bool on)
{
    // The indicator follows; its own state decides nothing of isOn.
    if (entENTITY* indicator = m_indicator.Get()) {
        if (on)
            indicator->Show();
        else
            indicator->Hide();
    }
    for (m3dOBJECT* object : m_shownObjects)
        Show(object, on);
    // Hidden whatever `on` says: switching the equipment off does not bring these objects back.
    for (m3dOBJECT* object : m_hiddenObjects)
        Show(object, false);
    FireSetUpgrade(false);
    ApplyUpgradeObjects();
}

void propGRAP_MNG::OnHideFromCamera(int32_t camera)
{
    if (entENTITY* indicator = m_indicator.Get())
        indicator->HideFromCamera(camera);
}

void propGRAP_MNG::OnShowToCamera(int32_t camera)
{
    if (entENTITY* indicator = m_indicator.Get())
        indicator->ShowToCamera(camera);
}

void propGRAP_MNG::ApplyUpgradeObjects()
{
    // The objects lie in the indicator's model: once it is gone they are not touched.
    if (!m_indicator.Get())
        return;
    // Everything is hidden before anything is shown, because upgrades may share an object. In a
    // single pass, a later upgrade naming the same object would hide it again after the current
    // one had shown it.
    for (const UPGRADE_OBJECTS& entry : m_upgradeObjects)
        for (m3dOBJECT* object : entry.objects)
            Show(object, false);
    if (m_upgradeIndex >= 0 && size_t(m_upgradeIndex) < m_upgradeObjects.size())
        for (m3dOBJECT* object : m_upgradeObjects[size_t(m_upgradeIndex)].objects)
            Show(object, m_isOn);
}

// A name not in the list changes nothing and sends no event. Choosing the current upgrade again
// repeats the whole update.
void propGRAP_MNG::SelectUpgrade(dsSTRID name, bool isNew)
{
    for (size_t i = 0; i < m_upgradeObjects.size(); ++i)
        if (m_upgradeObjects[i].name == name) {
            MakeCurrent(int32_t(i));
            FireSetUpgrade(isNew);
            return;
        }
}

void propGRAP_MNG::SelectNextUpgrade()
{
    if (m_upgradeObjects.empty())
        return;
    // Wraps round at the end: with three entries, index 2 gives 3 % 3 = 0, and an index of -1
    // leads to the first. The check above keeps the divisor from being zero.
    SelectUpgrade(m_upgradeObjects[size_t(m_upgradeIndex + 1) % m_upgradeObjects.size()].name, true);
}

void propGRAP_MNG::TellWeaponList()
{
    iaIACTOR* owner = GetOwner();
    const propSYNCABLE_ENTITY* identity = owner ? mpFindSyncableEntity(owner) : nullptr;
    // Only the machine hosting the owner goes on to report the upgrade. Without a described
    // upgrade the id reported is 0.
    if (!identity || !identity->IsHostedHere())
        return;
    auto* list = dynamic_cast<wpnLIST_BASE*>(propFindWpnList(owner->GetContainer()));
    if (list)
        list->GiveWeaponUpgrade(GravlinkName(), Current() ? Current()->idUpgrade : 0);
}

void propGRAP_MNG::FireSetUpgrade(bool isNew)
{
    iaIACTOR* owner = GetOwner();
    auto* fsm = owner ? dynamic_cast<propFSM*>(propFindFsm(owner->GetContainer())) : nullptr;
    if (!fsm)
        return;
    gvlUPGRADE_EVENT event;
    // Two sources are added up: a battery of 2 and 3 extra ammo make 5.
    event.chargeBonus = m_battery + m_extraAmmo;
    event.stage = m_upgradeIndex;
    if (const GRAP_UPGRADE_DESC* upgrade = Current())
        event.flags = upgrade->property;
    event.isNew = isNew;
    fsm->Notify(gvlSetUpgradeEventId(), &event);
}

void propGRAP_MNG::OnShow()
{
    propENT::OnShow();
    if (m_isOn)
        ShowEquipment(true);
}

void propGRAP_MNG::OnHide()
{
    propENT::OnHide();
    ShowEquipment(false);
}

void propGRAP_MNG::Term()
{
    // Done before the base class's Term, while the owner can still be passed along. Clearing
    // m_indicator afterwards also keeps ApplyUpgradeObjects away from the pointers into the
    // indicator's model.
    if (entENTITY* indicator = m_indicator.Get())
        iaMANAGER::Get().RemoveObject(indicator, GetOwner());
    m_indicator.Set(nullptr);
    propENT::Term();
}

void propGRAP_MNG::ShowGravlinkEquipment(bool on)
{
    // Stored first because ApplyUpgradeObjects, reached through ShowEquipment, reads m_isOn and
    // not the argument.
    m_isOn = on;
    ShowEquipment(on);
}

// A negative count takes charge away, down to zero at the least: a battery of 3 with -5 added
// becomes 0.
void propGRAP_MNG::AddGravlinkBattery(int32_t count) { SetGravlinkBattery(m_battery + count); }

void propGRAP_MNG::SetGravlinkBattery(int32_t count)
{
    m_battery = std::max(0, count);
    FireSetUpgrade(false);
}

void propGRAP_MNG::SetGravlinkUpgrade(const char* name, bool isNew)
{
    // A name never interned names no upgrade.
    const dsSTRID id(name ? name : "", true);
    if (id.IsValid())
        SelectUpgrade(id, isNew);
}

// Replaces the upgrade's figure until the next MakeCurrent puts one back. The event is marked as
// new here, unlike the battery's.
void propGRAP_MNG::SetGravlinkExtraAmmo(int32_t count)
{
    m_extraAmmo = count;
    FireSetUpgrade(true);
}

// The sum is built afresh from the upgrade's radius, so repeated calls replace the extra instead
// of piling up. Negative values count as 0, and no event is sent.
void propGRAP_MNG::SetGravlinkPumpRadiusLow(float radius)
{
    m_extraPumpRadiusLow = radius > 0.0f ? radius : 0.0f;
    const GRAP_UPGRADE_DESC* upgrade = Current();
    m_pumpRadiusLow = (upgrade ? upgrade->pumpRadiusLow : 0.0f) + m_extraPumpRadiusLow;
}

void propGRAP_MNG::SetGravlinkPumpRadiusHigh(float radius)
{
    m_extraPumpRadiusHigh = radius > 0.0f ? radius : 0.0f;
    const GRAP_UPGRADE_DESC* upgrade = Current();
    m_pumpRadiusHigh = (upgrade ? upgrade->pumpRadiusHigh : 0.0f) + m_extraPumpRadiusHigh;
}

// Like the three getters below, this appends to the caller's vector: earlier contents stay, and
// without a described upgrade nothing is added.
void propGRAP_MNG::GetProperties(std::vector<dsSTRID>& out) const
{
    if (const GRAP_UPGRADE_DESC* upgrade = Current())
        out.insert(out.end(), upgrade->property.begin(), upgrade->property.end());
}

void propGRAP_MNG::GetPumpLowCategories(std::vector<dsSTRID>& out) const
{
    if (const GRAP_UPGRADE_DESC* upgrade = Current())
        out.insert(out.end(), upgrade->pumpLowCategory.begin(), upgrade->pumpLowCategory.end());
}

void propGRAP_MNG::GetPumpHighCategories(std::vector<dsSTRID>& out) const
{
    if (const GRAP_UPGRADE_DESC* upgrade = Current())
        out.insert(out.end(), upgrade->pumpHighCategory.begin(), upgrade->pumpHighCategory.end());
}

void propGRAP_MNG::GetManipCategories(std::vector<dsSTRID>& out) const
{
    if (const GRAP_UPGRADE_DESC* upgrade = Current())
        out.insert(out.end(), upgrade->manipCategory.begin(), upgrade->manipCategory.end());
}

propGRAP_MNG* propFindGrapMng(propBASE* root)
{
    return dynamic_cast<propGRAP_MNG*>(propFindByMask(root, propGRAP_MNG_DESC::s_classMask));
}

bool propRegisterGrapMng()
{
    BRAND_KIND* brand = propGetBrand();
    // A brand that lacks the parent kind gives false, while having no brand at all counts as
    // success.
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (brand->FindDesc("prop_grap_mng"))
        return true;
    return RegisterKindClass<propGRAP_MNG_DESC, propGRAP_MNG>("prop_grap_mng", "prop_ent", brand,
                                                              propGRAP_MNG_DESC::s_classMask,
                                                              &propENT_DESC::s_classMask) != nullptr;
}
