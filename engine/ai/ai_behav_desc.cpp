#include "engine/ai/ai_behav_desc.h"

#include <array>
#include <cstring>
#include <utility>

#include "engine/ai/ai_behav.h"

namespace {

// A descriptor type: its name, its parent and the values its create
// function gives the type's own fields, in field order.
struct BHV_TYPE {
    const char* name;
    const char* parent;
    std::array<float, 4> values;
    int32_t count;
};

constexpr BHV_TYPE kBhvTypes[] = {
    {"d_simple", "null", {}, 0},
    {"d_major", "d_simple", {}, 0},
    {"d_dead", "d_simple", {5.0f, 10.0f, 3.0f, 4.0f}, 4},
    {"d_roam", "d_simple", {5.0f, 10.0f, 10.0f, 15.0f}, 4},
    {"d_path", "d_simple", {0.0f, 1.0f}, 2},
    {"d_zero_path", "d_path", {0.0f, 1.0f}, 2},
    {"d_ho_path", "d_simple", {1.0f, 1.5f, 0.2f}, 3},
    {"d_ho_spec_move", "d_simple", {}, 0},
    {"d_avoid", "d_simple", {}, 0},
    {"d_stay", "d_simple", {}, 0},
    {"d_shoot", "d_simple", {}, 0},
    {"d_sns", "d_stay", {}, 0},
    {"d_dns", "d_simple", {}, 0},
    {"d_snipe", "d_stay", {}, 0},
    {"d_idle", "d_stay", {}, 0},
    {"d_ho", "d_simple", {0.0f, 1.0f}, 2},
    {"d_chase", "d_simple", {}, 0},
    {"d_major_smart", "d_simple", {}, 0},
    {"d_smart", "d_simple", {}, 0},
    {"d_idle_smart", "d_smart", {}, 0},
    {"d_turret", "d_smart", {}, 0},
    {"d_hlb", "d_simple", {}, 0},
    {"d_melee", "d_simple", {}, 0},
    {"d_flank", "d_simple", {}, 0},
};
constexpr size_t kBhvTypeCount = sizeof kBhvTypes / sizeof kBhvTypes[0];

// The registrar of each type's behaviour script functions, by the type's
// row in kBhvTypes; null while its family has registered none.
bhvSCRIPT_REGISTRAR gBhvScriptRegistrars[kBhvTypeCount] = {};

// The block of one registered type. Each behaviour class that lands gives
// its type a class of its own with named fields; until then the block
// keeps the type's create-time values in field order (its row).
//
// A parse copies the parent type's prototype over the child's (brand.h):
// the parameters follow the parent, the row stays the child's own, or every
// type would take d_simple's after the registry is parsed.
class BHV_TYPE_DESC final : public bhvDESC {
public:
    explicit BHV_TYPE_DESC(const BHV_TYPE& row) : type(&row) {}
    BHV_TYPE_DESC(const BHV_TYPE_DESC&) = default;
    BHV_TYPE_DESC& operator=(const BHV_TYPE_DESC& other)
    {
        bhvDESC::operator=(other);
        parentDesc = other.parentDesc;
        return *this;
    }

    void DeclareFields(const psSECTION& section, const char* context) override
    {
        sslDESC::DeclareFields(section, context);
        if (std::strcmp(type->parent, "null") != 0)
            parentDesc = section.GetStringDef("parentDesc", dsSTRING());
    }
    // The type's behaviour's own functions ("HO_...", "SHOOT_...", ...) on
    // the unit's class.
    void RegisterScriptFunctions(sslCLASS_REF& unitClass) override
    {
        if (bhvSCRIPT_REGISTRAR registrar = gBhvScriptRegistrars[type - kBhvTypes])
            registrar(unitClass);
    }

    const BHV_TYPE* type;
    dsSTRING parentDesc;   // the script class field "parentDesc"
};

template <size_t I>
dscDESC* CreateBhvType()
{
    return new BHV_TYPE_DESC(kBhvTypes[I]);
}

template <size_t... I>
constexpr std::array<BRAND_CREATE_FUNC, sizeof...(I)> BhvCreators(std::index_sequence<I...>)
{
    return {&CreateBhvType<I>...};
}

constexpr auto kBhvCreators = BhvCreators(std::make_index_sequence<kBhvTypeCount>());

psSECTION& BhvGlobalSection()
{
    static psSECTION section;
    return section;
}

// The sub-section of the name among the section's own keys; null for an
// empty name or none.
psSECTION BhvOwnSub(const psSECTION& section, const char* name)
{
    if (section.IsNull() || !name || !*name)
        return psSECTION();
    return section.GetSectionDef(name, PS_FIND_OWN_ONLY);
}

// The longest chain of presets linked behind one descriptor.
constexpr int32_t kBhvMaxPresetChain = 16;

}   // namespace

BRAND& bhvRegistry()
{
    // The brand list owns its brands (and deletes them when it is destroyed).
    if (BRAND* registry = BRAND_LIST::Instance()->FindBrand("behavior"))
        return *registry;
    return *new BRAND("behavior", false);
}

