#include "engine/obj/obj_scene.h"

#include <strings.h>

#include <cstring>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_stand_in.h"

namespace {

objSCENE* g_scene = nullptr;

template <class T>
T* NextOf(const dsVECTOR<T*>& list, const T* current)
{
    if (!current)
        return list.IsEmpty() ? nullptr : list[0];
    int32_t i = list.FindFrom(const_cast<T*>(current));
    return i >= 0 && i + 1 < list.Count() ? list[i + 1] : nullptr;
}

}   // namespace

TVX_STAND_IN("objSCENE", "the object library: the scene tree's objects, instances and templates as plain data the "
                         "memory scan walks; no level fills them yet");
objSCENE* objGetScene() { return g_scene; }
void objSetScene(objSCENE* scene) { g_scene = scene; }

objTEMPLATE* objSCENE::NextTemplate(const objTEMPLATE* tpl) const { return NextOf(templates, tpl); }
objINSTANCE* objSCENE::NextInstance(const objINSTANCE* instance) const { return NextOf(instances, instance); }

objTEMPLATE* objSCENE::FindTemplate(const char* name) const
{
    if (!name || !name[0])
        return nullptr;
    for (objTEMPLATE* t : templates)
        if (std::strcmp(t->name.CStr(), name) == 0)
            return t;
    return nullptr;
}

objINSTANCE* objSCENE::FindInstance(const char* name) const
{
    if (!name)
        return nullptr;
    for (objINSTANCE* i : instances)
        if (strcasecmp(i->name.CStr(), name) == 0)
            return i;
    return nullptr;
}
