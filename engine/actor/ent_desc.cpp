/*
 * Reads an entity class's section into its description and offers small list operations on its
 * inline effects. DeclareFields drives the parse: the actor part first, then the entity's own
 * keys, then the virtual ParseFields, whose answer is kept as the status. Missing keys leave the
 * present values alone, so a description that starts as a copy of its parent inherits whatever its
 * section does not mention.
 */
#include "engine/actor/ent_desc.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Flag keys read from the class section only.
struct FLAG_KEY {
    const char* key;
    uint32_t bit;
};
// clang-format off
const FLAG_KEY kClassFlagKeys[] = {
    {"isAlignNormal", entDESC_ALIGN_NORMAL},
    {"isIgnoreFog", entDESC_IGNORE_FOG},
    {"isIgnoreColl", entDESC_IGNORE_COLL},
    {"isRigidBody", entDESC_RIGID_BODY},
    {"reInitSR", entDESC_REINIT_SR},
    {"isExcludePVS", entDESC_EXCLUDE_PVS},
    {"isKeepLevelReload", entDESC_KEEP_LEVEL_RELOAD},
    {"isKiller", entDESC_KILLER},
    {"isSqueezer", entDESC_SQUEEZER},
    {"isNoUpdate", entDESC_NO_UPDATE},
    {"isNoCastSM", entDESC_NO_CAST_SM},
};
// clang-format on

// Suspend bits of the mode words the flag section can change.
constexpr uint32_t kSuspendCinematic = 0x10;
constexpr uint32_t kSuspendPause = 0x02;

// A bool key of the section: true/false when present, -1 when absent (or
// of another type).
int ReadBool(const psSECTION& section, const char* key)
{
    // The third answer, -1, keeps an absent key apart from an explicit false: callers skip the
    // first and let the second clear an inherited bit.
    int value = 0;
    return section.GetBool(key, value) ? (value ? 1 : 0) : -1;
}

}   // namespace

dsCLASS_MASK& entity::ClassMask() { return iaGetEntityClassMask(); }

entity::entity()
{
    SetPriority(entUPDATE_PRIORITY);
    // The array has no initialiser of its own, and index 0 could be a real member, so each slot is
    // marked unbound.
    for (int& index : m_entMembers)
        index = -1;
}

entity::~entity() = default;

void entity::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

void entity::DeclareFields(const psSECTION& section, const char* context)
{
    section.GetInt("dbgID", m_dbgId);
    iactor::DeclareFields(section, context);
    // SetPriority keeps a priority the class section gave.
    SetPriority(entUPDATE_PRIORITY);
    m_nameTpl = section.GetStringDef("nameTpl", m_nameTpl);
    section.GetFloat("scaleEffect", m_scaleEffect);
    if (section.HasKey("scaleInst")) {
        m3dV scale;
        float uniform = 0.0f;
        // The vector form is tried first and a single float second, so 2.0 gives 2.0 on all three
        // axes. A value of any other type leaves the scale as it was.
        if (section.GetVector("scaleInst", scale)) {
            m_scaleInst[0] = scale.x;
            m_scaleInst[1] = scale.y;
            m_scaleInst[2] = scale.z;
        } else if (section.GetFloat("scaleInst", uniform)) {
            m_scaleInst[0] = m_scaleInst[1] = m_scaleInst[2] = uniform;
        }
    }
    ReadFlags(section);
    ReadFarm(section);
    ReadConstraint(section);
    ReadInlineEffects(section);
    section.GetFloat("timeToFreeze", m_timeToFreeze);
    ReadTags(section);
    // Runs last so that an override finds the entity's other fields already filled in.
    m_parseOk = ParseFields(section, context) ? 1 : 0;
}

void entity::ReadFlags(const psSECTION& section)
{
    // Without a usable ENTITY section the class section takes its place, so the same keys also
    // work when written directly in the class.
    psSECTION flagSection;
    if (!section.ReadSection("ENTITY", flagSection) || flagSection.IsNull())
        flagSection = section;

    // Two keys are read from the flag section and then again from the class
    // section, which wins when it has the key.
    for (const FLAG_KEY both : {FLAG_KEY{"isFloorPlace", entDESC_FLOOR_PLACE}, FLAG_KEY{"isHidden", entDESC_HIDDEN}}) {
        int value = ReadBool(flagSection, both.key);
        const int top = ReadBool(section, both.key);
        // With isHidden true in ENTITY and false in the class section, value goes from 1 to 0 and
        // the bit is cleared. If neither has the key, value stays -1 and the inherited bit
        // survives.
        if (top >= 0)
            value = top;
        if (value >= 0)
            SetFlagBits(both.bit, value != 0);
    }
    for (const FLAG_KEY& flag : kClassFlagKeys) {
        const int value = ReadBool(section, flag.key);
        if (value >= 0)
            SetFlagBits(flag.bit, value != 0);
    }

    const int cine = ReadBool(flagSection, "isSuspendedInCine");
    // The conditional picks which mask receives the bit: true adds 0x10 to the set mask, false
    // adds it to the clear mask. An absent key touches neither.
    if (cine >= 0)
        (cine ? m_suspendSet : m_suspendClear) |= kSuspendCinematic;
    const int pause = ReadBool(flagSection, "isSuspendedInPause");
    if (pause >= 0)
        (pause ? m_suspendSet : m_suspendClear) |= kSuspendPause;
}

