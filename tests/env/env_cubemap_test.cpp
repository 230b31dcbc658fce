// Cube-map builder domains: probes named after their domain and node, the
// nearest probe (the first of two as near), a cube texture that exists
// starting no capture, a capture writing six pictures, a face without a
// picture writing none while the capture still ends, a capture becoming
// the probe's texture and read back by a next run (a damaged one taken again), a level without
// probes making faces of size 0, and the update taking missing probes.
#include "engine/env/env_cubemap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Counts the faces asked for, including one that is then refused.
int gCubeDrawn = 0;
// -1 matches none of the faces 0 to 5, so no face fails unless a test picks one.
int gCubeFailFace = -1;
// The captures reported: "NAME FACES" each.
std::vector<std::string> gCubeReports;

void RecordCapture(const char* name, int32_t faces)
{
    // The name is copied at once, so nothing depends on how long the caller's text lives.
    gCubeReports.push_back(std::string(name) + " " + std::to_string(faces));
}

pctPICTURE* DrawGrey(const cubeFACE_VIEW& view)
{
    ++gCubeDrawn;
    if (view.face == gCubeFailFace)
        return nullptr;
    // Four bytes per pixel are filled below, 262144 for a face of 256. If no picture could be
    // made, null goes back just as for a refused face.
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, view.size, view.size);
    if (picture)
        for (int32_t i = 0; i < view.size * view.size * 4; ++i)
            picture->images[0][i] = 0x80;
    return picture;
}

class CubeMap : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_scene = std::make_unique<objSCENE>();
        objSetScene(m_scene.get());
        // The plain domain system must be registered and started before the cube-map domains are
        // added to it.
        gsDOMAIN_SYS* base =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(base, nullptr);
        ASSERT_TRUE(base->Start());
        ASSERT_TRUE(cubeRegisterDomains());
        const char* tmp = std::getenv("TEST_TMPDIR");
        m_folder = std::string(tmp && *tmp ? tmp : "/tmp/") + "tvx_cubemap_test/";
        // Pictures left by an earlier run would be read back as finished captures, and the tests
        // that expect a capture would find none.
        std::filesystem::remove_all(m_folder);
        // The path ends in a slash, so a file name can be appended directly, as the damage test
        // does.
        cubeSetFolder(m_folder.c_str());
        cubeSetFaceRenderer(&DrawGrey);
        cubeSetCaptureReport(&RecordCapture);
        gCubeDrawn = 0;
        gCubeFailFace = -1;
        gCubeReports.clear();
    }
    void TearDown() override
    {
        // The callbacks go first, so nothing draws or reports while the rest is taken down.
        cubeSetFaceRenderer(nullptr);
        cubeSetCaptureReport(nullptr);
        cubeSetFolder("");
        // The system lets go of its domains before the fixture destroys them on the next line.
        cubeReleaseDomains();
        m_domains.clear();
        // The nodes go after the domains, which point at them as their source. Only roots are
        // listed here; their probe children go with the tree.
        for (m3dOBJECT* node : m_nodes)
            m3dOBJECT::DeleteTree(node);
        objSetScene(nullptr);
        IaActorTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }

    static m3dOBJECT* Node(const char* name, const m3dV& at, m3dOBJECT* parent)
    {
        auto* node = new m3dOBJECT();
        if (name)
            node->SetName(name);
        m3dMATR& world = node->AllocWorldMatrix();
        // The position is stored in the fourth row of the matrix.
        world.m[3][0] = at.x;
        world.m[3][1] = at.y;
        world.m[3][2] = at.z;
        if (parent)
            parent->AddChild(node);
        return node;
    }
    // A domain named `name` over a flat square from..to (x and z), 4 high,
    // with a probe per position.
    cubeDOMAIN* AddDomain(const char* name, float from, float to,
                          const std::vector<std::pair<const char*, m3dV>>& probes)
    {
        // The domain's node carries both the floor shape and, as children, the probe nodes.
        m3dOBJECT* node = Node(name, {0, 0, 0}, nullptr);
        node->CreateGeometry();
        node->ResizePositions(4);
        node->ResizeFaces(2);
        const m3dV corners[4] = {{from, 0.0f, from}, {from, 0.0f, to}, {to, 0.0f, to}, {to, 0.0f, from}};
        for (int32_t v = 0; v < 4; ++v)
            node->SetVertex(v, corners[v]);
        // Two triangles share the diagonal from corner 0 to corner 2 and cover the square.
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t c = 0; c < 3; ++c)
                node->SetFaceVertexIndex(f, c, faces[f][c]);
        for (const auto& probe : probes)
            Node(probe.first, probe.second, node);
        m_nodes.push_back(node);
        auto* desc = new gsDOMAIN_DESC();
        // Gives the flat square its height, so a point at y = 1 above the floor is inside.
        desc->SetHeight(4.0f);
        auto domain = std::make_unique<cubeDOMAIN>();
        domain->SetName(dsSTRING(name));
        domain->SetClassDesc(desc);
        // The volume is built from this node, so it must be set before BuildVolume.
        domain->GetVolume().sourceObject = node;
        // The system gets a raw pointer while the fixture stays the owner. This is why the tests
        // end the level before they clear m_domains.
        cubeGetSystem()->AdoptDomain(domain.get());
        domain->BuildVolume();
        m_domains.push_back(std::move(domain));
        // Stays valid when more domains are added, since the vector moves only the owning
        // pointers; it ends with m_domains.clear().
        return m_domains.back().get();
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        // With an error code a folder that does not exist yields an empty list instead of an
        // exception, which the checks made before the first capture rely on.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, error))
            out.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to be comparable.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<objSCENE> m_scene;
    std::vector<m3dOBJECT*> m_nodes;
    std::vector<std::unique_ptr<cubeDOMAIN>> m_domains;
    std::string m_folder;
};

