// Edge markers of an entity's wall: an enable marker spreads along the
// connected run it touches, a disable marker takes its edge out, ends that
// lead to unmarked edges are cut, and the touched record's other edges
// count as disabled.
#include <gtest/gtest.h>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/obj/obj_template.h"
#include "game/cover/dro_ho_edge_search.h"
#include "game/cover/dro_ho_geom_db.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::GeometryText;
using cover_test::WallQuad;

// A marker node at the point, facing -z (into the walls), up +y.
m3dOBJECT* Marker(const char* type, const m3dV& at)
{
    m3dOBJECT* marker = m3dOBJECT::Create();
    marker->SetName(type);
    marker->properties = dsSTRING((std::string("cdt_hideout_geometry_marker\nmarkerType\n") + type + "\n\n").c_str());
    m3dMATR& local = marker->AllocLocalMatrix();
    local.SetRotationYDeg(180.0f);
    local.Translate(at.x, at.y, at.z, 0);
    return marker;
}

class WallMarkers : public entity_test::EntityTest {
protected:
    void TearDown() override
    {
        delete m_db;
        EntityTest::TearDown();
    }
    // The root shown as instance "walls" of a started entity; null on failure.
    entENTITY* Own(m3dOBJECT* root)
    {
        m3dOBJECT::Renumber(root, 0);
        objTEMPLATE* tpl = m_scene->AllocTemplate();
        tpl->AdoptRoot(root);
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        if (!instance)
            return nullptr;
        instance->SetName("walls");
        instance->Show();
        entENTITY* owner = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        if (!owner)
            return nullptr;
        owner->SetInstance(instance);
        return iaMANAGER::Get().StartObject(owner, 0) ? owner : nullptr;
    }
    hoGEOM_DB_GAME* m_db = nullptr;
};

TEST_F(WallMarkers, AnEnableMarkerSpreadsAlongItsRunAndEndsIntoUnmarkedEdgesAreCut)
{
    // Three walls side by side: their top edges form one straight run.
    m3dOBJECT* wall =
        cover_test::QuadObject({WallQuad(0, 1, 1), WallQuad(1, 2, 1), WallQuad(2, 3, 1)}, GeometryText("zero_g"), 0);
    wall->SetName("wall");
    wall->AddChild(Marker("enable edge", {1.5f, 1.0f, 0.2f}));
    wall->AddChild(Marker("disable edge", {2.5f, 1.0f, 0.2f}));
    entENTITY* owner = Own(wall);
    ASSERT_NE(owner, nullptr);

    m_db = new hoGEOM_DB_GAME();
    m_db->CollectObjects();
    dsVECTOR<hoGEOM_REC*> records;
    m_db->EntityRecords(records);
    ASSERT_EQ(records.Count(), 1);
    const hoGEOM_REC* record = records[0];
    EXPECT_EQ(record->OwnerEntity(), owner);
    EXPECT_EQ(record->flags & hoREC_MARKED, hoREC_MARKED);
    // Names: the instance alone, or the instance and the object.
    struct NAME {
        const char* name;
        int32_t found;
    };
    const NAME names[] = {{"walls", 1}, {"walls/wall", 1}, {"walls\\wall", 1}, {"wall", 0}, {"walls/other", 0}};
    for (const NAME& n : names) {
        dsVECTOR<hoGEOM_REC*> found;
        hoFindRecordsByName(n.name, hoKIND_WLN, found);
        EXPECT_EQ(found.Count(), n.found) << n.name;
    }

    // The top edges by the x of their middles.
    const hoEDGE* top[3] = {};
    for (const hoEDGE* edge : record->edges) {
        m3dMATR frame;
        edge->FrameAt(frame, edge->length * 0.5f, nullptr);
        if (frame.m[1][1] > 0.99f)
            top[int32_t(frame.m[3][0])] = edge;
    }
    ASSERT_TRUE(top[0] && top[1] && top[2]);
    EXPECT_EQ(top[0]->flags & hoEDGE_MARKED, hoEDGE_MARKED);   // spread from the middle one
    EXPECT_EQ(top[1]->flags & hoEDGE_MARKED, hoEDGE_MARKED);
    EXPECT_EQ(top[2]->flags & 0xFF, 0);   // the disable marker's edge
    // Wound from +x to -x: end 0 of each top edge points to the next one on
    // the right. The middle one's way into the disabled edge is cut.
    EXPECT_EQ(top[0]->endFlags[0] & hoEND_CONNECTED, hoEND_CONNECTED);
    EXPECT_EQ(top[1]->endFlags[0] & (hoEND_CONNECTED | hoEND_OUTER), 0);
    EXPECT_EQ(top[1]->endFlags[1] & hoEND_CONNECTED, hoEND_CONNECTED);

    for (const hoEDGE* edge : record->edges) {
        const uint32_t colour = edge->DebugColour(0);
        const uint32_t expected = edge == top[0] || edge == top[1] ? 0xFF1111FFu
                                  : (edge->flags & hoEDGE_VALID)   ? 0xFF888888u   // valid but not enabled: grey
                                                                   : 0xFFFF1111u;
        EXPECT_EQ(colour, expected);
    }
    // The hideout system's scorer skips the grey edges, the wall scorer not.
    hoEDGE_QUERY query;
    query.position = {0.5f, 0.0f, 0.2f};
    query.up = {0, -1, 0};
    query.forward = {0, 0, -1};
    for (const hoEDGE* edge : record->edges) {
        if (edge->flags & hoEDGE_MARKED || !(edge->flags & hoEDGE_VALID))
            continue;
        hoSCORE_RESULT system;
        hoScoreEdgeEnabled(system, const_cast<hoEDGE*>(edge), query, query.position);
        EXPECT_FALSE(system.valid);
    }
}

}   // namespace

TEST_F(WallMarkers, OnlyTheExactMarkerTypesCount)
{
    m3dOBJECT* wall = cover_test::QuadObject({WallQuad(0, 1, 1)}, GeometryText("zero_g"), 0);
    wall->SetName("wall");
    const char* types[] = {"enable edge", "Enable Edge", "enable edge ", "disable edge", "DISABLE EDGE", "disable"};
    for (const char* type : types)
        wall->AddChild(Marker(type, {0.5f, 1.0f, 0.2f}));
    entENTITY* owner = Own(wall);
    ASSERT_NE(owner, nullptr);

    m_db = new hoGEOM_DB_GAME();
    dsVECTOR<m3dOBJECT*> enable;
    dsVECTOR<m3dOBJECT*> disable;
    m_db->CollectMarkers(enable, disable, owner);
    ASSERT_EQ(enable.Count(), 1);
    EXPECT_STREQ(enable[0]->GetName(), "enable edge");
    ASSERT_EQ(disable.Count(), 1);
    EXPECT_STREQ(disable[0]->GetName(), "disable edge");
}
