/*
 * Keeps the damage types as descriptions in a brand and gives each an 8-bit index, its place in
 * the brand's name list. Loading runs in a fixed order: register the names, parse the
 * descriptions, then number them, because numbering needs the prototypes and parsing sets neither
 * name nor index. A lookup by index goes through the name list to the brand entry, so that list
 * decides the numbering. The registry's two brands are made and lost together, and asking for one
 * that is gone rebuilds both. Pointers to types therefore last only as long as the brands do.
 */
#include "engine/damage/dmg_type.h"

#include <strings.h>

#include <cstring>

#include "engine/actor/ia_health_link.h"
#include "engine/actor/ia_manager.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

dmgREGISTRY* gDamageTypeRegistry = nullptr;

}   // namespace

// A brand of the registry: "damage" (files "<name>.dmg") or "dispatcher"
// (".cls"). The brand list may delete it (BRAND_LIST::Destroy); it then
// tells the registry, which makes its brands anew on next use.
class dmgREGISTRY::OWNED_BRAND : public BRAND {
public:
    OWNED_BRAND(dmgREGISTRY* owner, const char* name, const char* extension)
        : BRAND(name, false), m_owner(owner), m_extension(extension)
    {
    }
    ~OWNED_BRAND() override
    {
        if (m_owner)
            m_owner->OnBrandGone();
    }
    dsSTRING GetExtension() const override { return m_extension; }
    void Disown() { m_owner = nullptr; }

private:
    dmgREGISTRY* m_owner;
    dsSTRING m_extension;
};

namespace {

// An absent key leaves the bit as it was, so a type keeps the flag it inherited; it takes a stated
// false to clear it.
void ReadFlag(const psSECTION& section, const char* key, uint32_t bit, uint32_t& flags)
{
    int value = 0;
    if (section.GetBool(key, value))
        flags = value ? (flags | bit) : (flags & ~bit);
}

void ReadBool(const psSECTION& section, const char* key, int32_t& out)
{
    int value = 0;
    if (section.GetBool(key, value))
        out = value ? 1 : 0;
}

dsSTRID ReadName(const psSECTION& section, const char* key)
{
    dsSTRING text;
    if (!section.GetString(key, text) || text.IsEmpty())
        return dsSTRID();
    return dsSTRID(text.CStr());
}

int32_t NameIndex(const dsVECTOR<dsSTRING>& names, const char* name)
{
    for (int32_t i = 0; i < names.Count(); ++i)
        if (std::strcmp(names[i].CStr(), name) == 0)
            return i;
    return -1;
}

}   // namespace

// The multiplier scales the whole amount, not the part above the threshold, and an amount equal to
// the threshold counts. With threshold 10 and multiplier 0.5, 9 gives 0 and 10 gives 5.
float dmgSENSITIVITY::Apply(float amount) const
{
    if (threshold > amount)
        return 0.0f;
    const float counted = multiplier * amount;
    return counted > 0.0f ? counted : 0.0f;
}

// --- dmgTYPE ----------------------------------------------------------------------------------

void dmgTYPE::DeclareFields(const psSECTION& section, const char* context)
{
    dscDESC::DeclareFields(section, context);
    shakeType = ReadName(section, "shakeType");
    shakeTypeLeft = ReadName(section, "shakeTypeLeft");
    shakeTypeRight = ReadName(section, "shakeTypeRight");
    section.GetFloat("shakeScale", shakeScale);
    section.GetFloat("shakeOnDmgAccumulated", shakeOnDmgAccumulated);
    ReadFlag(section, "isNoKillPLayer", dmgTYPE_NO_KILL_PLAYER, flags);
    ReadFlag(section, "isIgnoreVisibility", dmgTYPE_IGNORE_VISIBILITY, flags);
    psSECTION physSection;
    if (section.ReadSection("phys", physSection) && !physSection.IsNull()) {
        ReadBool(physSection, "isExplosive", phys.isExplosive);
        ReadBool(physSection, "isUseDirOrg", phys.isUseDirOrg);
        ReadBool(physSection, "isFlightDeath", phys.isFlightDeath);
        ReadBool(physSection, "isDelayImpulse", phys.isDelayImpulse);
        physSection.GetFloat("impUpAngle", phys.impUpAngle);
        physSection.GetFloat("angImpulseCoef", phys.angImpulseCoef);
        physSection.GetFloat("impCoefZeroG", phys.impCoefZeroG);
    }
    // Reset before reading so that an inherited sensitivity does not carry over. With "def_sens"
    // [5] the threshold is 5 and the multiplier reads 0, so Apply gives 0 for every amount.
    sens.threshold = 0.0f;
    sens.multiplier = 1.0f;
    psARRAY defSens;
    if (section.ReadArray("def_sens", defSens) && defSens.Count() > 0) {
        sens.threshold = defSens.GetFloat(0, 0.0f);
        sens.multiplier = defSens.GetFloat(1, 0.0f);
    }
}

