/*
 * Switches named presets of scene settings for scripts and other code, through a single actor that
 * is made on demand. A script call enters through a native callback, which turns its arguments
 * into strings and forwards to the actor; the actor finds the type by name and passes the request
 * on. The type map is rebuilt at each level load, while the override list stays as it is and keeps
 * its types alive by reference. The class has to be registered before the actor can be created,
 * and the actor becomes findable only after it has started.
 */
#include "engine/env/env_preset_sys.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_data.h"
#include "engine/level/gs_level.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"

namespace {

// Does not own the actor. When it reads null, gsFindPresetSystem returns null and
// gsGetPresetSystem builds an actor again.
dsWEAK_REF<iaIACTOR> gPresetSysActor;

// The untyped pointer has to be one made from an iaIACTOR pointer, since the static cast cannot
// check it. The dynamic cast then yields null for an actor of another class, and the callbacks do
// nothing.
gsPRESET_SYS* PresetSystemOf(void* owner) { return dynamic_cast<gsPRESET_SYS*>(static_cast<iaIACTOR*>(owner)); }

// An argument the script did not pass reads as the empty string: with a count of 1, index 0 gives
// the text and index 1 gives "".
dsSTRING TextArg(int count, const dsDATA* arguments, int i)
{
    return count > i && arguments ? arguments[i].AsString() : dsSTRING();
}

void NativeActivatePreset(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsPRESET_SYS* system = PresetSystemOf(owner))
        system->ActivatePreset(TextArg(count, arguments, 0).CStr(), TextArg(count, arguments, 1).CStr());
}

void NativeDeactivatePreset(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsPRESET_SYS* system = PresetSystemOf(owner))
        system->DeactivatePreset(TextArg(count, arguments, 0).CStr(), TextArg(count, arguments, 1).CStr());
}

void NativeUpdatePreset(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsPRESET_SYS* system = PresetSystemOf(owner))
        system->UpdatePreset(TextArg(count, arguments, 0).CStr(), TextArg(count, arguments, 1).CStr(),
                             TextArg(count, arguments, 2).CStr());
}

void NativeStartOverridePreset(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // The strings passed on are temporaries that end with this statement, so the method has to
    // copy what it keeps.
    if (gsPRESET_SYS* system = PresetSystemOf(owner))
        system->StartOverridePreset(TextArg(count, arguments, 0).CStr(), TextArg(count, arguments, 1).CStr());
}

void NativeStopOverridePreset(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsPRESET_SYS* system = PresetSystemOf(owner))
        system->StopOverridePreset(TextArg(count, arguments, 0).CStr(), TextArg(count, arguments, 1).CStr());
}

// Copies as much as the two descriptions have in common. The derived class is tried first because
// such a source is an iactor as well; testing the base first would leave m_functionsBound behind.
// A plain iactor source fills only the base part.
void CopyPresetSysDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<gsPRESET_SYS_DESC*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const gsPRESET_SYS_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const iactor*>(source))
        static_cast<iactor&>(*to) = *base;
}

void PrintPresetSwitch(const char* typeName, const char* presetName, bool on)
{
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("presets: %s %s %s\n", typeName, presetName, on ? "on" : "off").CStr());
}

}   // namespace

// --- the class --------------------------------------------------------------------------------

