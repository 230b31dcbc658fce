// The object highlight registry: entries per (object, side, mode), which
// withdrawal clears the bits, another system's highlight, withdrawals that
// pass to the children, the level end, the owner that died or was removed,
// and the node destroyed (whose address a new node may take).
#include "engine/attack/gs_highlight.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

std::vector<std::pair<m3dOBJECT*, bool>> gOverrides;

class GsHighlight : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gOverrides.clear();
        gsSetGrappledOverride([](m3dOBJECT* object, bool on) { gOverrides.emplace_back(object, on); });
        m_owner = StartEntity("entity", "owner");
        ASSERT_NE(m_owner, nullptr);
        m_root = Node();
        m_child = Node();
        m_root->AddChild(m_child);
        m_owner->GetInstance()->AdoptTree(m_root);
        m_root->instance = m_child->instance = m_owner->GetInstance();
    }
    void TearDown() override
    {
        gsSetGrappledOverride(nullptr);
        EntityTest::TearDown();
    }
    static m3dOBJECT* Node()
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        phystest::FillCube(*node, m3dV{0, 0, 0});
        return node;
    }
    static gsHIGHLIGHT_REQUEST Request(m3dOBJECT* object, uint32_t mode, uint32_t side, bool set)
    {
        gsHIGHLIGHT_REQUEST request;
        request.object = object;
        request.mode = mode;
        request.side = side;
        request.set = set;
        return request;
    }
    static uint32_t Bits(const m3dOBJECT* object) { return object->flags & (gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND); }

    gsHIGHLIGHT_REGISTRY m_registry;
    entENTITY* m_owner = nullptr;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_child = nullptr;
};

TEST_F(GsHighlight, TheBitsOfASide)
{
    EXPECT_EQ(gsHighlightBits(0), 192u);
    EXPECT_EQ(gsHighlightBits(1), 64u);
    EXPECT_EQ(gsHighlightBits(2), 128u);
    EXPECT_EQ(gsHighlightBits(7), 0u);
}

TEST_F(GsHighlight, TwoModesAreKeptAndOnlyTheFirstsWithdrawalClears)
{
    m_root->flags |= gsHIGHLIGHT_CHANGED;
    m_registry.Set(Request(m_root, 1, 1, true));
    EXPECT_EQ(Bits(m_root), gsHIGHLIGHT_FIRST);
    EXPECT_EQ(Bits(m_child), gsHIGHLIGHT_FIRST);   // the tree is marked
    EXPECT_EQ(m_root->flags & gsHIGHLIGHT_CHANGED, 0u);
    m_registry.Set(Request(m_root, 2, 1, true));
    m_registry.Set(Request(m_root, 2, 1, true));   // recorded once
    EXPECT_EQ(m_registry.Count(), 2);
    // The second's withdrawal keeps the first's highlight.
    m_registry.Set(Request(m_root, 2, 1, false));
    EXPECT_EQ(m_registry.Count(), 1);
    EXPECT_EQ(Bits(m_root), gsHIGHLIGHT_FIRST);
    // Again, then the first's withdrawal clears although the second stays.
    m_registry.Set(Request(m_root, 2, 1, true));
    m_registry.Set(Request(m_root, 1, 1, false));
    EXPECT_EQ(m_registry.Count(), 1);
    EXPECT_EQ(Bits(m_root), 0u);
    EXPECT_EQ(Bits(m_child), 0u);
}

TEST_F(GsHighlight, AWithdrawalBesideModeThreeClearsAndTheOverrideGoes)
{
    m_registry.Set(Request(m_root, 1, 2, true));
    m_registry.Set(Request(m_root, 3, 2, true));
    ASSERT_FALSE(gOverrides.empty());
    EXPECT_TRUE(gOverrides.back().second);
    m_registry.Set(Request(m_root, 3, 2, false));
    EXPECT_FALSE(gOverrides.back().second);
    EXPECT_EQ(m_registry.Count(), 1);
}