const dmgTYPE* dmgTYPE::GetParent() const
{
    const BRAND_ENTRY* entry = GetEntry();
    const BRAND_ENTRY* parent = entry ? entry->parent : nullptr;
    return parent ? dynamic_cast<const dmgTYPE*>(parent->prototype.Get()) : nullptr;
}

bool dmgTYPE::IsDerivedFrom(const char* text) const
{
    if (!text)
        return false;
    // Bounded: the parent links are data.
    const BRAND_ENTRY* entry = GetEntry();
    if (!entry)
        return name.IsValid() && std::strcmp(name.GetStr(), text) == 0;
    // The walk starts at the type itself: for "fire" under "default" under "base", the text "base"
    // matches at depth 2. A parent chain that loops ends in false after brandMAX_CHAIN steps.
    for (int32_t depth = 0; entry && depth < brandMAX_CHAIN; ++depth, entry = entry->parent)
        if (std::strcmp(entry->name.CStr(), text) == 0)
            return true;
    return false;
}

// --- dmgREGISTRY ------------------------------------------------------------------------------

dmgREGISTRY& dmgREGISTRY::Get()
{
    // The pointer is set only once the constructor, with its MakeBrands, has returned. Code run
    // from there has to work on the brand it is handed and not call Get.
    if (!gDamageTypeRegistry)
        gDamageTypeRegistry = new dmgREGISTRY();
    return *gDamageTypeRegistry;
}

dmgREGISTRY::dmgREGISTRY() : iaOBJECT(dmgREGISTRY_PRIORITY), m_candidates(new dmgCANDIDATE_LIST) { MakeBrands(); }

dmgREGISTRY::~dmgREGISTRY()
{
    m_hits.Clear();
    m_pending.Clear();
    delete m_candidates;
    DropBrands();
    if (gDamageTypeRegistry == this)
        gDamageTypeRegistry = nullptr;
}

void dmgREGISTRY::DropBrands()
{
    for (OWNED_BRAND** brand : {&m_dispatchers, &m_types}) {
        // Without this, deleting the dispatcher brand would call OnBrandGone, which clears
        // m_types, and the loop would then find no types brand to delete.
        if (*brand)
            (*brand)->Disown();
        delete *brand;
        *brand = nullptr;
    }
}

void dmgREGISTRY::OnBrandGone()
{
    // The other brand goes too: the registry starts over on next use.
    OWNED_BRAND* types = m_types;
    OWNED_BRAND* dispatchers = m_dispatchers;
    // With both pointers null, the next call of Types or Dispatchers runs MakeBrands, which
    // assigns both. Disowning the pair keeps the second brand's destructor from calling back later
    // and clearing brands made in the meantime.
    m_types = nullptr;
    m_dispatchers = nullptr;
    for (OWNED_BRAND* brand : {types, dispatchers})
        if (brand)
            brand->Disown();
}

