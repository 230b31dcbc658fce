// The materials at a hit: the first material domain holding the hit point
// comes first, a "noMix" domain keeps the surface's id out, a domain whose
// name no material has counts as none, and a hit on no face changes
// nothing.
#include "engine/env/mat_domain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/env/mat_database.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

int32_t SurfaceIsSeven(const cdtRESULT&) { return 7; }
int32_t KnownNames(const char* name)
{
    if (std::strcmp(name, "mtlSAND") == 0)
        return 5;
    return std::strcmp(name, "mtlMUD") == 0 ? 6 : -1;
}

class MatDomain : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_scene = std::make_unique<objSCENE>();
        objSetScene(m_scene.get());
        gsDOMAIN_SYS* base =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(base, nullptr);
        ASSERT_TRUE(base->Start());
        ASSERT_TRUE(matStartDomains());
        ASSERT_NE(matGetDomainSystem(), nullptr);
        matSetNameLookup(&KnownNames);
        matSetSurfaceLookup(&SurfaceIsSeven);
        m_floor = Square(-10.0f, 10.0f, "floor");
        m_scene->staticObjects.Push(m_floor.get());
    }
    void TearDown() override
    {
        matSetSurfaceLookup(nullptr);
        matSetNameLookup(nullptr);
        m_domains.clear();
        m_nodes.clear();
        matReleaseDomains();
        m_scene->staticObjects.Clear();
        objSetScene(nullptr);
        IaActorTest::TearDown();
    }

    static std::unique_ptr<m3dOBJECT> Square(float from, float to, const char* name)
    {
        auto node = std::make_unique<m3dOBJECT>();
        node->SetName(name);
        node->CreateGeometry();
        node->ResizePositions(4);
        node->ResizeFaces(2);
        const m3dV corners[4] = {{from, 0.0f, from}, {from, 0.0f, to}, {to, 0.0f, to}, {to, 0.0f, from}};
        for (int32_t v = 0; v < 4; ++v)
            node->SetVertex(v, corners[v]);
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t c = 0; c < 3; ++c)
                node->SetFaceVertexIndex(f, c, faces[f][c]);
        return node;
    }
    // A material domain over the square from..to (x and z), 2 high.
    void AddDomain(float from, float to, const char* material, bool noMix)
    {
        auto* desc = new matDOMAIN_DESC();
        desc->SetMaterialName(material);
        desc->SetNoMix(noMix);
        AddDomain(from, to, desc);
    }
    // The same with a description read from a class section.
    void AddDomain(float from, float to, const std::string& classSection)
    {
        auto* desc = new matDOMAIN_DESC();
        desc->DeclareFields(Section(classSection), "mtl");
        AddDomain(from, to, desc);
    }
    void AddDomain(float from, float to, matDOMAIN_DESC* desc)
    {
        m_nodes.push_back(Square(from, to, "mtl"));
        desc->SetHeight(2.0f);
        auto domain = std::make_unique<matDOMAIN>();
        domain->SetName(dsSTRING("puddle"));
        domain->SetClassDesc(desc);
        domain->GetVolume().sourceObject = m_nodes.back().get();
        matGetDomainSystem()->AdoptDomain(domain.get());
        domain->BuildVolume();
        m_domains.push_back(std::move(domain));
    }
    static std::vector<int32_t> At(float x, float z, std::vector<int32_t> start = {})
    {
        cdtRESULT hit;
        hit.Set(nullptr, 0, 1.0f, m3dV{x, 0.5f, z}, 0, cdtHIT | cdtKIND_FACE);
        dsVECTOR<int32_t> ids;
        for (int32_t id : start)
            ids.Push(id);
        matDATABASE::GetMaterialsAtHit(hit, ids);
        return std::vector<int32_t>(ids.begin(), ids.end());
    }

    std::unique_ptr<objSCENE> m_scene;
    std::unique_ptr<m3dOBJECT> m_floor;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
    std::vector<std::unique_ptr<matDOMAIN>> m_domains;
};

TEST_F(MatDomain, TheFirstDomainHoldingTheHitComesFirst)
{
    AddDomain(0.0f, 2.0f, "mtlVELVET", false);   // no such material: none
    AddDomain(0.0f, 4.0f, "mtlSAND", false);
    AddDomain(0.0f, 4.0f, "mtlMUD", true);
    AddDomain(5.0f, 6.0f, "mtlMUD", true);
    struct CASE {
        float x, z;
        std::vector<int32_t> expected;
    };
    const CASE cases[] = {
        {1.0f, 1.0f, {5, 7}},   // sand before the mud domain, the surface after
        {5.5f, 5.5f, {6}},      // mud alone: noMix
        {-5.0f, -5.0f, {7}},    // no domain: the surface
    };
    for (const CASE& c : cases)
        EXPECT_EQ(At(c.x, c.z, {99}), c.expected) << c.x << ", " << c.z;
}

