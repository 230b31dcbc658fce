// The instance constructor's per-model data: the manager's step of the
// model hook and the face-bone queries of the animation code.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/player/inst_constructor.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Objects from this index on take part in no list.
constexpr int32_t kMaxModelIndex = 250;
// State bit of a bone that deforms a mesh the anchor step registered.
constexpr uint16_t kDeformsRegistered = 0x8000;

bool ByName(const std::pair<dsSTRING, std::unique_ptr<instMODEL_DATA>>& entry, const char* name)
{
    return std::strcmp(entry.first.CStr(), name) < 0;
}

// A skinned mesh: kind flag m3dOBJ_SKIN with bone indices.
bool InstIsSkinnedMesh(const m3dOBJECT& node) { return node.HasSkinData() && node.IsSkinned(); }

std::vector<instMESH_LINK>::iterator InstLinkAt(std::vector<instMESH_LINK>& map, int32_t object)
{
    return std::lower_bound(map.begin(), map.end(), object,
                            [](const instMESH_LINK& link, int32_t index) { return link.object < index; });
}

// The slot tag of a registered object without a parent (or with one past
// the tables, which an 8-bit tag cannot name).
constexpr uint8_t kNoParentTag = 255;

// The 8-bit parent tag of an object: its parent's index, or none.
uint8_t InstParentIndex(const m3dOBJECT* object)
{
    const m3dOBJECT* parent = object ? object->parent : nullptr;
    return parent && parent->nodeIndex >= 0 && parent->nodeIndex < objMTX_MAX_OVERRIDES ? uint8_t(parent->nodeIndex)
                                                                                        : kNoParentTag;
}

// The model's objects by index and the skin's per-bone tables (the matrix
// table's override slots), sized on the first registration.
class INST_BONE_TABLE {
public:
    explicit INST_BONE_TABLE(const objTEMPLATE& model) : m_table(model.matrixTable)
    {
        m3dOBJECT::Walk(model.root, [this](m3dOBJECT* node) {
            if (node->nodeIndex >= 0 && node->nodeIndex < kMaxModelIndex) {
                if (size_t(node->nodeIndex) >= m_objects.size())
                    m_objects.resize(size_t(node->nodeIndex) + 1, nullptr);
                if (!m_objects[size_t(node->nodeIndex)])
                    m_objects[size_t(node->nodeIndex)] = node;
            }
            return true;
        });
        // What an earlier preparation (before a level load) registered goes.
        if (m_table)
            m_table->FreeOverrides();
    }

    m3dOBJECT* Object(int32_t index) const
    {
        return index >= 0 && size_t(index) < m_objects.size() ? m_objects[size_t(index)] : nullptr;
    }
    // The object has a slot in the tables / a registered one.
    bool Listed(int32_t index) const { return m_table && index >= 0 && index < m_table->GetOverrideCount(); }
    bool Registered(int32_t index) const { return Listed(index) && m_table->GetOverrideTag(index) != objMTX_TAG_UNSET; }
    // Stores the parent tag and a copy of the object's local matrix (made as
    // the identity when it has none) in the object's slot; nothing for an
    // object without one.
    void Register(int32_t index, uint8_t parent)
    {
        m3dOBJECT* object = Object(index);
        if (!m_table || !object)
            return;
        if (!m_sized) {
            m_table->SizeOverrides();
            m_sized = true;
        }
        m_table->SetOverride(index, object->AllocLocalMatrix(), parent);
    }

private:
    objMATRIX_TABLE* m_table;
    std::vector<m3dOBJECT*> m_objects;
    bool m_sized = false;
};

// The nearest ancestor of the mesh that carries it (see PrepareModel);
// null when none does.
const m3dOBJECT* InstAnchorOf(const INST_BONE_TABLE& table, const m3dOBJECT& mesh)
{
    dsVECTOR<int32_t> bones;
    for (const m3dOBJECT* a = mesh.parent; a; a = a->parent) {
        if ((a->flags & m3dOBJ_BONE) || (table.Listed(a->nodeIndex) && !table.Registered(a->nodeIndex)))
            return a;
        if (InstIsSkinnedMesh(*a)) {
            a->CollectBoneIndices(bones, -1, -1);
            for (int32_t bone : bones)
                if (table.Listed(bone) && !table.Registered(bone))
                    return a;
        }
    }
    return nullptr;
}

// The anchor step of PrepareModel: the deforming meshes, their slots (the
// anchor as parent), the anchor map and state bit 0x8000 on the registered
// bones that deform meshes.
void InstAnchorStep(INST_BONE_TABLE& table, instMODEL_DATA& data)
{
    std::vector<std::pair<uint16_t, uint16_t>> pairs;   // mesh, anchor
    for (const instMESH_LINK& link : data.boneToMesh) {
        if (!table.Registered(link.object) || link.meshes.IsEmpty())
            continue;
        if (m3dOBJECT* bone = table.Object(link.object))
            bone->SetStateFlags(kDeformsRegistered);
        for (uint16_t mesh : link.meshes) {
            const m3dOBJECT* object = table.Object(mesh);
            const m3dOBJECT* anchor = object ? InstAnchorOf(table, *object) : nullptr;
            if (!anchor || anchor->nodeIndex < 0 || anchor->nodeIndex >= kMaxModelIndex)
                continue;
            // A mesh several registered bones deform is carried once.
            if (std::none_of(pairs.begin(), pairs.end(), [mesh](const auto& p) { return p.first == mesh; }))
                pairs.emplace_back(mesh, uint16_t(anchor->nodeIndex));
        }
    }
    const auto isDeforming = [&pairs](int32_t index) {
        return std::any_of(pairs.begin(), pairs.end(), [index](const auto& p) { return p.first == index; });
    };
    for (const auto& [mesh, anchor] : pairs) {
        data.deformingMeshes.Push(mesh);
        table.Register(mesh, uint8_t(anchor));
    }
    for (const auto& [mesh, anchor] : pairs) {
        const m3dOBJECT* carrier = table.Object(anchor);
        while (carrier && isDeforming(carrier->nodeIndex))
            carrier = carrier->parent;
        if (!carrier || carrier->nodeIndex < 0 || carrier->nodeIndex >= kMaxModelIndex)
            continue;
        auto at = InstLinkAt(data.anchorToMesh, carrier->nodeIndex);
        if (at == data.anchorToMesh.end() || at->object != carrier->nodeIndex)
            at = data.anchorToMesh.insert(at, instMESH_LINK{uint16_t(carrier->nodeIndex), {}});
        at->meshes.Push(mesh);
    }
}

}   // namespace