void dmgREGISTRY::MakeBrands()
{
    m_types = new OWNED_BRAND(this, "damage", ".dmg");
    m_dispatchers = new OWNED_BRAND(this, "dispatcher", ".cls");
    // The order fixes the indices: "base" becomes 0, which ParentIndex gives for no parent, and
    // "default" 1, where DefaultType looks. m_types has to be set by now, because Register goes
    // through Types, which calls MakeBrands again on null.
    Register("base", "null", psSECTION());
    Register("default", "base", psSECTION());
    Types().ParseAll();
    Number();
    dmgRegisterDispatchers(m_dispatchers);
}

BRAND& dmgREGISTRY::Types() const
{
    if (!m_types)
        const_cast<dmgREGISTRY*>(this)->MakeBrands();
    return *m_types;
}

BRAND& dmgREGISTRY::Dispatchers() const
{
    if (!m_dispatchers)
        const_cast<dmgREGISTRY*>(this)->MakeBrands();
    return *m_dispatchers;
}

void dmgREGISTRY::Clear()
{
    m_hits.Clear();
    m_pending.Clear();
    DropBrands();
    MakeBrands();
}

dmgTYPE* dmgREGISTRY::Register(const char* name, const char* parentName, const psSECTION& section)
{
    // Index 255 is dmgTYPE_INDEX_NONE, so 255 names fill 0 to 254. The check comes before anything
    // is registered, so a refused type leaves no entry behind.
    if (Types().GetNames().Count() >= dmgMAX_TYPES) {
        osLogOutput("damage type %s refused: the registry holds %d types, the most it can number", name,
                    int(dmgMAX_TYPES));
        return nullptr;
    }
    BRAND_ENTRY* entry = nullptr;
    if (section.IsNull()) {
        // A type registered in code: its own record when there is one.
        entry = BrandRegisterClass(&Types(), name, parentName, &BrandCreateDesc<dmgTYPE>, &BrandCopyDesc<dmgTYPE>);
    } else {
        entry = Types().DeriveListedDesc(name, parentName, section, dmgTYPES_FILE);
    }
    return entry ? dynamic_cast<dmgTYPE*>(entry->prototype.Get()) : nullptr;
}

// Walks the entries but takes each index from the name list, so it can run again whenever types
// were added. It stops at the first entry without a dmgTYPE prototype; the entries after that one
// keep their former numbers.
bool dmgREGISTRY::Number()
{
    const dsVECTOR<dsSTRING>& names = Types().GetNames();
    for (int32_t i = 0; i < Types().GetEntryCount(); ++i) {
        BRAND_ENTRY* entry = Types().GetEntry(i);
        auto* type = entry ? dynamic_cast<dmgTYPE*>(entry->prototype.Get()) : nullptr;
        if (!type)
            return false;
        const int32_t position = NameIndex(names, entry->name.CStr());
        type->name = dsSTRID(entry->name.CStr());
        type->index = position >= 0 && position < dmgMAX_TYPES ? uint8_t(position) : dmgTYPE_INDEX_NONE;
        type->sens.typeIndex = type->index;
    }
    return true;
}

const dmgTYPE* dmgREGISTRY::AddType(const char* name) { return AddChildType(name, nullptr); }

const dmgTYPE* dmgREGISTRY::AddType(const char* name, bool area)
{
    // A type that was already registered is marked too, replacing the value its record gave.
    auto* type = const_cast<dmgTYPE*>(AddType(name));
    if (type)
        type->phys.isExplosive = area ? 1 : 0;
    return type;
}

const dmgTYPE* dmgREGISTRY::AddChildType(const char* name, const dmgTYPE* parent)
{
    if (!name || !name[0])
        return nullptr;
    if (const dmgTYPE* found = FindType(name))
        return found;
    const dsSTRING parentName = parent ? parent->GetName() : dsSTRING("null");
    dmgTYPE* type = Register(name, parentName.CStr(), psSECTION());
    if (!type)
        return nullptr;
    // The new type has no name or index of its own until Number runs, so both calls come before it
    // is handed out.
    Types().ParseDescTree(type->GetEntry());
    Number();
    return type;
}