TEST_F(GsHighlight, AnotherSystemsHighlightIsLeftAndAWithdrawalPassesToTheChildren)
{
    m_root->flags |= gsHIGHLIGHT_SECOND;
    m_registry.Set(Request(m_root, 1, 1, true));
    EXPECT_EQ(m_registry.Count(), 0);
    EXPECT_EQ(Bits(m_root), gsHIGHLIGHT_SECOND);
    m_root->flags &= ~gsHIGHLIGHT_SECOND;
    // The child's own entry, withdrawn through its parent.
    m_registry.Set(Request(m_child, 1, 1, true));
    EXPECT_EQ(Bits(m_child), gsHIGHLIGHT_FIRST);
    m_registry.Set(Request(m_root, 1, 1, false));
    EXPECT_EQ(m_registry.Count(), 0);
    EXPECT_EQ(Bits(m_child), 0u);
    m_registry.Set(Request(nullptr, 1, 1, true));
    EXPECT_EQ(m_registry.Count(), 0);
}

TEST_F(GsHighlight, ALevelEndForgetsAndADeadOwnerIsDroppedAtTheNextUpdate)
{
    m_registry.Set(Request(m_root, 1, 0, true));
    m_registry.Set(Request(m_root, 3, 0, true));
    const size_t overrides = gOverrides.size();
    iaSendMessage(&m_registry, iaMSG_LEVEL_ENDED, 0, nullptr);
    EXPECT_EQ(m_registry.Count(), 0);
    EXPECT_EQ(Bits(m_root), gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND);
    EXPECT_EQ(gOverrides.size(), overrides);

    m_root->flags &= ~(gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND);
    m_registry.Set(Request(m_root, 1, 1, true));
    iaSendMessage(&m_registry, iaMSG_UPDATE, 0, nullptr);
    EXPECT_EQ(m_registry.Count(), 1);
    iaMANAGER::Get().RemoveObject(m_owner, nullptr);
    iaSendMessage(&m_registry, iaMSG_UPDATE, 0, nullptr);
    EXPECT_EQ(m_registry.Count(), 0);
}

// A node made where a highlighted node was destroyed is a node of its own:
// it is marked when asked (the old entry would have made the request look
// recorded already).
TEST_F(GsHighlight, ANodeMadeAtADestroyedNodesAddressInheritsNothing)
{
    alignas(m3dOBJECT) unsigned char storage[sizeof(m3dOBJECT)];
    const auto make = [&] {
        auto* node = new (storage) m3dOBJECT();
        phystest::FillCube(*node, m3dV{0, 0, 0});
        node->instance = m_owner->GetInstance();
        return node;
    };
    m3dOBJECT* first = make();
    m_registry.Set(Request(first, 1, 1, true));
    ASSERT_EQ(m_registry.Count(), 1);
    first->~m3dOBJECT();
    EXPECT_EQ(m_registry.Count(), 0);

    m3dOBJECT* second = make();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    m_registry.Set(Request(second, 1, 1, true));
    EXPECT_EQ(Bits(second), gsHIGHLIGHT_FIRST);
    EXPECT_EQ(m_registry.Count(), 1);
    m_registry.Set(Request(second, 1, 1, false));
    EXPECT_EQ(Bits(second), 0u);
    second->~m3dOBJECT();
}

// The removal of the owning entity takes its entries at once, before the
// next update (its instance, and the nodes, may go before that).
TEST_F(GsHighlight, TheOwnersRemovalTakesItsEntriesAtOnce)
{
    ASSERT_EQ(iaSendMessage(&m_registry, iaMSG_INIT, 0, nullptr), iaSEND_DELIVERED);
    m_registry.Set(Request(m_root, 1, 1, true));
    entENTITY* other = StartEntity("entity", "other");
    ASSERT_NE(other, nullptr);
    iaMANAGER::Get().RemoveObject(other, nullptr);
    EXPECT_EQ(m_registry.Count(), 1) << "another actor's removal";
    iaMANAGER::Get().RemoveObject(m_owner, nullptr);
    EXPECT_EQ(m_registry.Count(), 0);
    iaSendMessage(&m_registry, iaMSG_TERM, 0, nullptr);
}

}   // namespace