void entity::ReadFarm(const psSECTION& section)
{
    psSECTION farm;
    if (!section.ReadSection("farm", farm) || farm.IsNull())
        return;
    FARM_PARAMS::Read(farm, m_farm);
    // A farm section without the key makes the class farmable again.
    SetFlagBits(entDESC_NO_FARM, farm.GetBoolDef("isNoFarm", 0) != 0);
}

void entity::ReadConstraint(const psSECTION& section)
{
    psSECTION anim;
    if (!section.ReadSection("ANIM_PROP", anim) || anim.IsNull())
        return;
    m_constraintActor = anim.GetStringDef("constraintActor", m_constraintActor);
    m_constraintObj = anim.GetStringDef("constraintObj", m_constraintObj);
    // An object name, inherited or given here, turns the offset on by default. An explicit useOfs
    // is applied afterwards and so overrides this.
    SetFlagBits(entDESC_USE_OFS, !m_constraintObj.IsEmpty());
    const int useOfs = ReadBool(anim, "useOfs");
    if (useOfs >= 0)
        SetFlagBits(entDESC_USE_OFS, useOfs != 0);
}

void entity::ReadTags(const psSECTION& section)
{
    psARRAY tags;
    if (!section.ReadArray("tags", tags) || tags.IsNull())
        return;
    for (int i = 0; i < tags.Count(); ++i) {
        const dsSTRID tag = tags.GetStrId(i, dsSTRID());
        // Invalid entries are skipped. Tags are appended without a search for duplicates, so one
        // that is also inherited appears twice.
        if (tag.IsValid())
            m_tags.Push(tag);
    }
    m_tags.ShrinkToFit();
}

bool entity::ParseFields(const psSECTION& section, const char* context)
{
    (void)context;
    m_scriptText = section.GetStringDef("#ssl", m_scriptText);
    return true;
}

int32_t entity::StateBitShow()
{
    // A negative number means not looked up yet. Copies of the description made after the first
    // call carry the cached number along.
    if (m_showBit < 0)
        m_showBit = AddStateName("SHOW");
    return m_showBit;
}

int32_t entity::StateBitHide()
{
    if (m_hideBit < 0)
        m_hideBit = AddStateName("HIDE");
    return m_hideBit;
}

// With isSuspendedInCine true and isSuspendedInPause false, 0xA3 | 0x10 gives 0xB3, and removing
// 0x02 leaves 0xB1.
uint32_t entity::GetSuspendableMask() const { return (iaACTOR_SUSPENDABLE | m_suspendSet) & ~m_suspendClear; }

// --- list operations ------------------------------------------------------------------

int32_t entSfxEntryFind(const entity& desc, dsSTRID name)
{
    const dsVECTOR<entSFX_ENTRY>& list = desc.GetInlineEffects();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i].name == name)
            return i;
    return -1;
}

int32_t entSfxEntryRemove(entity& desc, dsSTRID name)
{
    // Only the first entry of that name is found and erased; a later one with the same name stays.
    const int32_t index = entSfxEntryFind(desc, name);
    if (index >= 0)
        desc.GetInlineEffects().Erase(index);
    return index;
}

void entSfxEntryErase(entity& desc, int32_t index)
{
    dsVECTOR<entSFX_ENTRY>& list = desc.GetInlineEffects();
    if (index >= 0 && index < list.Count())
        list.Erase(index);
}

// The reference points into the list's storage, so use it before the list is changed again.
// Auto-start stays off and the scale 1.0 until the caller sets them.
entSFX_ENTRY& entSfxEntryAppend(entity& desc, dsSTRID name, const dsSTRING& nameRoot, const dsSTRING& file)
{
    entSFX_ENTRY& entry = desc.GetInlineEffects().PushDefault();
    entry.name = name;
    entry.nameRoot = nameRoot;
    entry.file = file;
    return entry;
}

void entSfxEntryPush(entity& desc, const entSFX_ENTRY& entry) { desc.GetInlineEffects().Push(entry); }

void entSfxListFree(entity& desc)
{
    dsVECTOR<entSFX_ENTRY>& list = desc.GetInlineEffects();
    // Emptying comes first, so that shrinking has no entries left to keep room for.
    list.Clear();
    list.ShrinkToFit();
}
