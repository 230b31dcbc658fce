/*
 * Keeps an ordered list of named modifier descriptions and turns it into live modifiers on an
 * entity's model. MergeModifiers builds the list from parameters, and ReadModelBlocks feeds the
 * model's legacy blocks through the same merge. CreateModifiers then makes one modifier per entry,
 * as soon as the owner has a model: from Init, from a later Update or from the first script call.
 * A modifier shares its index with its description's entry, and Find relies on this to get from a
 * name to a modifier. Script natives reach the property's Start, Stop and Event methods through
 * one template.
 */
#include "engine/env/prop_obj_modifier.h"

#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_param_list.h"
#include "engine/env/env_startup.h"
#include "engine/env/prop_obj_mod_uv.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// The deepest object tree the legacy-block walk enters.
constexpr int kObjModMaxTreeDepth = 256;

enum OBJ_MOD_CALL { OBJ_MOD_START, OBJ_MOD_STOP, OBJ_MOD_EVENT };

template <OBJ_MOD_CALL CALL, bool OWNER_TREE>
void ObjModNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // The optional "par" is counted too: start and stop need name and par (2), an event needs
    // name, ev and par (3). Start and stop do not read their par.
    const int needed = CALL == OBJ_MOD_EVENT ? 3 : 2;
    if (count < needed || !arguments) {
        ds_data_call::ReportMissingArguments(needed);
        return;
    }
    propOBJ_MODIFIER* property =
        propNativeTarget<propOBJ_MODIFIER, OWNER_TREE>(self, propOBJ_MODIFIER_DESC::s_classMask);
    if (!property)
        return;
    const dsSTRID name(arguments[0].ToString().CStr());
    if (CALL == OBJ_MOD_START)
        property->StartModifier(name);
    else if (CALL == OBJ_MOD_STOP)
        property->StopModifier(name);
    else {
        // The reference keeps the converted list alive during the call; when the argument gives no
        // list, an empty one is passed instead.
        const dsVECTOR_PARAM_LIST::REF params = dsDataToParams(arguments[2]);
        const dsVECTOR_PARAM_LIST none;
        property->EventModifier(name, arguments[1].ToString().CStr(), params.Get() ? *params.Get() : none);
    }
}

void FillObjModNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &ObjModNative<OBJ_MOD_START, true>, &ObjModNative<OBJ_MOD_START, false>, 0,
                 "StartModifier(name: string, par: params = null)");
    sslAddNative(list, &ObjModNative<OBJ_MOD_STOP, true>, &ObjModNative<OBJ_MOD_STOP, false>, 0,
                 "StopModifier(name: string, par: params = null)");
    sslAddNative(list, &ObjModNative<OBJ_MOD_EVENT, true>, &ObjModNative<OBJ_MOD_EVENT, false>, 0,
                 "EventModifier(name: string, ev: string, par: params = null)");
}

// Constant-initialised with just the address of its fill function, so it does not depend on the
// order in which static objects are constructed.
constinit sslNATIVE_LIST gObjModNatives{&FillObjModNatives};

// Gives the first match. Names can repeat, since an entry with a "parent" is appended even when
// its name is taken: [a, b] merged with a "b" whose parent is "a" becomes [a, b, b], and "b" still
// means index 1.
int32_t ObjModIndexOf(const std::vector<propOBJ_MODIFIER_DESC::ENTRY>& list, dsSTRID name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int32_t(i);
    return -1;
}

// The legacy block of one object as a "modifiers" entry.
void ObjModLegacyEntry(const m3dOBJECT& object, psSECTION& modifiers)
{
    // The object's name serves both as the entry's key and as the "obj" to search for, so a
    // nameless object is passed over.
    objPROP_TEXT text(object.properties);
    if (!*object.GetName() || !text.SelectBlock("anim_uv_scroll", false))
        return;
    psSECTION entry;
    entry.Create();
    entry.SetValue("type", dsDATA::FromString(dsSTRING("uv_scroll")));
    entry.SetValue("obj", dsDATA::FromString(dsSTRING(object.GetName())));
    static const char* const kKeys[] = {"u_speed", "v_speed", "u_start", "v_start"};
    for (const char* key : kKeys) {
        float value = 0.0f;
        // Only keys present in the block are written, so the others keep the value of the
        // description the entry is copied from.
        if (text.GetFloat(key, value))
            entry.SetValue(key, dsDATA::FromFloat(value));
    }
    modifiers.SetValue(object.GetName(), dsDataFromSection(entry));
}

