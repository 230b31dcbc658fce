// The inline effect list of entity descriptions: reading "sfx", deriving
// inline effect descriptions into the "sfx" registry and naming them.
#include "engine/actor/brand.h"
#include "engine/actor/ent_desc.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_string.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

namespace {

// The effect-description registry's name.
constexpr const char* kSfxBrand = "sfx";

// The naming state: two counters and the scene generation they count in.
struct NAMING {
    // The counters are raised before use, so the first name in a scene ends in 1. This one numbers
    // names made outside class database loading, counterB those made during it.
    int32_t counterA = 0;
    int32_t counterB = 0;
    uint32_t generation = 0;
    bool known = false;
};
NAMING gNaming;
bool gLevelClassDbLoading = false;

BRAND* SfxBrand()
{
    BRAND_LIST* list = BRAND_LIST::Existing();
    return list ? list->FindBrand(kSfxBrand) : nullptr;
}

bool IsString(const dsDATA& value) { return value.GetType() == &dsGetStringType(); }

// True when every element of the section is a section of at most two keys
// holding both "parentDesc" and "__type_id": what a class that only
// inherits its effects writes.
bool OnlyInheritedRecords(const psSECTION& section)
{
    // An empty section passes, so an empty "sfx" list counts as inherited only.
    for (int i = 0; i < section.Count(); ++i) {
        const psSECTION record = psSECTION::FromData(section.GetValueAt(i));
        if (record.IsNull() || record.Count() > 2 || !record.HasKey("parentDesc", PS_FIND_OWN_ONLY) ||
            !record.HasKey("__type_id", PS_FIND_OWN_ONLY))
            return false;
    }
    return true;
}

// A name made from the loaded scene's id; false without a scene.
bool SceneName(dsSTRING& out)
{
    const objSCENE* scene = objGetScene();
    if (!scene)
        return false;
    const uint32_t generation = objGetSceneGeneration();
    // A new scene generation restarts both counters, so loading a scene with the same id again
    // yields the same names in the same order.
    if (!gNaming.known || gNaming.generation != generation) {
        gNaming.counterA = 0;
        gNaming.counterB = 0;
        gNaming.generation = generation;
        gNaming.known = true;
    }
    const dsSTRING id = scene->GetId().Format();
    // The suffix keeps the two sequences apart: for an id formatted as "m1", the first names are
    // "m1_1_clsdb" and "m1_1".
    if (gLevelClassDbLoading)
        out = dsStrFormat("%s_%d_clsdb", id.CStr(), ++gNaming.counterB);
    else
        out = dsStrFormat("%s_%d", id.CStr(), ++gNaming.counterA);
    return true;
}

}   // namespace

// A plain switch without nesting: one call with false ends it, however many calls with true came
// before.
void entSetLevelClassDbLoading(bool loading) { gLevelClassDbLoading = loading; }
bool entIsLevelClassDbLoading() { return gLevelClassDbLoading; }

void entity::ReadInlineEffects(const psSECTION& section)
{
    if (!section.HasKey("sfx"))
        return;
    const dsDATA value = section.GetValue("sfx");
    const psSECTION list = psSECTION::FromData(value);
    dsVECTOR<entSFX_ENTRY>& effects = GetInlineEffects();
    // Must run before the clear below: the effects already held stay when the new list adds
    // nothing of its own.
    if (!effects.IsEmpty() && !list.IsNull() && OnlyInheritedRecords(list))
        return;

    effects.Clear();
    // The value may be a single text, which then serves as both the id and the file of the one
    // entry.
    if (IsString(value)) {
        const dsSTRING file = value.AsString();
        entSfxEntryAppend(*this, dsSTRID(file), dsSTRING(), file);
    } else if (!list.IsNull()) {
        for (int i = 0; i < list.Count(); ++i) {
            entSFX_ENTRY& entry = entSfxEntryAppend(*this, list.GetKeyName(i), dsSTRING(), dsSTRING());
            const dsDATA item = list.GetValueAt(i);
            if (IsString(item))
                entry.file = item.AsString();
            else
                entParseInlineEffect(item, entry);
        }
    }
    effects.ShrinkToFit();
}

void entParseInlineEffect(const dsDATA& value, entSFX_ENTRY& entry)
{
    const psSECTION section = psSECTION::FromData(value);
    if (section.IsNull())
        return;
    // The entry's present values are the defaults, so a missing key leaves them as they were.
    entry.nameRoot = section.GetStringDef("nameRoot", entry.nameRoot);
    entry.file = section.GetStringDef("file", entry.file);
    int autoStart = 0;
    if (section.GetBool("isAutoStart", autoStart))
        entry.isAutoStart = autoStart ? 1 : 0;
    section.GetFloat("scale", entry.scale);

    dsSTRING parent;
    // Without a parent nothing is derived, and the entry keeps just the values read above.
    if (!section.GetString("parentDesc", parent))
        return;
    BRAND* brand = SfxBrand();
    const bool starting = apTestState(APP_STARTING);
    bool levelName = false;
    if (entry.file.IsEmpty()) {
        // Startup is tested first, so no scene counter is used up then. The fallback number is the
        // registry's name count: with 12 names it gives "inline_sfx_12".
        if (!starting && SceneName(entry.file))
            levelName = true;
        else
            entry.file = dsStrFormat("inline_sfx_%d", brand ? brand->GetNames().Count() : 0);
    }
    if (!brand)
        return;
    // During startup a description already registered under this name is kept, and the entry
    // refers to it by its file name.
    if (starting && brand->FindDesc(entry.file.CStr()))
        return;

    const bool replace = brand->GetReplace();
    // Scene names repeat once the counters restart, so "m1_1" may still be registered from an
    // earlier load. Replacing is switched on for this one derivation, and the registry's own
    // setting must be put back on every path.
    if (levelName)
        brand->SetReplace(true);
    BRAND_ENTRY* made = brand->DeriveDesc(entry.file.CStr(), parent.CStr(), section);
    if (levelName)
        brand->SetReplace(replace);
    // Only descriptions named after the scene get the level tag, and a tag already present is left
    // alone.
    if (made && levelName && made->tag == BRAND_TAG_NONE)
        made->tag = BRAND_TAG_LEVEL;
}