bool dmgREGISTRY::LoadTypes(const psSECTION& dmgTypes)
{
    psARRAY names;
    if (!dmgTypes.IsNull())
        dmgTypes.ReadArray("damages", names);
    // Indices follow successful registration, not the place in the list: after "base" and
    // "default", a list of "fire" and "ice" gives 2 and 3, but "ice" gets 2 when the record of
    // "fire" cannot be read.
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRING name = names.GetString(i, dsSTRING());
        if (name.IsEmpty() || Types().FindDesc(name.CStr()))
            continue;
        // A type left out is named: a game without it goes on, its hits
        // counted as another type.
        psSECTION section;
        if (!Types().LoadDescFile(name.CStr(), section) || section.IsNull()) {
            Types().ReportUnreadDescFile(name.CStr(), dmgTYPES_FILE);
            continue;
        }
        const dsSTRING parent = section.GetStringDef("parentDesc", dsSTRING());
        Register(name.CStr(), parent.CStr(), section);
    }
    Types().ParseAll();
    return Number();
}

const dmgTYPE* dmgREGISTRY::FindType(const char* name) const
{
    if (!name || !name[0])
        return nullptr;
    const BRAND_ENTRY* entry = Types().FindDesc(name);
    return entry ? dynamic_cast<const dmgTYPE*>(entry->prototype.Get()) : nullptr;
}

const dmgTYPE* dmgREGISTRY::DefaultType() const
{
    const dsVECTOR<dsSTRING>& names = Types().GetNames();
    return names.Count() > 1 ? FindType(names[1].CStr()) : nullptr;
}

const dmgTYPE* dmgREGISTRY::GetType(int32_t index) const
{
    const dsVECTOR<dsSTRING>& names = Types().GetNames();
    return index >= 0 && index < names.Count() ? FindType(names[index].CStr()) : nullptr;
}

uint8_t dmgREGISTRY::ParentIndex(uint8_t index) const
{
    const dmgTYPE* type = GetType(index);
    const BRAND_ENTRY* entry = type ? type->GetEntry() : nullptr;
    if (!entry || !entry->parent)
        return 0;
    const int32_t position = NameIndex(Types().GetNames(), entry->parent->name.CStr());
    // Not found (-1) and "base" (0) both come out as 0, so a result of 0 does not tell a child of
    // "base" from a root or an unknown index. A type under "default" gives 1.
    return position > 0 && position < dmgMAX_TYPES ? uint8_t(position) : 0;
}

// --- registration -----------------------------------------------------------------------------

bool dmgRegister()
{
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    if (!(registry.GetFlags() & iaFLAG_STARTED))
        iaMANAGER::Get().StartObject(&registry, 0);
    registry.SetUpdatePriority(dmgREGISTRY_PRIORITY);
    psSECTION types;
    if (psLOADER* loader = psLOADER::Get()) {
        types = loader->LoadPakRecord("dmg_types", "root", "while loading the damage types");
        // A game without the file has the types of its code; one whose file
        // does not parse says so, and has them too.
        if (types.IsNull() && std::strncmp(loader->GetError().CStr(), "Can't open file", 15) != 0)
            dscReportLoadError(dmgTYPES_FILE, *loader);
    }
    // The array at the top, or in the record's first section.
    if (!types.IsNull() && !types.HasKey("damages") && !types.IsEmpty())
        types = psSECTION::FromData(types.GetValueAt(0));
    // Installed before the types load, so the link is in place even when LoadTypes returns false.
    dmgInstallHealthLink();
    return registry.LoadTypes(types);
}

void dmgUnregister()
{
    // A registry that was made but not started stays as it is. After the removal the pointer holds
    // until the destructor clears it, so Get returns the same registry up to the purge.
    if (gDamageTypeRegistry && (gDamageTypeRegistry->GetFlags() & iaFLAG_STARTED) &&
        !(gDamageTypeRegistry->GetFlags() & iaFLAG_DEAD))
        iaMANAGER::Get().RemoveObject(gDamageTypeRegistry, nullptr);
}