void ObjModCollectLegacy(const m3dOBJECT* node, psSECTION& modifiers, int depth)
{
    if (!node || depth > kObjModMaxTreeDepth)
        return;
    ObjModLegacyEntry(*node, modifiers);
    for (m3dOBJECT* child = node->firstChild; child; child = node->NextChild(child))
        ObjModCollectLegacy(child, modifiers, depth + 1);
}

// With the debug output: "modifiers: NAME: CLASS started".
void ObjModSayStarted(dsSTRID name, const objMOD_BASE& modifier)
{
    if (!osDebugOutputOn())
        return;
    const objMOD_DESC* desc = modifier.GetDesc();
    // Names the class registered in code, not the one from a file: a modifier of a ".objmod" class
    // derived from "uv_scroll" is reported as "uv_scroll".
    const char* kind = desc && desc->GetEntry() ? objModRootClass(desc->GetEntry()->name.CStr()) : nullptr;
    osDebugPrint(dsStrFormat("modifiers: %s: %s started\n", name.GetStr(), kind ? kind : "base").CStr());
}

}   // namespace

// --- description -----------------------------------------------------------------------------

dsCLASS_MASK propOBJ_MODIFIER_DESC::s_classMask;

const dsCLASS_MASK& propOBJ_MODIFIER_DESC::GetClassMask() const { return s_classMask; }

sslNATIVE_LIST& propOBJ_MODIFIER_DESC::Natives() const { return gObjModNatives; }

void propOBJ_MODIFIER_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propNATIVES_DESC<propENT_DESC>::ReadParams(section, context);
    // Stored before the merge and kept, because ReadModelBlocks and CreateModifiers use it later
    // in their error lines.
    m_context = dsSTRING(context ? context : "prop_obj_modifier");
    // The merge works on top of the list already held, so a description without this section keeps
    // its inherited entries.
    const psSECTION modifiers = section.GetSectionDef("modifiers");
    if (!modifiers.IsNull() && !modifiers.IsEmpty())
        MergeModifiers(modifiers, m_context.CStr());
}

void propOBJ_MODIFIER_DESC::MergeModifiers(const psSECTION& modifiers, const char* context)
{
    if (!context)
        context = "prop_obj_modifier";
    // Entries are applied in key order and each sees the result of those before it, so a "parent"
    // may name an entry added earlier in the same section.
    for (int i = 0; i < modifiers.Count(); ++i) {
        // A key whose value is not a section is ignored.
        const psSECTION entry = psSECTION::FromData(modifiers.GetValueAt(i));
        const dsSTRID name = modifiers.GetKeyName(i);
        if (entry.IsNull() || name.IsEmpty())
            continue;
        const int32_t existing = ObjModIndexOf(m_modifiers, name);
        if (entry.GetBoolDef("remove", 0)) {
            if (existing >= 0)
                m_modifiers.erase(m_modifiers.begin() + existing);
            continue;
        }
        const dsSTRING parentName = entry.GetStringDef("parent", dsSTRING());
        const int32_t parent = parentName.IsEmpty() ? -1 : ObjModIndexOf(m_modifiers, dsSTRID(parentName.CStr()));
        const dscDESC* base = nullptr;
        bool fromParent = false;
        // A "parent" that names no entry in the list is passed over silently; the entry of the
        // same name, and then the type, is used instead.
        if (parent >= 0 && m_modifiers[size_t(parent)].desc.Get()) {
            base = m_modifiers[size_t(parent)].desc.Get();
            fromParent = true;
        } else if (existing >= 0) {
            base = m_modifiers[size_t(existing)].desc.Get();
        }
        dsSTRING type;
        // With a base, its class wins and the "type" key is not read: an existing "uv_scroll"
        // entry stays one whatever type the new section gives.
        if (base && base->GetEntry())
            type = base->GetEntry()->name;
        else
            type = entry.GetStringDef("type", dsSTRING(name.GetStr()));
        bool reported = false;
        // The lookup may load the class from its file, and a refused file already prints its own
        // line; `reported` keeps the same failure from being printed twice.
        if (!base && !objModFindClass(type.CStr(), context, &reported)) {
            if (!reported)
                osErrorOutput("%s: modifier \"%s\": unknown type \"%s\"; it is not made\n", context, name.GetStr(),
                              type.CStr());
            continue;
        }
        const dsSTRING hint = dsStrFormat("%s.%s", context, name.GetStr());
        BRAND* brand = objModGetBrand();
        // The list has not been changed since `base` was taken from it, so the raw pointer is
        // still valid while the copy is made. If the copy fails, an existing entry stays as it
        // was.
        dsREF_PTR<dscDESC> made =
            brand ? brand->InitDescByName(type.CStr(), entry, hint.CStr(), base) : dsREF_PTR<dscDESC>();
        if (!made.Get()) {
            osErrorOutput("%s: modifier \"%s\": unknown type \"%s\"; it is not made\n", context, name.GetStr(),
                          type.CStr());
            continue;
        }
        ENTRY pair{name, made};
        // Position matters, as modifiers are made and updated in list order. With [a, b, c], a
        // plain new "a" gives [a, b, c] with the first replaced, and one with "move" gives [b, c,
        // a].
        if (fromParent || existing < 0) {
            m_modifiers.push_back(pair);
        } else if (entry.GetBoolDef("move", 0)) {
            m_modifiers.erase(m_modifiers.begin() + existing);
            m_modifiers.push_back(pair);
        } else {
            m_modifiers[size_t(existing)] = pair;
        }
    }
}

