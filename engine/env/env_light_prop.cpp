/*
 * Turns a light record into a live render light for an entity property. Parsing fills the
 * property's description with the record's light data and sets hasLight; Init later reads that
 * through GetDesc and keeps the light it makes in m_light. Term and the destructor both go through
 * Release, which nulls the pointer, so the reference is given back once.
 */
#include "engine/env/env_light_prop.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/env/env_light_manager.h"
#include "engine/env/env_light_render.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

dsCLASS_MASK gsLIGHT_PROP_DESC::s_classMask;

const dsCLASS_MASK& gsLIGHT_PROP_DESC::GetClassMask() const { return s_classMask; }

// Each key falls back to the field's present value, so a key the section lacks leaves what was
// there before.
void gsLIGHT_PROP_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    record = section.GetStringDef("desc", record);
    lightName = section.GetStringDef("name", lightName);
    node = section.GetStringDef("node", node);
    psLOADER* loader = psLOADER::Get();
    if (record.Length() == 0 || !loader)
        return;
    const dsSTRING file = record + ".ps";
    const psSECTION root = loader->LoadPakRecord(file.CStr(), "", "");
    const psSECTION desc = root.IsNull() ? psSECTION() : root.GetSectionDef(record.CStr());
    if (desc.IsNull()) {
        osLogOutput("light: the light description \"%s\" does not read\n", record.CStr());
        return;
    }
    // Starts again from a default description, so nothing from an earlier read carries over.
    light = gsLIGHT_DESC();
    light.Read(desc, record.CStr());
    hasLight = true;
}

gsLIGHT_PROP::~gsLIGHT_PROP() { Release(); }

void gsLIGHT_PROP::Release()
{
    if (m_light)
        m_light->Release();
    m_light = nullptr;
}

bool gsLIGHT_PROP::Init()
{
    if (!propENT::Init())
        return false;
    const auto* desc = dynamic_cast<const gsLIGHT_PROP_DESC*>(GetDesc());
    // Having no light to make still counts as success. A light already held ends Init here too, so
    // a repeated call does not lose the reference.
    if (!desc || !desc->hasLight || m_light)
        return true;
    objINSTANCE* instance = entInstanceOf(GetOwner());
    gsLIGHT_SOURCES sources;
    if (instance && desc->node.Length() > 0)
        sources.position = instance->FindObject(desc->node.CStr());
    const dsSTRING& name = desc->lightName.Length() > 0 ? desc->lightName : desc->record;
    m_light = gsCreateRenderLight(gsGetLightManager(), name.CStr(), instance, sources, desc->light);
    // The light arrives switched off from gsCreateRenderLight.
    if (m_light)
        m_light->SwitchOn();
    return true;
}

void gsLIGHT_PROP::Term()
{
    Release();
    propENT::Term();
}

bool gsRegisterLightProperty()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("prop_ent"))
        return false;
    // A second call finds the class and registers nothing again.
    if (brand->FindDesc("light"))
        return true;
    return RegisterKindClass<gsLIGHT_PROP_DESC, gsLIGHT_PROP>(
               "light", "prop_ent", brand, gsLIGHT_PROP_DESC::s_classMask, &propENT_DESC::s_classMask) != nullptr;
}