void gsPRESET_SYS_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    if (!BeginOwnBinding(m_functionsBound))
        return;
    // Reached only when BeginOwnBinding agrees; otherwise the actor's own fields are all this call
    // declares.
    const sslCLASS_REF cls = GetClass();
    struct FUNCTION {
        const char* signature;
        sslCB_FUNC_MEMBER callback;
    };
    // The order of parameters in a signature has to match the indices its callback gives to
    // TextArg: strValuePs stands third, so NativeUpdatePreset reads it at index 2.
    static constexpr FUNCTION kFunctions[] = {
        {"ActivatePreset(presetType : string, presetName : string)", &NativeActivatePreset},
        {"DeactivatePreset(presetType : string, presetName : string)", &NativeDeactivatePreset},
        {"UpdatePreset(presetType : string, presetName : string, strValuePs : string)", &NativeUpdatePreset},
        {"StartOverridePreset(presetType : string, presetName : string)", &NativeStartOverridePreset},
        {"StopOverridePreset(presetType : string, presetName : string)", &NativeStopOverridePreset}};
    for (const FUNCTION& f : kFunctions) {
        int index = -1;
        cls.AddCbFunc(f.signature, f.callback, gsPRESET_SYS_CLASS, &index);
    }
}

// --- the system -------------------------------------------------------------------------------

int gsPRESET_SYS::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // The map is rebuilt before the base class sees the message, and the message is passed on in
    // either case.
    if (id == iaMSG_LEVEL_LOADING)
        LoadPresets();
    return iaIACTOR::DefaultMessage(id, data, sender);
}

void gsPRESET_SYS::Update()
{
    iaIACTOR::Update();
    for (auto& entry : m_types)
        entry.Value()->FrameUpdate();
    // Calls the held type directly, without the map. Two fog overrides, A started before B, select
    // A and then B in each frame, so B is the one that remains selected.
    for (const OVERRIDE& o : m_overrides)
        o.type->Activate(o.presetName.CStr());
}

// The pointer is borrowed from the map, and LoadPresetsFrom may release the type. A caller that
// keeps it needs its own reference, as StartOverridePreset takes. A null name is looked up as "".
gsPRESET_TYPE* gsPRESET_SYS::FindType(const char* typeName) const
{
    // The cast only makes FindValue callable from a const method; nothing is written through it.
    auto& types = const_cast<dsHASH_MAP<dsSTRING, dsREF_PTR<gsPRESET_TYPE>>&>(m_types);
    const dsREF_PTR<gsPRESET_TYPE>* type = types.FindValue(dsSTRING(typeName ? typeName : ""));
    return type ? type->Get() : nullptr;
}

void gsPRESET_SYS::ActivatePreset(const char* typeName, const char* presetName)
{
    if (gsPRESET_TYPE* type = FindType(typeName)) {
        PrintPresetSwitch(typeName, presetName, true);
        type->Activate(presetName);
    }
}

void gsPRESET_SYS::DeactivatePreset(const char* typeName, const char* presetName)
{
    if (gsPRESET_TYPE* type = FindType(typeName)) {
        PrintPresetSwitch(typeName, presetName, false);
        type->Deactivate(presetName);
    }
}

void gsPRESET_SYS::UpdatePreset(const char* typeName, const char* presetName, const char* text)
{
    if (gsPRESET_TYPE* type = FindType(typeName))
        type->UpdateFromText(presetName, text);
}

void gsPRESET_SYS::StartOverridePreset(const char* typeName, const char* presetName)
{
    gsPRESET_TYPE* type = FindType(typeName);
    if (!type)
        return;
    OVERRIDE& o = m_overrides.PushDefault();
    // A null typeName cannot get here: FindType looks for "", and gsCreatePresetType makes no type
    // of that name.
    o.typeName = dsSTRING(typeName);
    o.presetName = dsSTRING(presetName ? presetName : "");
    o.type = type;
}

void gsPRESET_SYS::StopOverridePreset(const char* typeName, const char* presetName)
{
    // Null becomes "" here just as it does for presetName in StartOverridePreset, so an override
    // started with a null preset can be stopped with one.
    const char* type = typeName ? typeName : "";
    const char* preset = presetName ? presetName : "";
    // Searches the overrides by name and not the type map, so an override can still be stopped
    // after a reload has dropped its type. If the same pair was started twice, one stop removes
    // the earlier entry and the next Update activates the preset again through the other; it takes
    // two stops to end it.
    for (int32_t i = 0; i < m_overrides.Count(); ++i) {
        if (m_overrides[i].typeName == type && m_overrides[i].presetName == preset) {
            // Kept until the call returns: the entry goes first.
            const dsREF_PTR<gsPRESET_TYPE> held = m_overrides[i].type;
            // This may drop the last other reference to the type, when a level load has already
            // taken it out of the map.
            m_overrides.Erase(i);
            held->Deactivate(preset);
            return;
        }
    }
}

