#include "engine/player/inst_constr_mgr.h"

#include <cstring>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/inst_constructor.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The hide bit of an object.
constexpr uint32_t kInstHidden = 0x8;
// The deepest preset tree read (a record nests no deeper in practice).
constexpr int kInstPresetDepth = 64;

bool InstSameText(const dsSTRING& a, const char* b) { return b && std::strcmp(a.CStr(), b) == 0; }

}   // namespace

instPRESET::instPRESET() { placement.SetIdentity(); }

const instRELATION* instRELATION_GROUP::Find(const char* parentName, const char* childName) const
{
    for (const instRELATION& entry : entries)
        if (InstSameText(entry.parentName, parentName) && InstSameText(entry.childName, childName))
            return &entry;
    return nullptr;
}

instCONSTR_MGR& instCONSTR_MGR::Get()
{
    static auto* manager = new instCONSTR_MGR();
    return *manager;
}

std::unique_ptr<instPRESET> instCONSTR_MGR::ReadPreset(const psSECTION& section, const char* name, instPRESET* parent,
                                                       int depth)
{
    auto node = std::make_unique<instPRESET>();
    node->name = dsSTRING(name ? name : "");
    node->parent = parent;
    node->exclusive = section.GetBoolDef("exclusive", 1) == 1;
    node->prob = section.GetIntDef("prob", 100);
    if (depth >= kInstPresetDepth)
        return node;
    for (int i = 0; i < section.Count(); ++i) {
        psSECTION child;
        if (!psDataToSection(section.GetValueAt(i), child) || child.IsNull())
            continue;
        node->children.push_back(ReadPreset(child, section.GetKeyName(i).GetStr(), node.get(), depth + 1));
        node->probSum += node->children.back()->prob;
    }
    return node;
}

bool instCONSTR_MGR::LoadPresets(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    const psSECTION record = loader && fileName ? loader->LoadPakRecord(fileName, "", "") : psSECTION();
    if (record.IsNull())
        return false;
    const psSECTION presets = record.GetSectionDef("presets");
    for (int i = 0; !presets.IsNull() && i < presets.Count(); ++i) {
        psSECTION root;
        if (psDataToSection(presets.GetValueAt(i), root) && !root.IsNull())
            m_presets.push_back(ReadPreset(root, presets.GetKeyName(i).GetStr(), nullptr, 0));
    }
    const psSECTION relations = record.GetSectionDef("relations");
    for (int i = 0; !relations.IsNull() && i < relations.Count(); ++i) {
        psSECTION groupSection;
        if (!psDataToSection(relations.GetValueAt(i), groupSection) || groupSection.IsNull())
            continue;
        auto group = std::make_unique<instRELATION_GROUP>();
        group->name = dsSTRING(relations.GetKeyName(i).GetStr());
        for (int p = 0; p < groupSection.Count(); ++p) {
            psSECTION parent;
            if (!psDataToSection(groupSection.GetValueAt(p), parent) || parent.IsNull())
                continue;
            for (int c = 0; c < parent.Count(); ++c) {
                const char* childName = parent.GetKeyName(c).GetStr();
                instRELATION entry;
                entry.parentName = dsSTRING(groupSection.GetKeyName(p).GetStr());
                entry.childName = dsSTRING(childName ? childName : "");
                const psARRAY values = parent.GetArray(childName);
                for (int k = 0; k < 9 && k < values.Count(); ++k)
                    entry.values[k] = values.GetFloat(k, entry.values[k]);
                group->entries.push_back(entry);
            }
        }
        m_relationGroups.push_back(std::move(group));
    }
    return true;
}

const instPRESET* instCONSTR_MGR::FindPreset(const char* name) const
{
    for (const std::unique_ptr<instPRESET>& preset : m_presets)
        if (InstSameText(preset->name, name))
            return preset.get();
    return nullptr;
}

const instRELATION_GROUP* instCONSTR_MGR::FindRelationGroup(const char* name) const
{
    for (const std::unique_ptr<instRELATION_GROUP>& group : m_relationGroups)
        if (InstSameText(group->name, name))
            return group.get();
    return nullptr;
}

void instCONSTR_MGR::SetObjectHidden(m3dOBJECT* object, bool hidden, uint8_t* marks, int32_t markCount)
{
    if (!object)
        return;
    if (hidden)
        object->hideFlags |= kInstHidden;
    else
        object->hideFlags &= ~kInstHidden;
    if (!hidden && marks && object->nodeIndex >= 0 && object->nodeIndex < markCount)
        marks[object->nodeIndex] = 1;
    // The skin-part bits follow the per-model data of the instance
    // constructor's model hook; without model data there is nothing more.
}

void instCONSTR_MGR::SetSubtreeHidden(m3dOBJECT* object, bool hidden, uint8_t* marks, int32_t markCount)
{
    m3dOBJECT::Walk(object, [&](m3dOBJECT* node) {
        SetObjectHidden(node, hidden, marks, markCount);
        return true;
    });
}

void instCONSTR_MGR::HideAll(objINSTANCE* instance)
{
    if (!instance)
        return;
    for (int32_t i = 0; i < instance->GetObjectCount(); ++i)
        if (m3dOBJECT* object = instance->GetObject(i); object && object->geom)
            SetObjectHidden(object, true, nullptr, 0);
}

TVX_STAND_IN("instCONSTR_MGR::ApplyPreset",
             "a preset that is found: its seeded choice of parts, the relation placement and the removal of "
             "unchosen objects are not built (the point hash they need is not there); only the collision objects "
             "are collected");
void instCONSTR_MGR::ApplyPreset(const char* presetName, objINSTANCE* instance, dsVECTOR<int16_t>& list, bool remove)
{
    (void)remove;
    // An empty or unknown name changes no visibility.
    instCollectCollisionObjects(instance, nullptr, 0, list);
    (void)presetName;
}

void instCONSTR_MGR::Shutdown()
{
    m_presets.clear();
    if (!m_scriptObject.IsNull())
        if (sslSystem* system = sslGetSystem())
            system->RemoveObject(m_scriptObject);
    m_scriptObject.Release();
}

void instCONSTR_MGR::Clear()
{
    Shutdown();
    m_relationGroups.clear();
    m_skinMode = false;
}