TEST_F(CubeMap, AProbeIsNamedAfterItsDomainAndWritesSixPictures)
{
    cubeDOMAIN* room = AddDomain("room", -5.0f, 5.0f, {{"p1", {1, 1, 1}}});
    ASSERT_TRUE(cubeGetSystem()->LevelStart());
    ASSERT_EQ(room->GetProbes().size(), 1u);
    // The name is "cb_", the domain's name, an underscore and the node's name.
    EXPECT_EQ(std::string(room->GetProbes()[0]->name.CStr()), "cb_room_p1");
    ASSERT_EQ(cubeGetFaces().size(), 6u);
    EXPECT_EQ(cubeGetFaces()[5].name, "c_5");
    EXPECT_EQ(cubeGetFaces()[0].size, 256);
    EXPECT_EQ(cubeFirstProbe(), room->GetProbes()[0].get());
    EXPECT_EQ(cubeNextProbe(cubeFirstProbe()), nullptr);
    // Nothing there: a capture starts.
    EXPECT_EQ(cubeFindTexture(m3dV{0.0f, 1.0f, 0.0f}, false), nullptr);
    EXPECT_TRUE(cubeIsCapturing());
    // The pending probe marks the domain whose Update will finish the capture.
    EXPECT_EQ(room->GetPending(), room->GetProbes()[0].get());
    EXPECT_EQ(cubeFindTexture(m3dV{0.0f, 1.0f, 0.0f}, true), nullptr);   // while it runs, none starts
    // Until the renderer's pass drew the faces the update waits.
    room->Update();
    EXPECT_TRUE(cubeIsCapturing());
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(cubeDrawFaces(), 6);
    EXPECT_EQ(cubeDrawFaces(), 0);   // each face once
    room->Update();
    EXPECT_FALSE(cubeIsCapturing());
    EXPECT_EQ(room->GetPending(), nullptr);
    EXPECT_EQ(gCubeDrawn, 6);
    // Alphabetical to match the sorted listing, not the order in which the faces are drawn.
    const std::vector<std::string> expected = {"cb_room_p1_negx.pic", "cb_room_p1_negy.pic", "cb_room_p1_negz.pic",
                                               "cb_room_p1_posx.pic", "cb_room_p1_posy.pic", "cb_room_p1_posz.pic"};
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(gCubeReports, std::vector<std::string>{"cb_room_p1 6"});
    // x = 50 lies far outside the square from -5 to 5, so there is neither a texture nor a new
    // capture.
    EXPECT_EQ(cubeFindTexture(m3dV{50.0f, 1.0f, 0.0f}, false), nullptr);   // outside every domain
    EXPECT_FALSE(cubeIsCapturing());
    cubeGetSystem()->LevelEnd();
    EXPECT_TRUE(cubeGetFaces().empty());
    m_domains.clear();
}

TEST_F(CubeMap, TheNearestProbeWinsAndTheFirstOfTwoAsNear)
{
    cubeDOMAIN* room = AddDomain("hall", -10.0f, 10.0f, {{"a", {2, 0, 0}}, {"b", {-2, 0, 0}}, {"c", {0, 0, 6}}});
    ASSERT_TRUE(cubeGetSystem()->LevelStart());
    struct CASE {
        m3dV point;
        const char* probe;
    } const cases[] = {{{0, 0, 0}, "cb_hall_a"}, {{-1, 0, 0}, "cb_hall_b"}, {{0, 0, 5}, "cb_hall_c"}};
    for (const CASE& c : cases) {
        cubeProbeTexture(c.point, room, true);
        ASSERT_NE(room->GetPending(), nullptr);
        EXPECT_EQ(std::string(room->GetPending()->name.CStr()), c.probe);
        // The capture is completed in every pass, since none can start for the next point while
        // one is running.
        cubeDrawFaces();
        room->Update();
    }
    cubePROBE* probe = cubeFirstProbe();
    std::vector<std::string> names;
    for (; probe; probe = cubeNextProbe(probe))
        names.push_back(probe->name.CStr());
    // The walk gives the probes in the order their nodes were added.
    EXPECT_EQ(names, (std::vector<std::string>{"cb_hall_a", "cb_hall_b", "cb_hall_c"}));
    cubeGetSystem()->LevelEnd();
    m_domains.clear();
}

