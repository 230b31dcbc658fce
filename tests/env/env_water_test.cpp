// The water entity: which parts of its instance become water surfaces and
// which link fog domains, what a surface's set-up changes, the point test
// by the linked domains' heights, and the table of water entities.
#include "engine/env/env_water.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/env/env_startup.h"
#include "engine/env/fog_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A square node [x, x + 2] x [z, z + 2] at height y, facing up, with the
// property text.
m3dOBJECT* SquareNode(const char* name, float x, float z, float y, const char* properties)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(name);
    node->CreateGeometry();
    node->ResizePositions(4);
    node->ResizeFaces(2);
    // The first corner is the one at the least x and z. It carries the height y, which the level
    // tests expect back from a surface's first vertex.
    const m3dV corners[4] = {{x, y, z}, {x, y, z + 2.0f}, {x + 2.0f, y, z}, {x + 2.0f, y, z + 2.0f}};
    for (int32_t i = 0; i < 4; ++i)
        node->SetVertex(i, corners[i]);
    // Both triangles wind so that their normals point to +y. For the first, the edges (0, 0, 2)
    // and (2, 0, 0) have the cross product (0, 4, 0). Swapping two indices would turn a face
    // downwards.
    const int32_t faces[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t k = 0; k < 3; ++k)
            node->SetFaceVertexIndex(f, k, faces[f][k]);
    // Comes after the vertices are set, since the box is computed from them and the amplitude test
    // compares it before and after set-up.
    node->ComputeLocalBox(nullptr);
    if (properties)
        node->properties = properties;
    return node;
}

// The property texts differ in two ways: whether a domain block names fog or another type, and
// whether a fog_view block follows. The last has neither block.
constexpr const char* kFogDomain = "domain\ntype\nfog\n\n";
constexpr const char* kFogDomainAndView = "domain\ntype\nfog\n\nfog_view\n\n";
constexpr const char* kOtherDomain = "domain\ntype\ngrass\n\n";
constexpr const char* kOtherDomainAndView = "domain\ntype\ngrass\n\nfog_view\n\n";
constexpr const char* kPlain = "surface\n\n";

// Fixture that registers the water class and the fog domain type, then builds entities and domains
// for the tests. It owns the domains, while the fog system and the water entities merely refer to
// them. ScanParts is left to each test, so domains and nodes can be prepared first.
class EnvWater : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // Needed before StartWater, which makes the entity by its class name.
        ASSERT_TRUE(waterRegister());
        ASSERT_TRUE(fogRegisterDomainType());
        m_fog = fogFindSystem();
        ASSERT_NE(m_fog, nullptr);
    }
    void TearDown() override
    {
        // The domains are destroyed while the fog system they were handed to still exists, and
        // only then is that system removed.
        m_domains.clear();
        fogRemoveSystem();
        EntityTest::TearDown();
    }

    // A started water entity whose instance holds the tree (root first).
    entWATER* StartWater(const char* name, m3dOBJECT* root)
    {
        entENTITY* entity = Make(envWATER_CLASS, name);
        if (!entity)
            return nullptr;
        // The tree goes in before the start, so the entity already has its nodes when it is
        // started. A null root leaves the instance as Make built it.
        if (root)
            entity->GetInstance()->AdoptTree(root);
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            // An entity that failed to start is deleted here, so the caller gets either a started
            // entity or null with nothing to release.
            delete entity;
            return nullptr;
        }
        return dynamic_cast<entWATER*>(entity);
    }

    // A fog domain of the fog system, named, from bottom to top; with an
    // outline node the volume is that square's, else it holds every point.
    fogDOMAIN* AddDomain(const char* name, float bottom, float top, m3dOBJECT* outline = nullptr)
    {
        auto domain = std::make_unique<fogDOMAIN>();
        domain->SetClassDesc(new fogDOMAIN_DESC());
        domain->SetName(dsSTRING(name));
        if (outline) {
            // The volume only points at the outline. The caller keeps ownership and has to delete
            // the node after the domain is gone.
            domain->GetVolume().sourceObject = outline;
            EXPECT_TRUE(domain->GetVolume().Build());
        }
        // Set after Build, so the given heights stand whatever Build left there; the outline
        // itself is flat and gives no useful height range.
        domain->GetVolume().yMin = bottom;
        domain->GetVolume().yMax = top;
        m_fog->AdoptDomain(domain.get());
        // Moving the unique_ptr does not move the domain, so the pointer given to the fog system
        // stays valid, also when the vector grows. It ends when m_domains is cleared.
        m_domains.push_back(std::move(domain));
        return m_domains.back().get();
    }

    fogSYSTEM* m_fog = nullptr;
    std::vector<std::unique_ptr<fogDOMAIN>> m_domains;
};