const instMODEL_DATA* instCONSTR_MGR::FindModelData(const objTEMPLATE& model) const
{
    const char* name = model.name.CStr();
    const auto at = std::lower_bound(m_models.begin(), m_models.end(), name, ByName);
    return at != m_models.end() && std::strcmp(at->first.CStr(), name) == 0 ? at->second.get() : nullptr;
}

const dsVECTOR<uint16_t>* instMODEL_DATA::Find(const std::vector<instMESH_LINK>& map, int32_t object)
{
    const auto at = std::lower_bound(map.begin(), map.end(), object,
                                     [](const instMESH_LINK& link, int32_t index) { return link.object < index; });
    return at != map.end() && at->object == object ? &at->meshes : nullptr;
}

void instCONSTR_MGR::PrepareModel(const objTEMPLATE& model)
{
    if (model.name.IsEmpty() || !model.root || FindModelData(model))
        return;
    bool skinned = false;
    m3dOBJECT::Walk(model.root, [&skinned](m3dOBJECT* node) {
        skinned = (node->flags & m3dOBJ_SKIN) != 0;
        return !skinned;
    });
    if (!skinned)
        return;
    auto data = std::make_unique<instMODEL_DATA>();
    INST_BONE_TABLE table(model);
    dsVECTOR<int32_t> bones;
    m3dOBJECT::Walk(model.root, [&](m3dOBJECT* node) {
        if (node->nodeIndex < 0 || node->nodeIndex >= kMaxModelIndex)
            return true;
        const uint16_t index = uint16_t(node->nodeIndex);
        if (InstIsSkinnedMesh(*node)) {
            // The mesh joins the entry of every bone it names.
            node->CollectBoneIndices(bones, -1, -1);
            for (int32_t bone : bones) {
                if (bone < 0 || bone >= kMaxModelIndex)
                    continue;
                auto at = InstLinkAt(data->boneToMesh, bone);
                if (at == data->boneToMesh.end() || at->object != bone)
                    at = data->boneToMesh.insert(at, instMESH_LINK{uint16_t(bone), {}});
                at->meshes.Push(index);
            }
        }
        if (!(node->flags & m3dOBJ_BONE))
            return true;
        if (std::strstr(node->GetName(), "fing"))
            data->fingerBones.Push(index);
        if (node->properties.IsEmpty())
            return true;
        objPROP_TEXT text(node->properties);
        if (!text.SelectBlock("anim_facial_only", false))
            return true;
        dsSTRING first;
        text.GetStringAt(0, first);
        dsVECTOR<uint16_t>& list = first == "blink"     ? data->blinkBones
                                   : first == "emotion" ? data->emotionBones
                                                        : data->facialBones;
        list.Push(index);
        return true;
    });
    for (const dsVECTOR<uint16_t>* list : {&data->facialBones, &data->emotionBones, &data->blinkBones})
        for (uint16_t bone : *list)
            table.Register(bone, InstParentIndex(table.Object(bone)));
    InstAnchorStep(table, *data);
    for (uint16_t bone : data->fingerBones)
        table.Register(bone, InstParentIndex(table.Object(bone)));
    const char* name = model.name.CStr();
    m_models.emplace(std::lower_bound(m_models.begin(), m_models.end(), name, ByName), model.name, std::move(data));
}

void instCONSTR_MGR::ClearModelData()
{
    if (objSCENE* scene = objGetScene())
        for (const auto& entry : m_models)
            if (objTEMPLATE* model = scene->FindTemplate(entry.first.CStr()); model && model->matrixTable)
                model->matrixTable->FreeOverrides();
    m_models.clear();
}

void instCONSTR_MGR::GetFacialBones(const objTEMPLATE& model, const uint16_t*& start, uint16_t& count) const
{
    const instMODEL_DATA* data = FindModelData(model);
    start = data && !data->facialBones.IsEmpty() ? data->facialBones.Data() : nullptr;
    count = start ? uint16_t(data->facialBones.Count()) : 0;
}

void plrGetFaceBones(const objINSTANCE* instance, const uint16_t*& bones, uint16_t& count)
{
    bones = nullptr;
    count = 0;
    const objTEMPLATE* model = instance ? instance->GetTemplateRef() : nullptr;
    if (!model)
        return;
    instCONSTR_MGR& manager = instCONSTR_MGR::Get();
    manager.PrepareModel(*model);
    manager.GetFacialBones(*model, bones, count);
}