TEST_F(CubeMap, AnExistingCubeTextureStartsNoCapture)
{
    txmMANAGER textures;
    // The manager is a local, so the global pointer to it is cleared again before the test
    // returns.
    txmSetManager(&textures);
    // Puts a texture under the probe's future name into the manager before the level starts.
    txmTEXTURE* known = textures.GetTexture("cb_room_p2", 0);
    ASSERT_NE(known, nullptr);
    cubeDOMAIN* room = AddDomain("room", -5.0f, 5.0f, {{"p1", {-3, 0, 0}}, {"p2", {3, 0, 0}}});
    ASSERT_TRUE(cubeGetSystem()->LevelStart());
    // (2, 0, 0) is 1 away from p2 and 5 away from p1, so the lookup goes to the probe whose
    // texture exists.
    EXPECT_EQ(cubeProbeTexture(m3dV{2, 0, 0}, room, false), known);
    EXPECT_FALSE(cubeIsCapturing());
    // The texture found is remembered on the probe.
    EXPECT_EQ(room->GetProbes()[1]->texture, known);
    // The first probe without one starts its capture.
    EXPECT_FALSE(cubeCaptureMissing(room));
    EXPECT_TRUE(cubeIsCapturing());
    EXPECT_EQ(room->GetPending(), room->GetProbes()[0].get());
    // Draws and finishes the capture, so none is left open at the level's end.
    cubeDrawFaces();
    room->Update();
    cubeGetSystem()->LevelEnd();
    m_domains.clear();
    txmSetManager(nullptr);
}

TEST_F(CubeMap, ACaptureBecomesTheProbesTextureAndANextRunReadsItBack)
{
    txmMANAGER textures;
    txmSetManager(&textures);
    const m3dV inside{0.0f, 1.0f, 0.0f};
    cubeDOMAIN* room = AddDomain("room", -5.0f, 5.0f, {{"p1", {1, 1, 1}}});
    ASSERT_TRUE(cubeGetSystem()->LevelStart());
    // Null on this first lookup, because the texture exists only after the faces are drawn and
    // Update has run.
    EXPECT_EQ(cubeFindTexture(inside, false), nullptr);
    cubeDrawFaces();
    room->Update();
    txmTEXTURE* made = room->GetProbes()[0]->texture;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->GetName().CStr()), "cb_room_p1");
    EXPECT_NE(made->flags & txmFLAG_CUBE, 0u);
    ASSERT_NE(made->keptPicture, nullptr);   // uploaded at its next bind
    // One picture object carries all six faces.
    EXPECT_EQ(made->keptPicture->count, 6);
    EXPECT_EQ(cubeFindTexture(inside, false), made);   // no second capture
    EXPECT_FALSE(cubeIsCapturing());
    cubeGetSystem()->LevelEnd();
    m_domains.clear();

    // The next run has no such texture yet: the pictures are read back and
    // nothing is drawn.
    ASSERT_TRUE(textures.DestroyTexture(made));
    room = AddDomain("room", -5.0f, 5.0f, {{"p1", {1, 1, 1}}});
    ASSERT_TRUE(cubeGetSystem()->LevelStart());
    txmTEXTURE* read = cubeFindTexture(inside, false);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(cubeIsCapturing());
    // Still the six faces of the first run, so the texture really came from the files.
    EXPECT_EQ(gCubeDrawn, 6);
    ASSERT_NE(read->keptPicture, nullptr);
    EXPECT_EQ(read->keptPicture->count, 6);
    EXPECT_EQ(pctPICTURE::LevelWidth(read->keptPicture, 0), 256);
    cubeGetSystem()->LevelEnd();
    m_domains.clear();

    // A face cut short, or one missing, is no capture: it is taken again.
    ASSERT_TRUE(textures.DestroyTexture(read));
    // The second pass depends on the first: its new capture has written all six files again, so
    // removing one leaves exactly one missing.
    for (const char* damage : {"truncate", "remove"}) {
        const std::string face = m_folder + "cb_room_p1_negy.pic";
        // Cut to 40 bytes, the file is still there but too short, so finding six files cannot be
        // enough to accept them.
        if (std::string(damage) == "truncate")
            std::filesystem::resize_file(face, 40);
        else
            std::filesystem::remove(face);
        room = AddDomain("room", -5.0f, 5.0f, {{"p1", {1, 1, 1}}});
        ASSERT_TRUE(cubeGetSystem()->LevelStart());
        // One bad face makes the whole set unusable; no texture is built from the other five.
        EXPECT_EQ(cubeFindTexture(inside, false), nullptr) << damage;
        EXPECT_TRUE(cubeIsCapturing()) << damage;
        cubeDrawFaces();
        room->Update();
        ASSERT_NE(room->GetProbes()[0]->texture, nullptr) << damage;
        // Otherwise the next pass would find the texture by name and never look at the files.
        ASSERT_TRUE(textures.DestroyTexture(room->GetProbes()[0]->texture));
        cubeGetSystem()->LevelEnd();
        m_domains.clear();
    }
    txmSetManager(nullptr);
}