void propOBJ_MODIFIER_DESC::ReadModelBlocks(m3dOBJECT* root)
{
    if (m_modelRead || !root)
        return;
    // Set only once there is a root, so a call without a model does not use up the single read.
    // The description may serve several properties, and a second merge would apply the blocks
    // again.
    m_modelRead = true;
    psSECTION modifiers;
    modifiers.Create();
    modifiers.SetName("modifiers");
    ObjModCollectLegacy(root, modifiers, 0);
    // A block on an object whose name is already in the list is read over that entry: the entry
    // keeps its class and place, while its "obj" and the speeds present in the block are replaced.
    if (!modifiers.IsEmpty())
        MergeModifiers(modifiers, m_context.IsEmpty() ? root->GetName() : m_context.CStr());
}

int32_t propOBJ_MODIFIER_DESC::FindModifier(dsSTRID name) const { return ObjModIndexOf(m_modifiers, name); }

// --- property ----------------------------------------------------------------------------------

propOBJ_MODIFIER::~propOBJ_MODIFIER() { DestroyModifiers(); }

const propOBJ_MODIFIER_DESC* propOBJ_MODIFIER::Desc() const
{
    return dynamic_cast<const propOBJ_MODIFIER_DESC*>(GetDesc());
}

m3dOBJECT* propOBJ_MODIFIER::GetObject3D()
{
    objINSTANCE* instance = GetInstance();
    return instance ? instance->GetRootObject() : nullptr;
}

objINSTANCE* propOBJ_MODIFIER::GetInstance()
{
    const entENTITY* entity = dynamic_cast<entENTITY*>(GetOwner());
    return entity ? entity->GetInstance() : nullptr;
}

bool propOBJ_MODIFIER::Init()
{
    // The result is ignored on purpose: an owner without a model yet is no failure, and Update
    // tries again.
    CreateModifiers();
    return propENT::Init();
}

bool propOBJ_MODIFIER::CreateModifiers()
{
    if (m_created)
        return true;
    // The const is cast away because reading the legacy blocks adds to the description itself, not
    // to this property.
    auto* desc = const_cast<propOBJ_MODIFIER_DESC*>(Desc());
    m3dOBJECT* root = GetObject3D();
    if (!desc || !root)
        return false;
    // Set before the modifiers are made, so a call that comes back here during their Init does not
    // make a second set.
    m_created = true;
    // Must come before the list is measured, as it may add entries.
    desc->ReadModelBlocks(root);
    const std::vector<propOBJ_MODIFIER_DESC::ENTRY>& list = desc->GetModifiers();
    // One slot per entry, null where none is made, so that indices match the description's list.
    // That list must therefore not be reordered or shortened while modifiers made from it are in
    // use.
    m_modifiers.assign(list.size(), nullptr);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto* modDesc = dynamic_cast<const objMOD_DESC*>(list[i].desc.Get());
        objMOD_BASE* modifier = modDesc ? modDesc->CreateModifier() : nullptr;
        m_modifiers[i] = modifier;
        // Zero and negative results are treated alike: the line is printed, but the modifier keeps
        // its slot and can still be found by name.
        if (modifier && modifier->Init(*this) <= 0)
            osErrorOutput("%s: modifier \"%s\" finds nothing to act on; it stays inert\n",
                          desc->GetContext().IsEmpty() ? "prop_obj_modifier" : desc->GetContext().CStr(),
                          list[i].name.GetStr());
        else if (modifier && modifier->IsRunning())
            ObjModSayStarted(list[i].name, *modifier);
    }
    return true;
}

