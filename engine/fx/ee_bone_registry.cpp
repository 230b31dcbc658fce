/*
 * Turns the bone record into a map from interned bone name to end-effect type, and answers for a
 * hit by going from its primitive to the node the primitive is bound to and looking up that node's
 * name. Wherever this chain breaks off, the answer is the null id, so a caller can fall back to
 * another source for the type.
 */
#include "engine/fx/ee_bone_registry.h"

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_string.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

eeBONE_REGISTRY& eeBONE_REGISTRY::Get()
{
    static eeBONE_REGISTRY registry;
    return registry;
}

void eeBONE_REGISTRY::Read(const psSECTION& record)
{
    Clear();
    if (record.IsNull())
        return;
    static const dsSTRID defaultType("default");
    for (int i = 0; i < record.Count(); ++i) {
        psSECTION bone;
        if (!psDataToSection(record.GetValueAt(i), bone) || bone.IsNull())
            continue;
        const dsSTRID name = record.GetKeyName(i);
        dsSTRING typeName;
        const dsSTRID type = bone.GetString("ee", typeName) && !typeName.IsEmpty() ? dsSTRID(typeName) : defaultType;
        // The key is the address of the interned string, so a lookup matches only through a
        // dsSTRID of the same name. Plain assignment lets a repeated name overwrite the earlier
        // entry.
        m_bones[name.GetStr()] = type;
    }
}

dsSTRID eeBONE_REGISTRY::Find(dsSTRID bone) const
{
    const auto at = m_bones.find(bone.GetStr());
    return at != m_bones.end() ? at->second : dsSTRID();
}

dsSTRID eeGetBoneEndEffectType(const cdtRESULT& hit)
{
    if (!hit.IsHit() || !(hit.flags & cdtKIND_PRIMITIVE) || (hit.flags & (cdtKIND_PRIM_LOCAL | cdtKIND_FACE)))
        return dsSTRID();
    const objINSTANCE* instance = hit.GetInstance();
    const objPRIM_LIST* list = instance ? instance->GetPrimList() : nullptr;
    const objPRIM* prim = list ? list->GetPrim(hit.GetPrimitiveIndex()) : nullptr;
    const m3dOBJECT* node = prim ? prim->GetNode(*instance) : nullptr;
    return node ? eeBONE_REGISTRY::Get().Find(dsSTRID(node->GetName(), true)) : dsSTRID();
}

bool eeLoadBoneRegistry()
{
    psLOADER* loader = psLOADER::Get();
    const psSECTION record = loader ? loader->LoadPakRecord("bones_ee_types.ps", nullptr, "bones") : psSECTION();
    if (record.IsNull())
        osLogOutput("bones_ee_types.ps: not read, no bones are known");
    // Runs for a null record too, which empties the registry of whatever an earlier load put
    // there.
    eeBONE_REGISTRY::Get().Read(record);
    return true;
}