// Without "DOM_MTL" a domain names "???", no material, and never reports;
// "noMix" is on unless the class turns it off, and marks the domain's
// state word once its volume is built.
TEST_F(MatDomain, TheClassKeysDefaultToNoMaterialAndNoMix)
{
    struct CASE {
        const char* section;
        std::vector<int32_t> expected;
        bool noMix;
    };
    const CASE cases[] = {
        {"", {7}, true},
        {"DOM_MTL { noMix = false }\n", {7}, false},
        {"DOM_MTL { material = \"mtlSAND\" }\n", {5}, true},
        {"DOM_MTL { material = \"mtlSAND\"; noMix = false }\n", {5, 7}, false},
    };
    for (const CASE& c : cases) {
        AddDomain(0.0f, 4.0f, std::string(c.section));
        EXPECT_EQ(At(1.0f, 1.0f), c.expected) << c.section;
        EXPECT_EQ((m_domains.back()->GetState() & matDOM_NO_MIX) != 0, c.noMix) << c.section;
        matGetDomainSystem()->LevelEnd();
        m_domains.clear();
    }
    matDOMAIN_DESC desc;
    EXPECT_EQ(desc.GetMaterialName(), "???");
    EXPECT_TRUE(desc.IsNoMix());
}

std::vector<std::string> gMaterialLines;
void KeepMaterialLine(const char* text) { gMaterialLines.emplace_back(text ? text : ""); }

TEST_F(MatDomain, ADomainWhoseMaterialIsFoundSaysSo)
{
    // The line names the material's surface kind, as the database knows it.
    matLOOKUPS lookups;
    lookups.endEffectOfMaterial = [](int32_t material) { return dsSTRID(material == 5 ? "sand" : "default"); };
    matSetMaterialLookups(lookups);
    gMaterialLines.clear();
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink(&KeepMaterialLine);
    AddDomain(0.0f, 2.0f, "mtlVELVET", true);
    AddDomain(0.0f, 2.0f, "mtlSAND", true);
    osSetDebugOutputSink(previous);
    matSetMaterialLookups(matLOOKUPS());
    ASSERT_EQ(gMaterialLines.size(), 1u);
    EXPECT_EQ(gMaterialLines[0], "materials: puddle: sand\n");
}

TEST_F(MatDomain, AHitOnNoFaceLeavesTheListAlone)
{
    AddDomain(0.0f, 4.0f, "mtlSAND", false);
    cdtRESULT hit;
    hit.Set(nullptr, 0, 1.0f, m3dV{1.0f, 0.5f, 1.0f}, -1, cdtHIT | cdtKIND_FACE);
    dsVECTOR<int32_t> ids;
    ids.Push(42);
    matDATABASE::GetMaterialsAtHit(hit, ids);
    ASSERT_EQ(ids.Count(), 1);
    EXPECT_EQ(ids[0], 42);
    cdtRESULT none;
    matDATABASE::GetMaterialsAtHit(none, ids);
    EXPECT_EQ(ids.Count(), 1);
}

int32_t SurfaceOfFaceObject(const cdtRESULT& hit)
{
    const m3dOBJECT* object = hit.FaceObject();
    return object && std::strcmp(object->GetName(), "wall") == 0 ? 3 : 8;
}

// An object's own material is its first face's, asked as a hit on it; the
// domains around it play no part, and an object the scene does not hold,
// or one without faces, has none.
TEST_F(MatDomain, TheMaterialOfAnObjectIsItsSurfaces)
{
    AddDomain(-20.0f, 20.0f, "mtlSAND", true);
    std::unique_ptr<m3dOBJECT> wall = Square(0.0f, 1.0f, "wall");
    m3dOBJECT bare;
    m_scene->staticObjects.Push(wall.get());
    m_scene->staticObjects.Push(&bare);
    std::unique_ptr<m3dOBJECT> stray = Square(0.0f, 1.0f, "wall");
    matSetSurfaceLookup(&SurfaceOfFaceObject);
    EXPECT_EQ(mtlMaterialOfObject(nullptr, wall.get()), 3);
    EXPECT_EQ(mtlMaterialOfObject(nullptr, m_floor.get()), 8);
    EXPECT_EQ(mtlMaterialOfObject(nullptr, &bare), -1);
    EXPECT_EQ(mtlMaterialOfObject(nullptr, stray.get()), -1);
    EXPECT_EQ(mtlMaterialOfObject(nullptr, nullptr), -1);
    matSetSurfaceLookup(nullptr);
    EXPECT_EQ(mtlMaterialOfObject(nullptr, wall.get()), -1);
    m_scene->staticObjects.Clear();
    m_scene->staticObjects.Push(m_floor.get());
}

}   // namespace