void propOBJ_MODIFIER::Update()
{
    propENT::Update();
    // Covers an owner whose model appears after Init; until then there is nothing to update.
    if (!m_created && !CreateModifiers())
        return;
    const float dt = gsFRAME_STATE::GetFrameTime();
    for (objMOD_BASE* modifier : m_modifiers)
        if (modifier)
            modifier->Update(dt);
}

void propOBJ_MODIFIER::Term()
{
    propENT::Term();
    // The created flag stays set, so a script call arriving after the end finds an empty list and
    // does not build the modifiers again.
    DestroyModifiers();
}

void propOBJ_MODIFIER::DestroyModifiers()
{
    std::vector<objMOD_BASE*> modifiers;
    // Emptied first, so a lookup by name during the teardown gives null. It also makes the
    // destructor's call harmless after Term.
    modifiers.swap(m_modifiers);
    for (objMOD_BASE* modifier : modifiers)
        if (modifier)
            modifier->Release();
    // A second pass, so that no modifier is deleted while another still has its Release to run.
    for (objMOD_BASE* modifier : modifiers)
        delete modifier;
}

// Accepts an index out of range, which lets Find pass on the -1 of an unknown name and get null.
objMOD_BASE* propOBJ_MODIFIER::GetModifier(int32_t i) const
{
    return i >= 0 && i < int32_t(m_modifiers.size()) ? m_modifiers[size_t(i)] : nullptr;
}

objMOD_BASE* propOBJ_MODIFIER::Find(dsSTRID name)
{
    // Lets a script call work before the first update. Without a model the list stays empty and
    // the lookup gives null.
    CreateModifiers();
    const propOBJ_MODIFIER_DESC* desc = Desc();
    return desc ? GetModifier(desc->FindModifier(name)) : nullptr;
}

// True means that the entry has a modifier, not that it runs: Start on an inert one does nothing,
// yet the result is still true.
bool propOBJ_MODIFIER::StartModifier(dsSTRID name)
{
    objMOD_BASE* modifier = Find(name);
    if (!modifier)
        return false;
    modifier->Start();
    ObjModSayStarted(name, *modifier);
    return true;
}

bool propOBJ_MODIFIER::StopModifier(dsSTRID name)
{
    objMOD_BASE* modifier = Find(name);
    if (modifier)
        modifier->Stop();
    return modifier != nullptr;
}

bool propOBJ_MODIFIER::EventModifier(dsSTRID name, const char* event, const dsPARAM_LIST_VIEW& params)
{
    objMOD_BASE* modifier = Find(name);
    // A null event name becomes an empty string, so a modifier can read it without a check. The
    // two texture scrolls do not override Event, so it has no effect on them.
    if (modifier)
        modifier->Event(event ? event : "", params);
    return modifier != nullptr;
}

// --- registration ------------------------------------------------------------------------------

bool propRegisterObjModifier()
{
    // The registry must exist before the scroll classes are added under its "base".
    if (!objModCreateBrand() || !objModRegisterUvScroll())
        return false;
    BRAND_KIND* properties = propGetBrand();
    // Without the property registry or its "prop_ent", only the modifier classes are registered
    // and the result is still true; a later call adds the property, since the steps already done
    // are skipped.
    if (!properties || !properties->FindDesc("prop_ent"))
        return true;
    if (!properties->FindDesc("prop_obj_modifier"))
        RegisterKindClass<propOBJ_MODIFIER_DESC, propOBJ_MODIFIER>("prop_obj_modifier", "prop_ent", properties,
                                                                   propOBJ_MODIFIER_DESC::s_classMask,
                                                                   &propENT_DESC::s_classMask);
    // Looked up again, so the result tells whether the class is really registered, now or by an
    // earlier call.
    return properties->FindDesc("prop_obj_modifier") != nullptr;
}
