// The instance constructor's per-model data: the facial step sorts a
// skinned model's bones by their "anim_facial_only" block, once per model
// name, and the face bones of an instance are its model's facial-only ones.
#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/player/inst_constructor.h"

namespace {

// The properties text holds newline-separated blocks: a block name, then key and value lines, with
// an empty line between blocks, as "brow" shows.
struct NODE {
    const char* name;
    uint32_t flags;
    const char* properties;
};

// A model whose root is the first node and every other node its child, in
// order (object index = position).
struct MODEL {
    MODEL(const char* name, const std::vector<NODE>& nodes)
    {
        tpl->SetName(name);
        for (size_t i = 0; i < nodes.size(); ++i) {
            m3dOBJECT* o = m3dOBJECT::Create();
            o->SetName(nodes[i].name);
            o->flags |= nodes[i].flags;
            o->properties = nodes[i].properties;
            // Both ids equal the position in the list, so the bone numbers the tests expect can be
            // read straight off the node order.
            o->nodeIndex = int16_t(i);
            o->nodeId = int16_t(i);
            o->AllocLocalMatrix().SetIdentity();
            if (i == 0) {
                o->CreateGeometry();
                tpl->root = o;
            } else {
                m3dOBJECT::LinkToParent(o, tpl->root);
            }
        }
        instance = scene.CreateInstance(tpl, nullptr);
    }
    // The instance goes before the object tree it was created from, and root is nulled so the
    // template keeps no pointer to deleted objects. Model data lives in a manager shared by all
    // tests, so it is cleared here or a later model of the same name could find stale lists.
    ~MODEL()
    {
        if (instance)
            scene.RemoveInstance(instance);
        m3dOBJECT::DeleteTree(tpl->root);
        tpl->root = nullptr;
        instCONSTR_MGR::Get().ClearModelData();
    }
    MODEL(const MODEL&) = delete;
    MODEL& operator=(const MODEL&) = delete;

    // Must stay declared before tpl, whose initializer calls AllocTemplate on it; members
    // initialize in declaration order.
    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* instance = nullptr;
};

// Indices run from body 0 to lip 6. Sorting should give face bones {2, 6}, blink {3} and emotion
// {4}; spine has no block and cheek lacks the bone flag, so neither appears.
const std::vector<NODE> kFace = {
    {"body", m3dOBJ_SKIN, ""},
    {"spine", m3dOBJ_BONE, ""},
    {"jaw", m3dOBJ_BONE, "anim_facial_only\ntype\nmouth\n"},
    {"lid", m3dOBJ_BONE, "anim_facial_only\ntype\nblink\n"},
    {"brow", m3dOBJ_BONE, "lod\nn\n1\n\nanim_facial_only\ntype\nemotion\n"},
    {"cheek", 0, "anim_facial_only\ntype\nmouth\n"},   // not a bone
    {"lip", m3dOBJ_BONE, "anim_facial_only\n"},        // no value: facial-only
};

TEST(InstModelData, TheFacialStepSortsTheBonesOfASkinnedModelByTheirBlock)
{
    MODEL model("face", kFace);
    const uint16_t* bones = nullptr;
    uint16_t count = 0;
    plrGetFaceBones(model.instance, bones, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(bones[0], 2);
    EXPECT_EQ(bones[1], 6);
    const instMODEL_DATA* data = instCONSTR_MGR::Get().FindModelData(*model.tpl);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->blinkBones.Count(), 1);
    EXPECT_EQ(data->blinkBones[0], 3);
    ASSERT_EQ(data->emotionBones.Count(), 1);
    EXPECT_EQ(data->emotionBones[0], 4);
    // Prepared once: the same list again.
    const uint16_t* again = nullptr;
    plrGetFaceBones(model.instance, again, count);
    // Compares addresses, not contents: a rebuilt list with equal values in new storage would
    // fail.
    EXPECT_EQ(again, bones);
}

TEST(InstModelData, AModelWithoutSkinOrNameOrInstanceHasNoFaceBones)
{
    std::vector<NODE> unskinned = kFace;
    // Only the root loses its flag; the bones and their blocks stay, so the missing skin alone
    // must cause the empty result.
    unskinned[0].flags = 0;
    for (const auto& [name, nodes] : {std::pair{"plain", unskinned}, std::pair{"", kFace}}) {
        MODEL model(name, nodes);
        const uint16_t* bones = nullptr;
        // Starts nonzero so that a call leaving the output untouched fails the check for 0.
        uint16_t count = 7;
        plrGetFaceBones(model.instance, bones, count);
        EXPECT_EQ(bones, nullptr) << name;
        EXPECT_EQ(count, 0) << name;
        EXPECT_EQ(instCONSTR_MGR::Get().FindModelData(*model.tpl), nullptr) << name;
    }
    const uint16_t* bones = nullptr;
    uint16_t count = 7;
    plrGetFaceBones(nullptr, bones, count);
    EXPECT_EQ(count, 0);
}

}   // namespace