TEST_F(EnvWater, StartFlagsTheEntityAndTakesATableSlot)
{
    entWATER* water = StartWater("pool", nullptr);
    ASSERT_NE(water, nullptr);
    EXPECT_TRUE(water->GetEntityFlags() & entFLAG_WATER);
    EXPECT_FLOAT_EQ(water->GetParams()[0], 0.3f);
    EXPECT_FLOAT_EQ(water->GetParams()[1], 0.3f);
    EXPECT_FLOAT_EQ(water->GetParams()[2], 0.0f);
    EXPECT_EQ(water->IsReady(), 1);
    // Kept in a local because the entity must not be read any more once it has been removed and
    // purged.
    const int32_t slot = water->GetSlot();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(envGetWater(slot), water);
    iaMANAGER::Get().RemoveObject(water, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(envGetWater(slot), nullptr);
}

TEST_F(EnvWater, AnInstanceWithoutPropertyTextSetsUpNothingAndIsReady)
{
    m3dOBJECT* root = SquareNode("root", 0.0f, 0.0f, 0.0f, nullptr);
    root->AddChild(SquareNode("plain", 0.0f, 0.0f, 1.0f, nullptr));
    entWATER* water = StartWater("dry", root);
    ASSERT_NE(water, nullptr);
    water->ScanParts();
    EXPECT_EQ(water->GetParts().Count(), 0);
    EXPECT_EQ(water->GetFogDomains().Count(), 0);
    EXPECT_EQ(water->IsReady(), 1);
    EXPECT_TRUE(root->hideFlags & envWATER_ROOT_FLAG);
    // The flag is expected on the child as well as on the root, even though neither node becomes a
    // surface.
    EXPECT_TRUE(root->firstChild->hideFlags & envWATER_ROOT_FLAG);
}

TEST_F(EnvWater, PartsLinkFogDomainsOrBecomeWaterByTheirBlocks)
{
    AddDomain("fogA", 0.0f, 2.0f);
    AddDomain("fogB", 0.0f, 2.0f);
    AddDomain("FOGC", 0.0f, 2.0f);
    struct CASE {
        const char* name;
        const char* properties;
        bool water;
    };
    // The domain block decides first: a fog domain is linked if its name is found and is never a
    // surface, with or without fog_view. For the rest, fog_view keeps a node from becoming water,
    // so "glass" ends up in neither list while "shore" and "lake" are surfaces.
    const CASE cases[] = {
        {"fogA", kFogDomainAndView, false},   // linked only
        {"fogB", kFogDomain, false},          // linked
        {"fogc", kFogDomain, false},          // linked: names compare without case
        {"missing", kFogDomain, false},       // no such domain: skipped
        {"shore", kOtherDomain, true},        // another domain type is water
        {"glass", kOtherDomainAndView, false}, {"lake", kPlain, true},
    };
    // The root has no property text, so it must not show up among the parts.
    m3dOBJECT* root = SquareNode("root", 0.0f, 0.0f, 0.0f, nullptr);
    for (const CASE& c : cases)
        root->AddChild(SquareNode(c.name, 0.0f, 0.0f, 0.0f, c.properties));
    entWATER* water = StartWater("pool", root);
    ASSERT_NE(water, nullptr);
    water->ScanParts();

    std::vector<std::string> parts;
    for (const m3dOBJECT* part : water->GetParts())
        parts.push_back(part->GetName());
    EXPECT_EQ(parts, (std::vector<std::string>{"shore", "lake"}));
    std::vector<std::string> domains;
    // The references are weak, yet Get can be used unchecked here because the fixture still holds
    // all three domains.
    for (const dsWEAK_REF<gsDOMAIN>& domain : water->GetFogDomains())
        domains.push_back(domain.Get()->GetName().CStr());
    // The last name is the domain's own spelling, not the node's "fogc", which shows that the link
    // leads to the domain itself. The order is that of the nodes.
    EXPECT_EQ(domains, (std::vector<std::string>{"fogA", "fogB", "FOGC"}));

    // A second level start scans afresh: nothing is listed twice.
    water->ScanParts();
    EXPECT_EQ(water->GetParts().Count(), 2);
    EXPECT_EQ(water->GetFogDomains().Count(), 3);
}

TEST_F(EnvWater, ASurfaceIsShownOutOfCollisionDrawnAndGrownByItsAmplitude)
{
    m3dOBJECT* root = SquareNode("root", 0.0f, 0.0f, 0.0f, nullptr);
    psLOADER loader;
    // The amplitude on the root serves parts that have no parameters of their own, here the first
    // one.
    root->params = loader.ParseText(dsSTRING("WATER = { maxAmp = 0.25 }\n"), "params", "", "mem");
    m3dOBJECT* first = SquareNode("first", 0.0f, 0.0f, 1.5f, kPlain);
    m3dOBJECT* second = SquareNode("second", 4.0f, 0.0f, -3.0f, kPlain);
    second->params = loader.ParseText(dsSTRING("WATER = { maxAmp = 1 }\n"), "params", "", "mem");
    // The part starts hidden in both ways and with its eight low flag bits set, so the checks
    // below can see what set-up clears and what it leaves.
    first->hideFlags = m3dHIDE_NODE;
    first->stateFlags = entOBJ_HIDDEN_RENDER;
    first->flags64[0] = 0xFF;
    root->AddChild(first);
    root->AddChild(second);
    m3dBOX firstBefore, secondBefore;
    // Taken before the start and the scan, as set-up enlarges the boxes in place.
    first->GetLocalBox(firstBefore);
    second->GetLocalBox(secondBefore);
    entWATER* water = StartWater("pool", root);
    ASSERT_NE(water, nullptr);
    water->ScanParts();

    ASSERT_EQ(water->GetParts().Count(), 2);
    // Each surface overwrites the level: 1.5 from the first part gives way to -3 from the second,
    // though it is lower.
    EXPECT_FLOAT_EQ(water->GetLevel(), -3.0f) << "the last part's first vertex";
    EXPECT_FALSE(first->hideFlags & m3dHIDE_NODE);
    EXPECT_TRUE(first->hideFlags & m3dHIDE_COLLISION_OFF);
    EXPECT_FALSE(first->stateFlags & entOBJ_HIDDEN_RENDER);
    // Only the bits of the clear mask go; the rest of the 0xFF must survive.
    EXPECT_EQ(first->flags64[0], 0xFFu & ~envWATER_COLLISION_CLEAR);
    // Compared under the mask, so other high bits may be set without failing the test.
    EXPECT_EQ(first->flags64[1] & envWATER_COLLISION_SET_HIGH, envWATER_COLLISION_SET_HIGH);
    // The opacity drops to about 0.0039, close to zero but not zero.
    EXPECT_NEAR(first->geom->opacity, 1.0f / 255.0f, 1e-6f);
    // The first part takes the instance's amplitude, the second its own.
    m3dBOX box;
    first->GetLocalBox(box);
    // The box grows outwards on both sides checked: the least x goes from 0 to -0.25 and the
    // greatest y from 1.5 to 1.75.
    EXPECT_NEAR(box.min.x, firstBefore.min.x - 0.25f, 1e-5f);
    EXPECT_NEAR(box.max.y, firstBefore.max.y + 0.25f, 1e-5f);
    second->GetLocalBox(box);
    // With its own amplitude of 1 the second box goes from x 4 to 3 and from y -3 to -2.
    EXPECT_NEAR(box.min.x, secondBefore.min.x - 1.0f, 1e-5f);
    EXPECT_NEAR(box.max.y, secondBefore.max.y + 1.0f, 1e-5f);
}

TEST_F(EnvWater, TheLevelIsTheSurfacesHeightWhereTheInstanceStands)
{
    m3dOBJECT* root = SquareNode("root", 0.0f, 0.0f, 0.0f, nullptr);
    root->AddChild(SquareNode("lake", 0.0f, 0.0f, 1.5f, kPlain));
    // Built by hand instead of with StartWater, because the matrix has to be set between adopting
    // the tree and starting the entity.
    entENTITY* entity = Make(envWATER_CLASS, "raised");
    ASSERT_NE(entity, nullptr);
    entity->GetInstance()->AdoptTree(root);
    m3dMATR placed;
    placed.SetIdentity();
    placed.SetTranslation(4.0f, 10.0f, 0.0f);
    entity->GetInstance()->SetMatrix(placed);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
    auto* water = dynamic_cast<entWATER*>(entity);
    ASSERT_NE(water, nullptr);
    water->ScanParts();
    // The local height 1.5 plus the instance's 10 gives 11.5; the shift of 4 along x has no effect
    // on the level.
    EXPECT_NEAR(water->GetLevel(), 11.5f, 1e-5f);
}

TEST_F(EnvWater, APointIsInTheWaterBetweenADomainsBottomAndTop)
{
    // The outline covers 10 to 12 in x and z, well away from the linking nodes at 0 to 2. A hit at
    // 11 thus proves that the domain's volume is asked and not the node's own square.
    m3dOBJECT* outline = SquareNode("outline", 10.0f, 10.0f, 0.0f, nullptr);
    AddDomain("basin", 0.0f, 2.0f, outline);
    // Without an outline only the height limits this domain, so a point at x 50 can still be in
    // it.
    AddDomain("deep", -10.0f, -5.0f);
    m3dOBJECT* root = SquareNode("root", 0.0f, 0.0f, 0.0f, nullptr);
    root->AddChild(SquareNode("basin", 0.0f, 0.0f, 0.0f, kFogDomain));
    root->AddChild(SquareNode("deep", 0.0f, 0.0f, 0.0f, kFogDomain));
    entWATER* water = StartWater("pool", root);
    ASSERT_NE(water, nullptr);
    water->ScanParts();
    ASSERT_EQ(water->GetFogDomains().Count(), 2);

    struct CASE {
        const char* what;
        m3dV point;
        float tolerance;
        bool inside;
        float height;
    };
    // The point must lie strictly above the bottom and strictly below the top plus the tolerance.
    // The tolerance does not widen the bottom: y 0 fails even with 0.5. At the top, 2 is below 2.1
    // but not below 2. The height returned is the top of the domain that holds the point.
    const CASE cases[] = {
        {"at the bottom", {11.0f, 0.0f, 11.0f}, 0.5f, false, 0.0f},
        {"half way", {11.0f, 1.0f, 11.0f}, 0.0f, true, 2.0f},
        {"at the top, a tolerance", {11.0f, 2.0f, 11.0f}, 0.1f, true, 2.0f},
        {"at the top, none", {11.0f, 2.0f, 11.0f}, 0.0f, false, 0.0f},
        {"above the top", {11.0f, 2.5f, 11.0f}, 0.1f, false, 0.0f},
        {"beside the outline", {14.0f, 1.0f, 11.0f}, 0.0f, false, 0.0f},
        {"in the second domain", {50.0f, -7.0f, 50.0f}, 0.0f, true, -5.0f},
    };
    for (const CASE& c : cases) {
        // A value no domain has, so a height that was not written would be noticed on a hit.
        float height = 99.0f;
        EXPECT_EQ(water->IsPointInWater(c.point, c.tolerance, &height), c.inside) << c.what;
        if (c.inside) {
            EXPECT_FLOAT_EQ(height, c.height) << c.what;
        }
        // The free function goes by the table of water entities. With this one entity in it the
        // answer must be the same, and the height may be null.
        EXPECT_EQ(envIsPointInWater(c.point, c.tolerance, nullptr), c.inside) << c.what;
    }
    // A domain that goes is no longer asked.
    m_domains.clear();
    // This is the "half way" point, which was inside before the domains were destroyed; the
    // entity's weak references now lead nowhere.
    EXPECT_FALSE(water->IsPointInWater({11.0f, 1.0f, 11.0f}, 0.0f, nullptr));
    // Deleted last, after the domain whose volume used it as its source.
    m3dOBJECT::DeleteTree(outline);
}

TEST_F(EnvWater, AThirtyFirstEntityIsNotEnteredButStillSetsUpItsParts)
{
    std::vector<entWATER*> waters;
    for (int32_t i = 0; i < envMAX_WATER; ++i) {
        waters.push_back(StartWater("w", nullptr));
        ASSERT_NE(waters.back(), nullptr);
        // Slots are handed out from 0 upwards, which fills the table exactly when the loop ends.
        EXPECT_EQ(waters.back()->GetSlot(), i);
    }
    m3dOBJECT* root = SquareNode("root", 0.0f, 0.0f, 0.0f, nullptr);
    root->AddChild(SquareNode("lake", 0.0f, 0.0f, 0.0f, kPlain));
    entWATER* extra = StartWater("extra", root);
    ASSERT_NE(extra, nullptr);
    // A slot of -1 means not entered. The start still succeeds, or StartWater would have returned
    // null.
    EXPECT_EQ(extra->GetSlot(), -1);
    extra->ScanParts();
    EXPECT_EQ(extra->GetParts().Count(), 1);
    // A slot that frees is taken by the next one.
    iaMANAGER::Get().RemoveObject(waters[3], nullptr);
    iaMANAGER::Get().Purge();
    entWATER* late = StartWater("late", nullptr);
    ASSERT_NE(late, nullptr);
    // The late entity gets the gap at 3, so the extra one, started earlier without a slot, did not
    // move into it when it came free.
    EXPECT_EQ(late->GetSlot(), 3);
}

}   // namespace
