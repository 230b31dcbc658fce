#include "engine/fx/ee_bone_registry.h"

#include "engine/ds/ds_string.h"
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
        bool known = false;
        for (BONE& entry : m_bones) {
            if (entry.name == name) {
                entry.type = type;
                known = true;
            }
        }
        if (!known)
            m_bones.push_back(BONE{name, type});
    }
}

dsSTRID eeBONE_REGISTRY::Find(dsSTRID bone) const
{
    for (const BONE& entry : m_bones)
        if (entry.name == bone)
            return entry.type;
    return dsSTRID();
}

bool eeLoadBoneRegistry()
{
    psLOADER* loader = psLOADER::Get();
    const psSECTION record = loader ? loader->LoadPakRecord("bones_ee_types.ps", nullptr, "bones") : psSECTION();
    if (record.IsNull())
        osLogOutput("bones_ee_types.ps: not read, no bones are known");
    eeBONE_REGISTRY::Get().Read(record);
    return true;
}