void gsPRESET_SYS::LoadPresets()
{
    const objSCENE* scene = objGetScene();
    // Without a scene an empty section goes in, so the map is still cleared and the previous
    // level's types do not stay reachable by name.
    LoadPresetsFrom(scene ? scene->params.GetSectionDef("presets") : psSECTION(), gsCurrentLevelName());
}

void gsPRESET_SYS::LoadPresetsFrom(const psSECTION& presets, const char* level)
{
    // The types leave the map only: an override holds its own.
    m_types.Clear();
    int32_t skipped = 0;
    for (int i = 0; i < presets.Count(); ++i) {
        const char* name = presets.GetKeyName(i).GetStr();
        dsREF_PTR<gsPRESET_TYPE> type = gsCreatePresetType(name);
        if (!type)
            continue;
        // Counted for each type created, even one that a later key of the same name replaces
        // below.
        skipped += type->LoadList(psSECTION::FromData(presets.GetValueAt(i)));
        bool found = false;
        auto it = m_types.Insert(dsSTRING(name), type, &found);
        // Replaces the whole type and does not merge the lists: a "fog" entry with three presets
        // followed by one with two leaves two.
        if (found)
            it.Value() = type;
    }
    if (skipped > 0)
        osErrorOutput("presets: level %s: %d presets without a name skipped\n", level ? level : "", int(skipped));
    if (osDebugOutputOn()) {
        int32_t count = 0;
        for (auto& entry : m_types)
            count += entry.Value()->GetPresetCount();
        osDebugPrint(dsStrFormat("presets: %d types, %d presets\n", int(m_types.Count()), int(count)).CStr());
    }
}

// --- the instance -----------------------------------------------------------------------------

gsPRESET_SYS* gsFindPresetSystem() { return dynamic_cast<gsPRESET_SYS*>(gPresetSysActor.Get()); }

// Each failure returns null without setting the weak reference, so a later call starts over and
// can succeed.
gsPRESET_SYS* gsGetPresetSystem()
{
    if (gsPRESET_SYS* system = gsFindPresetSystem())
        return system;
    BRAND_KIND* brand = iaGetActorBrand();
    // The parent class has to be registered first, as the new class is derived from it by name.
    if (!brand || !brand->FindDesc("iactor"))
        return nullptr;
    // The registration can outlast the actor, so a call that makes the actor again must not
    // register the class twice.
    if (!brand->FindDesc(gsPRESET_SYS_CLASS))
        BrandRegisterKindClass(brand, gsPRESET_SYS_CLASS, "iactor", &BrandCreateDesc<gsPRESET_SYS_DESC>,
                               &CopyPresetSysDesc, &iaCreateActorObject<gsPRESET_SYS>, iactor::ClassMask(),
                               &iactor::ClassMask());
    iaIACTOR* actor = iaCreateActorByClass(gsPRESET_SYS_CLASS);
    auto* system = dynamic_cast<gsPRESET_SYS*>(actor);
    if (!system) {
        // Deletes an actor of an unexpected class; for a null actor it does nothing.
        delete actor;
        return nullptr;
    }
    system->SetName(dsSTRING(gsPRESET_SYS_CLASS));
    // Until the start succeeds the actor belongs to this function, which therefore deletes it on
    // failure.
    if (!iaMANAGER::Get().StartObject(system, 0)) {
        delete system;
        return nullptr;
    }
    gPresetSysActor.Set(system);
    return system;
}
