/*
 * Fills end-effect descriptions from script sections and registers their classes in a brand.
 * Reading works over the values a description already holds, so a section need only name what it
 * changes. The shared form runs the base read first and then adds its own list. Registration goes
 * through one table routine that also takes tables from other callers. The spawn tests at run time
 * draw on the distances and flags read here, and on a time-ordered history that is trimmed at both
 * ends.
 */
#include "engine/fx/ee_base.h"

#include <iterator>

#include "engine/actor/brand.h"
#include "engine/ps/ps_section.h"

namespace {

// The attach keys both entity forms read, over the entry's values.
void ReadAttachKeys(const psSECTION& section, eeENTITY_DESC& entry)
{
    // Both callers pass a newly made entry, and each key's default is the entry's present value,
    // so an absent key leaves what eeENTITY_DESC starts with.
    entry.isAttachToInst = section.GetBoolDef("isAttachToInst", entry.isAttachToInst);
    entry.isAttachToInstObj = section.GetBoolDef("isAttachToInstObj", entry.isAttachToInstObj);
    entry.isAttachToChar = section.GetBoolDef("isAttachToChar", entry.isAttachToChar);
    entry.isEndEffectClass = section.GetBoolDef("isEndEffectClass", entry.isEndEffectClass);
}

// Changes one bit and keeps the others. The bit is rewritten only when GetBool reports a value:
// with flags 5 and bit 4, a false value gives 1, while no value leaves 5.
void ReadFlag(const psSECTION& section, const char* key, uint32_t bit, uint32_t& flags)
{
    int on = (flags & bit) != 0;
    if (section.GetBool(key, on))
        flags = on ? flags | bit : flags & ~bit;
}

}   // namespace

eeBASE::~eeBASE() = default;

void eeBASE::DeclareFields(const psSECTION& section, const char* /*context*/)
{
    typeId = section.GetName();
    ReadFlag(section, "isAlignNormal", eeFLAG_ALIGN_NORMAL, flags);
    ReadFlag(section, "isAlignUser", eeFLAG_ALIGN_USER, flags);
    ReadFlag(section, "createOnTheGround", eeFLAG_ON_THE_GROUND, flags);
    ReadFlag(section, "isTestAppear", eeFLAG_TEST_APPEAR, flags);
    freqAppear = section.GetFloatDef("freqAppear", freqAppear);
    radNoAround = section.GetFloatDef("radNoAround", radNoAround);
    filterTime = section.GetFloatDef("filterTime", filterTime);
    maxNumberAround = section.GetIntDef("maxNumberAround", maxNumberAround);
    distNoAppear = section.GetFloatDef("distNoAppear", distNoAppear);
    distAppearAlways = section.GetFloatDef("distAppearAlways", distAppearAlways);
    radAppear = section.GetFloatDef("radAppear", radAppear);

    const psSECTION scorch = section.GetSectionDef("scorch_marks");
    // A config is made on the first read even without the section, so scorchMarks is set
    // afterwards. Later reads replace it only when they bring their own section, and then with a
    // new object, so another holder of the former one sees no change.
    if (!scorchMarks || !scorch.IsNull()) {
        scorchMarks = sfxSCORCH_CONFIG::Create();
        scorchMarks->Assign(scorch);
    }

    dsSTRING nameClass;
    // The short form: one entity replaces the whole list, and the read ends here, so an "entities"
    // list beside it is not looked at.
    if (section.GetString("nameClass", nameClass)) {
        eeENTITY_DESC entry;
        entry.nameClass = nameClass;
        ReadAttachKeys(section, entry);
        entities.assign(1, entry);
        return;
    }
    if (!section.HasKey("entities"))
        return;
    const psSECTION list = section.GetSectionDef("entities");
    if (list.IsNull())
        return;
    // Cleared only once a list is known to be there: a list replaces the former entities, it does
    // not add to them.
    entities.clear();
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(list.GetValueAt(i));
        // Null items take no place, so indices may shift: of three items with the second null, the
        // third becomes entities[1].
        if (item.IsNull())
            continue;
        eeENTITY_DESC entry;
        item.GetString("nameClass", entry.nameClass);
        ReadAttachKeys(item, entry);
        entry.freqAppear = item.GetFloatDef("freqAppear", entry.freqAppear);
        entry.randRotYValue = item.GetFloatDef("randRotY.value", entry.randRotYValue);
        entry.randRotYDisp = item.GetFloatDef("randRotY.disp", entry.randRotYDisp);
        entities.push_back(entry);
    }
    entities.shrink_to_fit();
    const psSECTION frightSection = section.GetSectionDef("frigt_player");
    if (!frightSection.IsNull()) {
        fright = 1;
        frightRadius = frightSection.GetFloatDef("frightRadius", frightRadius);
    }
}

