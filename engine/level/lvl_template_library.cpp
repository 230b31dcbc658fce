/*
 * Keeps the templates that entities are created from in an owned list, searched by name without
 * regard to letter case. A lookup that misses the list falls back to the current scene and records
 * what it finds, so Find can make the list grow. Clear and Forget delete records, which ends the
 * pointers Add and Find handed out; the objTEMPLATE behind a record is left alone.
 */
#include "engine/level/lvl_template_library.h"

#include <strings.h>

#include "engine/level/gs_level_object_prep.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

lvlTEMPLATE_LIBRARY& lvlTEMPLATE_LIBRARY::Get()
{
    // Never destroyed: instances may be released during static destruction.
    static lvlTEMPLATE_LIBRARY* library = new lvlTEMPLATE_LIBRARY();
    return *library;
}

lvlTEMPLATE_LIBRARY::~lvlTEMPLATE_LIBRARY() { Clear(); }

lvlTEMPLATE* lvlTEMPLATE_LIBRARY::FindOwn(const char* name)
{
    if (!name || !*name)
        return nullptr;
    for (lvlTEMPLATE* tpl : m_templates)
        if (strcasecmp(tpl->name.CStr(), name) == 0)
            return tpl;
    return nullptr;
}

lvlTEMPLATE* lvlTEMPLATE_LIBRARY::Add(const char* name, const char* className, const psSECTION& params,
                                      objTEMPLATE* object)
{
    if (!name || !*name)
        return nullptr;
    lvlTEMPLATE* tpl = FindOwn(name);
    // An existing record is refilled in place, so pointers to it stay valid but now show the new
    // class, parameters and object.
    if (!tpl) {
        tpl = new lvlTEMPLATE();
        m_templates.Push(tpl);
    }
    tpl->name = dsSTRING(name);
    tpl->className = dsSTRING(className ? className : "");
    tpl->params = params;
    tpl->object = object;
    return tpl;
}

lvlTEMPLATE* lvlTEMPLATE_LIBRARY::Find(const char* name)
{
    if (lvlTEMPLATE* own = FindOwn(name))
        return own;
    objSCENE* scene = objGetScene();
    objTEMPLATE* object = scene && name && *name ? scene->FindTemplate(name) : nullptr;
    if (!object)
        return nullptr;
    return Add(object->name.CStr(), "", psSECTION(), object);
}

void lvlTEMPLATE_LIBRARY::Clear()
{
    for (lvlTEMPLATE* tpl : m_templates)
        delete tpl;
    m_templates.Clear();
}

void lvlTEMPLATE_LIBRARY::Forget(const objTEMPLATE* object)
{
    if (!object)
        return;
    // The index moves on only when nothing was erased, because Erase closes the gap: with matches
    // at 1 and 2, slot 1 is tested twice.
    for (int32_t i = 0; i < m_templates.Count();) {
        if (m_templates[i]->object == object) {
            delete m_templates[i];
            m_templates.Erase(i);
        } else {
            ++i;
        }
    }
}

void lvlTEMPLATE_LIBRARY::OnInstanceReleased(objINSTANCE* instance)
{
    if (m_releaseHook && instance)
        m_releaseHook(instance);
}

// The level object puts the entity's instance into the scene: its lighting
// flags, light sets and texture animations (gs_level_object_prep.h).
void lvlTEMPLATE_LIBRARY::RegisterLighting(objINSTANCE* instance)
{
    if (!instance)
        return;
    // Counts calls, not distinct instances.
    ++m_lightingRegistrations;
    gsApplyInstanceLightingFlags(instance);
}
