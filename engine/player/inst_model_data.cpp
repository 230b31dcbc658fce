// The instance constructor's per-model data: the manager's step of the
// model hook and the face-bone queries of the animation code.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/player/inst_constructor.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Objects from this index on take part in no list.
constexpr int32_t kMaxModelIndex = 250;

bool ByName(const std::pair<dsSTRING, std::unique_ptr<instMODEL_DATA>>& entry, const char* name)
{
    return std::strcmp(entry.first.CStr(), name) < 0;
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

TVX_STAND_IN("instCONSTR_MGR::PrepareModel",
             "the anchor step (deforming meshes, the anchor-to-mesh map, state bit 0x8000 on their bones) and the "
             "registration of the listed bones with the skin's per-bone tables: the object library keeps no bone "
             "table per skin yet");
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
    dsVECTOR<int32_t> bones;
    m3dOBJECT::Walk(model.root, [&](m3dOBJECT* node) {
        if (node->nodeIndex < 0 || node->nodeIndex >= kMaxModelIndex)
            return true;
        const uint16_t index = uint16_t(node->nodeIndex);
        if (node->HasSkinData() && node->IsSkinned()) {
            // The mesh joins the entry of every bone it names.
            node->CollectBoneIndices(bones, -1, -1);
            for (int32_t bone : bones) {
                if (bone < 0 || bone >= kMaxModelIndex)
                    continue;
                auto at =
                    std::lower_bound(data->boneToMesh.begin(), data->boneToMesh.end(), bone,
                                     [](const instMESH_LINK& link, int32_t object) { return link.object < object; });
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
    const char* name = model.name.CStr();
    m_models.emplace(std::lower_bound(m_models.begin(), m_models.end(), name, ByName), model.name, std::move(data));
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