void RegisterDescriptorTypes()
{
    BRAND& registry = bhvRegistry();
    if (registry.GetEntryCount() > 0)
        return;
    for (size_t i = 0; i < kBhvTypeCount; ++i)
        BrandRegisterClass(&registry, kBhvTypes[i].name, kBhvTypes[i].parent, kBhvCreators[i],
                           &BrandCopyDesc<BHV_TYPE_DESC>);
}

BRAND_ENTRY* FindDescriptorType(const char* name) { return name ? bhvRegistry().FindDesc(name) : nullptr; }

void RegisterAllScriptFunctions(sslCLASS_REF& unitClass)
{
    BRAND& registry = bhvRegistry();
    for (int i = 0; i < registry.GetEntryCount(); ++i)
        if (auto* desc = dynamic_cast<bhvDESC*>(registry.GetEntry(i)->prototype.Get()))
            desc->RegisterScriptFunctions(unitClass);
}

void bhvSetGlobalDescriptors(const psSECTION& section) { BhvGlobalSection() = section; }

const psSECTION& bhvGetGlobalDescriptors() { return BhvGlobalSection(); }

bool GlobalDescriptor(const char* name, psSECTION& out)
{
    const psSECTION found = BhvOwnSub(BhvGlobalSection(), name);
    if (found.IsNull())
        return false;
    out.LinkSection(found);
    return true;
}

bool bhvResolveDescriptor(const char* name, const psSECTION& set, psSECTION& out)
{
    out.Release();
    if (!name)
        return false;
    const psSECTION& presets = BhvGlobalSection();
    // The sections the result reads, nearest first: the descriptor (or the
    // "$" preset), then each "preset" it names in turn.
    psSECTION chain[kBhvMaxPresetChain + 1];
    int32_t count = 0;
    if (name[0] == '$') {
        chain[0] = BhvOwnSub(presets, name + 1);
        count = chain[0].IsNull() ? 0 : 1;
    }
    if (count == 0) {
        chain[0] = BhvOwnSub(set.IsNull() ? presets : set, name);
        if (chain[0].IsEmpty())
            return false;
        count = 1;
    }
    while (count <= kBhvMaxPresetChain) {
        const dsSTRING next = chain[count - 1].GetStringDef("preset", dsSTRING(), PS_FIND_OWN_ONLY);
        const psSECTION preset = BhvOwnSub(presets, next.CStr());
        bool seen = preset.IsNull();
        for (int32_t i = 0; i < count && !seen; ++i)
            seen = chain[i].IsSame(preset);
        if (seen)   // none, or a preset that names one already linked
            break;
        chain[count++] = preset;
    }
    // Links are searched last linked first: the farthest preset goes first.
    out.Create();
    for (int32_t i = count - 1; i >= 0; --i)
        out.LinkSection(chain[i]);
    return true;
}

int32_t bhvKindOfType(const char* word)
{
    static const struct {
        const char* word;
        int32_t kind;
    } kWords[] = {
        {"HO", bhvHO_KIND},        {"STAY", bhvSTAY_KIND},   {"IDLE", bhvIDLE_KIND},   {"SHOOT", bhvSNS_KIND},
        {"SNS", bhvSNS_KIND},      {"DNS", bhvDNS_KIND},     {"WALK", bhvPATH_KIND},   {"RUN", bhvPATH_KIND},
        {"SMART", bhvMAJOR_SMART}, {"MELEE", bhvMELEE_KIND}, {"FLANK", bhvFLANK_KIND}, {"TURRET", bhvTURRET_KIND},
    };
    if (!word)
        return -1;
    for (const auto& entry : kWords)
        if (std::strcmp(entry.word, word) == 0)
            return entry.kind;
    return -1;
}

namespace {

// The behaviour classes by kind, as their families register them.
struct BHV_CLASS {
    const char* className = nullptr;
    bhvMAKE_FUNC make = nullptr;
};

BHV_CLASS gBhvClasses[bhvKIND_LIMIT];

}   // namespace

bool bhvRegisterBuiltIn(int32_t kind, const char* className, bhvMAKE_FUNC make)
{
    if (kind < 0 || kind >= bhvKIND_LIMIT || !className || !make)
        return false;
    gBhvClasses[kind] = {className, make};
    return true;
}

bool bhvRegisterScriptFunctions(const char* type, bhvSCRIPT_REGISTRAR registrar)
{
    for (size_t i = 0; i < kBhvTypeCount; ++i)
        if (type && registrar && std::strcmp(kBhvTypes[i].name, type) == 0) {
            gBhvScriptRegistrars[i] = registrar;
            return true;
        }
    return false;
}

bhvBASE* bhvCreateBuiltIn(int32_t kind, aiUNIT* unit)
{
    if (kind < 0 || kind >= bhvKIND_LIMIT || !gBhvClasses[kind].make)
        return nullptr;
    return gBhvClasses[kind].make(unit);
}

const char* bhvBuiltInClassName(int32_t kind)
{
    return kind < 0 || kind >= bhvKIND_LIMIT ? nullptr : gBhvClasses[kind].className;
}
