// Breakable objects: the asset name of an instance, breakables made from a
// template's physics asset and bound to its nodes (and the second one of
// an asset rebinding the first one's piece graphics), what is refused with
// nothing left behind, the pre-break by initRandomDestr and the removal of
// every body.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "tests/physkit/phys_asset_fixture.h"
#include "tests/physkit/phys_crate_template.h"

namespace {

TEST(PhysBreakableName, TheAssetNameComesFromTheDescriptionOrTheTemplate)
{
    const struct {
        const char* templateName;
        const char* fileName;
        const char* want;
    } cases[] = {
        {"crate.tpl", "", "crate.hkx"},
        {"crate", "", "crate.hkx"},
        {"crate.tpl", "filename__hkx_act.hkx", "crate.hkx"},
        {"crate.tpl", "barrel.hkx", "barrel.hkx"},
        {".tpl", "", ".tpl.hkx"},   // the name must be longer than ".tpl"
        {"a.tpl.tpl", "", "a.tpl.hkx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(physBreakableAssetName(c.templateName, c.fileName), c.want) << c.templateName << " " << c.fileName;
}

class PhysBreakable : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        ASSERT_NE(m_system.GetDestructionWorld(), nullptr);
    }
    void TearDown() override
    {
        for (objINSTANCE* instance : m_instances)
            physAttachBodySet(instance, nullptr);
        for (objTEMPLATE* tpl : m_templates)
            m3dOBJECT::DeleteTree(tpl->root);
    }
    // A template "crate.tpl" with nodes "crate", "piece_0".. "piece_{n-1}"
    // and "lamp", its asset in its "hkxData" block; piece `marked` carries
    // "physics_disable_break".
    objTEMPLATE* Template(int32_t nodes = 3, int32_t marked = -1)
    {
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        phystest::FillCrateTemplate(*tpl, nodes, phystest::CrateBytes(3), {marked}, "physics_disable_break\n");
        m_templates.push_back(tpl);
        return tpl;
    }
    objINSTANCE* Instance(objTEMPLATE* tpl, float x = 0.0f)
    {
        objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
        instance->SetTemplateName("crate.tpl");
        m3dMATR at;
        at.SetTranslation(x, 1.0f, 0.0f);
        instance->SetMatrix(at);
        m_instances.push_back(instance);
        return instance;
    }
    int32_t BodiesInWorld() const { return m_system.GetKitWorld()->GetBulletWorld()->getNumCollisionObjects(); }
    int32_t ConstraintsInWorld() const { return m_system.GetKitWorld()->GetBulletWorld()->getNumConstraints(); }

    physSYSTEM_HK m_system;
    objSCENE m_scene;
    std::vector<objTEMPLATE*> m_templates;
    std::vector<objINSTANCE*> m_instances;
};

TEST_F(PhysBreakable, ABreakableBindsItsBodiesAndPiecesAndASecondOneRebindsThePieceGraphics)
{
    objTEMPLATE* tpl = Template();
    objINSTANCE* first = Instance(tpl, 0.0f);
    const int32_t before = BodiesInWorld();
    physDESTRUCTIBLE* a = m_system.CreateBreakable(first, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(physGetBodySet(first), a);
    ASSERT_EQ(a->Count(), 2);
    EXPECT_EQ(a->CountPieces(), 1);
    EXPECT_EQ(a->CountConstraints(), 1);
    EXPECT_EQ(BodiesInWorld(), before + 2);
    EXPECT_EQ(ConstraintsInWorld(), 1);
    EXPECT_EQ(m_system.GetBreakables().size(), 1u);
    EXPECT_EQ(m_system.GetDestructionWorld()->Count(), 1);

    // The bodies by their asset index pair, bound to the nodes by name and
    // placed by the instance.
    for (int32_t k = 0; k < a->Count(); ++k) {
        auto* object = static_cast<physRIGID_OBJECT*>(a->At(k));
        int32_t system = -1, index = -1;
        ASSERT_TRUE(a->GetAssetIndex(object, system, index));
        EXPECT_EQ(system, 0);
        const char* node = index == 0 ? "crate" : "lamp";
        ASSERT_NE(object->GetLink().GetNode(0), nullptr);
        EXPECT_STREQ(object->GetLink().GetNode(0)->GetName(), node);
        EXPECT_EQ(a->FindBreakable(object) != nullptr, index == 0);
        const btVector3 at = object->GetKitBody()->getWorldTransform().getOrigin();
        EXPECT_NEAR(at.y(), index == 0 ? 1.0f : 4.0f, 1e-5f);
        EXPECT_FALSE(object->GetKitBody()->isActive());   // entered asleep
    }
    physDESTR_ASSET* asset = a->GetAsset();
    ASSERT_EQ(asset->records.size(), 4u);   // the root and three leaves
    EXPECT_TRUE(asset->state & physDESTR_ASSET::PIECES_BOUND);
    ASSERT_NE(a->FindPieceGraphics(0, 0, 2), nullptr);
    EXPECT_EQ(a->FindPieceGraphics(0, 0, 2)->GetNode()->part, first->FindObject("piece_1")->nodeIndex);
    EXPECT_EQ(a->FindPieceGraphics(0, 0, 0)->GetKind(), 1);   // the root: a compound over the leaves

    // The second breakable of the asset reads nothing again and rebinds the
    // existing piece graphics.
    objINSTANCE* second = Instance(tpl, 10.0f);
    physDESTRUCTIBLE* b = m_system.CreateBreakable(second, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetAsset(), asset);
    EXPECT_EQ(asset->records.size(), 4u);
    // The second instance's leaves are shown by its own piece.
    EXPECT_EQ(second->FindObject("piece_1")->hideFlags & 0x8u, 0u);
    EXPECT_EQ(BodiesInWorld(), before + 4);
    EXPECT_EQ(m_system.GetBreakables().size(), 2u);

    // A piece deleted elsewhere leaves the set and the destruction world
    // with its record.
    for (int32_t k = 0; k < b->Count(); ++k) {
        if (b->FindBreakable(b->At(k))) {
            physBODY* piece = b->At(k);
            delete piece;
            break;
        }
    }
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(b->CountPieces(), 0);
    EXPECT_EQ(m_system.GetDestructionWorld()->Count(), 1);
    EXPECT_EQ(BodiesInWorld(), before + 3);

    // Removing every body takes bodies and constraints out of the world.
    a->RemoveAllBodies();
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(BodiesInWorld(), before + 1);
    EXPECT_EQ(ConstraintsInWorld(), 1);
    EXPECT_EQ(m_system.GetDestructionWorld()->Count(), 0);
    physAttachBodySet(first, nullptr);
    EXPECT_EQ(m_system.GetBreakables().size(), 1u);
}

TEST_F(PhysBreakable, WhatCannotBeMadeGivesNullAndLeavesNothing)
{
    // A piece without its node.
    objINSTANCE* missing = Instance(Template(2));
    const int32_t before = BodiesInWorld();
    EXPECT_EQ(m_system.CreateBreakable(missing, 0), nullptr);
    EXPECT_EQ(physGetBodySet(missing), nullptr);
    EXPECT_EQ(BodiesInWorld(), before);
    EXPECT_EQ(ConstraintsInWorld(), 0);
    EXPECT_TRUE(m_system.GetBreakables().empty());

    // An asset that is not there: no block and no file.
    objTEMPLATE* bare = m_scene.AllocTemplate();
    objINSTANCE* none = m_scene.CreateInstance(bare, nullptr);
    none->SetTemplateName("no_such_asset.tpl");
    m_instances.push_back(none);
    EXPECT_EQ(m_system.CreateBreakable(none, 0), nullptr);

    // No destruction world.
    m_system.DestroyDestructionWorld();
    objINSTANCE* whole = Instance(Template());
    EXPECT_EQ(m_system.CreateBreakable(whole, 0), nullptr);
    EXPECT_EQ(BodiesInWorld(), before);
}

TEST_F(PhysBreakable, ThePreBreakFollowsInitRandomDestr)
{
    const struct {
        const char* what;
        float x;
        int32_t pieces;      // after the pre-break
        int32_t maxLeaves;   // the most leaves one piece holds
    } cases[] = {
        {"below 0: no pre-break", -1.0f, 1, 3},
        {"0 keeps every leaf", 0.0f, 1, 3},
        {"1 keeps only the marked leaf", 1.0f, 3, 1},
        {"0.5 breaks off the leaves drawn below it", 0.5f, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objINSTANCE* instance = Instance(Template(3, 1));
        physBREAKABLE_DESC desc;
        desc.set.initRandomDestr = c.x;
        physDESTRUCTIBLE* breakable = m_system.CreateBreakableFrom(instance, desc);
        ASSERT_NE(breakable, nullptr);
        const int32_t before = BodiesInWorld();
        // The draws: 0.25 for piece_0, none for the marked piece_1, 0.75 for
        // piece_2.
        std::vector<float> draws = {0.25f, 0.75f};
        size_t next = 0;
        breakable->ApplyInitialRandomDestruction([&] { return draws[next++ % draws.size()]; });
        EXPECT_EQ(breakable->CountPieces(), c.pieces);
        EXPECT_EQ(breakable->Count(), c.pieces + 1);
        EXPECT_EQ(BodiesInWorld(), before + c.pieces - 1);
        int32_t leaves = 0;
        int32_t most = 0;
        for (int32_t k = 0; k < breakable->Count(); ++k) {
            if (physBREAKABLE_BODY* piece = breakable->FindBreakable(breakable->At(k))) {
                leaves += int32_t(piece->GetLeaves().size());
                most = std::max(most, int32_t(piece->GetLeaves().size()));
                auto* object = static_cast<physRIGID_OBJECT*>(breakable->At(k));
                EXPECT_EQ(object->GetKitBody()->isActive(), c.pieces > 1);
            }
        }
        EXPECT_EQ(leaves, 3);
        EXPECT_EQ(most, c.maxLeaves);
        physAttachBodySet(instance, nullptr);
    }
}

}   // namespace