// On false both outputs are left untouched, so the caller must test the result before using them.
bool eeBASE::GetTestDistances(float& noAppear, float& appearAlways) const
{
    if (!(flags & eeFLAG_TEST_APPEAR))
        return false;
    noAppear = distNoAppear;
    appearAlways = distAppearAlways;
    return true;
}

bool eeBASE::CanSpawn(const eeENTITY_DESC& /*entry*/, const cdtRESULT& /*hit*/) { return true; }

// Expects times rising from front to back, since each loop stops at the first entry that passes.
// The front loses entries older than eeHISTORY_SECONDS; the back loses those later than now, as
// after the clock was set back: with now at 5, an entry of time 7 goes.
void eeBASE::TrimHistory(float now)
{
    while (!m_history.empty() && now - m_history.front().time > eeHISTORY_SECONDS)
        m_history.pop_front();
    while (!m_history.empty() && m_history.back().time > now + 1e-6f)
        m_history.pop_back();
}

void eeSHARED::DeclareFields(const psSECTION& section, const char* context)
{
    eeBASE::DeclareFields(section, context);
    const psSECTION list = section.GetSectionDef("entities_shared");
    if (list.IsNull())
        return;
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(list.GetValueAt(i));
        if (item.IsNull())
            continue;
        eeSHARED_ENTITY entry;
        item.GetString("nameClass", entry.nameClass);
        entry.radius = item.GetFloatDef("radius", entry.radius);
        // Appended with no clearing, unlike the base's entities: two entries already held and
        // three read make five.
        shared.push_back(entry);
    }
    shared.shrink_to_fit();
}

bool eeRegisterClassTable(BRAND& registry, const eeCLASS_ENTRY* classes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const eeCLASS_ENTRY& c = classes[i];
        // Names already known are skipped, so a repeated call adds nothing twice.
        if (registry.FindDesc(c.name))
            continue;
        BRAND_ENTRY* entry = BrandRegisterClass(&registry, c.name, c.parent, c.create, c.copy);
        // The registry's world markers are objects of their own; an end
        // effect is only its description.
        if (auto* kind = dynamic_cast<BRAND_KIND_ENTRY*>(entry))
            kind->objectCreateFunc = nullptr;
    }
    // Success is judged by looking up every name again, whether it was added now or before. On
    // false, the classes that did register stay.
    for (size_t i = 0; i < count; ++i)
        if (!registry.FindDesc(classes[i].name))
            return false;
    return true;
}

bool eeRegisterClasses(BRAND* registry)
{
    // A null registry means the "end_effects" brand; the answer is false while that brand does not
    // exist.
    if (!registry)
        registry = BRAND_LIST::Instance()->FindBrand("end_effects");
    if (!registry)
        return false;
    const eeCLASS_ENTRY classes[] = {
        {"null", "ee_base", &BrandCreateDesc<eeBASE>, &BrandCopyDesc<eeBASE>},
        {"ee_base", "none", &BrandCreateDesc<eeBASE>, &BrandCopyDesc<eeBASE>},
        {"ee_base", "ee_blood_base", &BrandCreateDesc<eeBLOOD_BASE>, &BrandCopyDesc<eeBLOOD_BASE>},
        {"ee_base", "ee_shared", &BrandCreateDesc<eeSHARED>, &BrandCopyDesc<eeSHARED>},
    };
    return eeRegisterClassTable(*registry, classes, std::size(classes));
}