TEST_F(CubeMap, AFaceWithoutAPictureWritesNoFileButTheCaptureEnds)
{
    struct CASE {
        int failFace;
        bool renderer;
    } const cases[] = {{3, true}, {-1, false}};
    for (const CASE& c : cases) {
        gCubeFailFace = c.failFace;
        cubeSetFaceRenderer(c.renderer ? &DrawGrey : nullptr);
        cubeDOMAIN* room = AddDomain("room", -5.0f, 5.0f, {{"p1", {0, 0, 0}}});
        ASSERT_TRUE(cubeGetSystem()->LevelStart());
        cubeProbeTexture(m3dV{0, 0, 0}, room, true);
        ASSERT_TRUE(cubeIsCapturing());
        // Has to run even without a renderer, because Update waits for the faces to have had their
        // pass.
        cubeDrawFaces();
        room->Update();
        EXPECT_FALSE(cubeIsCapturing()) << c.failFace;
        // With only face 3 refused, five pictures were drawn, and still none is written: a capture
        // is kept whole or not at all.
        EXPECT_TRUE(Files().empty()) << c.failFace;
        // The report gives the faces written, hence 0 and not 5.
        EXPECT_EQ(gCubeReports, std::vector<std::string>{"cb_room_p1 0"}) << c.failFace;
        // The check compares the whole list, so the next case needs it empty.
        gCubeReports.clear();
        cubeGetSystem()->LevelEnd();
        m_domains.clear();
    }
    // A level whose domains have no probes: faces of size 0.
    AddDomain("empty", -5.0f, 5.0f, {});
    ASSERT_TRUE(cubeGetSystem()->LevelStart());
    ASSERT_EQ(cubeGetFaces().size(), 6u);
    // Six faces are still made, but without probes they need no area.
    EXPECT_EQ(cubeGetFaces()[0].size, 0);
    // No probe means nothing to find and nothing to capture, even for a point inside the domain.
    EXPECT_EQ(cubeProbeTexture(m3dV{0, 0, 0}, m_domains.back().get(), true), nullptr);
    EXPECT_FALSE(cubeIsCapturing());
    cubeGetSystem()->LevelEnd();
    m_domains.clear();
}

// The domain's update takes the level's missing cube maps one probe after
// the other, each once, and only with a face renderer to draw them.
TEST_F(CubeMap, TheUpdateCapturesEachMissingProbeOnce)
{
    cubeDOMAIN* room = AddDomain("room", -5.0f, 5.0f, {{"p1", {-3, 0, 0}}, {"p2", {3, 0, 0}}});
    cubeSetFaceRenderer(nullptr);
    ASSERT_TRUE(cubeGetSystem()->LevelStart());
    // Without a renderer Update starts nothing, and the probes stay untried. An explicit lookup
    // does start a capture then, as the test before shows.
    room->Update();
    EXPECT_FALSE(cubeIsCapturing());
    cubeSetFaceRenderer(&DrawGrey);
    for (const char* name : {"cb_room_p1", "cb_room_p2"}) {
        // The first Update of a pass starts a capture, the second ends it once the faces are
        // drawn.
        room->Update();
        ASSERT_TRUE(cubeIsCapturing()) << name;
        // Missing probes are taken in the order their nodes were added.
        EXPECT_EQ(std::string(room->GetPending()->name.CStr()), name);
        cubeDrawFaces();
        room->Update();
        EXPECT_FALSE(cubeIsCapturing()) << name;
    }
    // Two probes with six pictures each.
    EXPECT_EQ(Files().size(), 12u);
    room->Update();   // both tried: no third capture
    EXPECT_FALSE(cubeIsCapturing());
    EXPECT_EQ(gCubeDrawn, 12);
    cubeGetSystem()->LevelEnd();
    m_domains.clear();
}

}   // namespace
