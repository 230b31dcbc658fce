// The hideout-geometry database's instance side: a template's records are
// extracted once and copied for its further instances, an ended instance
// keeps its records while a reference holds them, DumpRefs, and the cache
// stream with its template part and its refusals.
#include "engine/cover/ho_geom_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_entry_search.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::BoxQuads;
using cover_test::GeometryText;

// Counts the records built from a mesh (extractions).
class COUNTING_DB : public hoGEOM_DB {
public:
    hoGEOM_REC* CreateRecord(entENTITY* owner, m3dOBJECT* object, uint8_t kind, bool build) override
    {
        builds += build ? 1 : 0;
        return hoGEOM_DB::CreateRecord(owner, object, kind, build);
    }
    int32_t builds = 0;
};

std::vector<uint8_t> Saved(hoGEOM_DB& db)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(0, fioFLAG_WRITE));
    db.SaveCache(file);
    EXPECT_TRUE(file.Close());
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

bool Loads(hoGEOM_DB& db, std::vector<uint8_t> bytes)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    return db.Read(file);
}

class GeomInstances : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m3dOBJECT* crate =
            cover_test::QuadObject(BoxQuads({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}), GeometryText("", "height\nlow\n"), 0);
        crate->SetName("crate");
        m3dOBJECT::Renumber(crate, 0);
        m_template = m_scene->AllocTemplate();
        m_template->name = dsSTRING("crate_tpl");
        m_template->AdoptRoot(crate);
    }
    void TearDown() override
    {
        m_refs.clear();
        delete m_db;
        // The library keeps the scene's templates it was asked for by name
        // (the cache stream asks); the scene goes with the test.
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    entENTITY* Place(const char* name)
    {
        objINSTANCE* instance = m_scene->CreateInstance(m_template, nullptr);
        EXPECT_NE(instance, nullptr);
        instance->SetName(name);
        instance->Show();
        entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        EXPECT_NE(entity, nullptr);
        entity->SetInstance(instance);
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        return entity;
    }

    objTEMPLATE* m_template = nullptr;
    COUNTING_DB* m_db = new COUNTING_DB();
    std::vector<hoEDGE_REF> m_refs;
};

TEST_F(GeomInstances, TheSecondInstanceOfATemplateGetsCopiesNotAnExtraction)
{
    entENTITY* first = Place("crate_a");
    entENTITY* second = Place("crate_b");
    const dsVECTOR<hoGEOM_REC*>& a = m_db->GetGeometries(first);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(m_db->builds, 1);
    EXPECT_EQ(m_db->TemplateCount(), 1);
    const dsVECTOR<hoGEOM_REC*>& b = m_db->GetGeometries(second);
    ASSERT_EQ(b.Count(), 1);
    EXPECT_EQ(m_db->builds, 1);                    // no second extraction
    EXPECT_EQ(&m_db->GetGeometries(second), &b);   // asked again: the same list

    const hoGEOM_REC& ra = *a[0];
    const hoGEOM_REC& rb = *b[0];
    EXPECT_EQ(rb.OwnerEntity(), second);
    EXPECT_NE(rb.Object(), ra.Object());
    EXPECT_EQ(rb.objectIndex, ra.objectIndex);
    EXPECT_EQ(rb.flags, ra.flags);
    ASSERT_EQ(rb.edges.Count(), ra.edges.Count());
    ASSERT_GT(ra.edges.Count(), 0);
    for (int32_t i = 0; i < ra.edges.Count(); ++i) {
        const hoEDGE& ea = *ra.edges[i];
        const hoEDGE& eb = *rb.edges[i];
        EXPECT_EQ(eb.owner, &rb);
        EXPECT_EQ(eb.flags, ea.flags) << i;
        EXPECT_EQ(eb.endFlags[0], ea.endFlags[0]) << i;
        EXPECT_FLOAT_EQ(eb.usableEnd, ea.usableEnd) << i;
        EXPECT_EQ(rb.IndexOfEdge(eb.twin), ra.IndexOfEdge(ea.twin)) << i;
        for (int32_t end = 0; end < 2; ++end) {
            ASSERT_EQ(eb.neighbours[end].Count(), ea.neighbours[end].Count());
            for (int32_t n = 0; n < ea.neighbours[end].Count(); ++n)
                EXPECT_EQ(rb.IndexOfEdge(eb.neighbours[end][n]), ra.IndexOfEdge(ea.neighbours[end][n]));
        }
    }
    // Both usable, the template-level copy not.
    dsVECTOR<hoGEOM_REC*> usable;
    m_db->CollectRecords(usable, hoKIND_NORMAL);
    EXPECT_EQ(usable.Count(), 2);
    EXPECT_FALSE(m_db->TemplateAt(0)->records[0]->IsValid());
    // No entity, or one without collision objects: the shared empty list.
    EXPECT_TRUE(m_db->GetGeometries(nullptr).IsEmpty());
    EXPECT_EQ(m_db->InstanceCount(), 2);
}

TEST_F(GeomInstances, AnEndedInstanceKeepsItsGeometriesWhileAPointRefersToThem)
{
    entENTITY* entity = Place("crate_a");
    const dsVECTOR<hoGEOM_REC*>& list = m_db->GetGeometries(entity);
    ASSERT_EQ(list.Count(), 1);
    m_db->SetReferenceFlag(true);
    m_refs.emplace_back(list[0]->edges[0], 0.1f);

    dsVECTOR<hoREF_LINE> live;
    dsVECTOR<hoREF_LINE> orphans;
    m_db->DumpRefs(live, orphans);
    ASSERT_EQ(live.Count(), 1);
    EXPECT_STREQ(live[0].text.CStr(), "crate_a 1G refs=1");
    EXPECT_EQ(live[0].geometry, list[0]);
    EXPECT_EQ(orphans.Count(), 0);

    iaMANAGER::Get().RemoveObject(entity, nullptr);
    iaMANAGER::Get().Purge();
    const int32_t edges = hoEdgeLiveCount();
    m_db->Update();
    EXPECT_EQ(m_db->InstanceCount(), 1);   // the point still counts it
    live.Clear();
    m_db->DumpRefs(live, orphans);
    EXPECT_EQ(live.Count(), 0);
    ASSERT_EQ(orphans.Count(), 1);
    EXPECT_STREQ(orphans[0].text.CStr(), "crate_a 1G refs=1");

    m_refs.clear();
    EXPECT_EQ(m_db->InstanceCount(), 1);   // freed by the next update only
    m_db->Update();
    EXPECT_EQ(m_db->InstanceCount(), 0);
    EXPECT_LT(hoEdgeLiveCount(), edges);
}

// Edges whose local up axis lies within 20 degrees of straight down get the
// marker flag, the others lose it; the record is marked.
TEST(GeomDownwardEdges, WithinTwentyDegreesOfStraightDownIsMarked)
{
    struct CASE {
        float fromDown;   // degrees between the up axis and -y
        bool marked;
    };
    const CASE cases[] = {{0.0f, true}, {19.0f, true}, {21.0f, false}, {90.0f, false}, {180.0f, false}};
    hoGEOM_REC record;
    for (const CASE& c : cases) {
        auto* edge = new hoEDGE(record.EdgeCount(), 1, 0);
        const float a = c.fromDown * 3.14159265f / 180.0f;
        m3dMATR frame;
        frame.SetIdentity();
        // x along +z; the up axis turned from -y towards +x.
        const m3dV rows[3] = {{0, 0, 1}, {std::sin(a), -std::cos(a), 0}, {std::cos(a), std::sin(a), 0}};
        for (int32_t r = 0; r < 3; ++r) {
            frame.m[r][0] = rows[r].x;
            frame.m[r][1] = rows[r].y;
            frame.m[r][2] = rows[r].z;
        }
        edge->SetLocalFrame(frame);
        edge->flags = c.marked ? 0 : hoEDGE_MARKED;   // the opposite, to see it change
        edge->owner = &record;
        record.edges.Push(edge);
    }
    hoMarkDownwardEdges(record);
    EXPECT_NE(record.flags & hoREC_MARKED, 0);
    for (int32_t i = 0; i < record.EdgeCount(); ++i)
        EXPECT_EQ((record.edges[i]->flags & hoEDGE_MARKED) != 0, cases[i].marked) << cases[i].fromDown;
}

// Only the downward template's records are marked, on the extraction and on
// each copy for a further instance alike.
TEST_F(GeomInstances, TheDownwardTemplatesRecordsAreMarkedOnExtractionAndCopy)
{
    const hoGEOM_REC& plain = *m_db->GetGeometries(Place("plain"))[0];
    EXPECT_EQ(plain.flags & hoREC_MARKED, 0);
    m_template->name = dsSTRING(hoDOWNWARD_TEMPLATE);
    for (const char* name : {"balk_a", "balk_b"}) {
        const hoGEOM_REC& record = *m_db->GetGeometries(Place(name))[0];
        EXPECT_NE(record.flags & hoREC_MARKED, 0) << name;
        int32_t down = 0;
        for (const hoEDGE* edge : record.edges)
            down += (edge->flags & hoEDGE_MARKED) ? 1 : 0;
        EXPECT_GT(down, 0) << name;
        EXPECT_LT(down, record.EdgeCount()) << name;
    }
    EXPECT_EQ(m_db->builds, 2);   // the second balk is a copy
}

TEST_F(GeomInstances, AnUnnamedInstanceDumpsAsUnknown)
{
    entENTITY* entity = Place("");
    ASSERT_EQ(m_db->GetGeometries(entity).Count(), 1);
    dsVECTOR<hoREF_LINE> live;
    dsVECTOR<hoREF_LINE> orphans;
    m_db->DumpRefs(live, orphans);
    ASSERT_EQ(live.Count(), 1);
    EXPECT_STREQ(live[0].text.CStr(), "<unknown> 1G refs=0");
}

// A candidate on an instance's edge names the entity whose cover it is,
// the instance's object and the record's protection.
TEST_F(GeomInstances, ACandidateOnAnInstancesEdgeNamesItsOwnerAndObject)
{
    entENTITY* crate = Place("crate_a");
    const dsVECTOR<hoGEOM_REC*>& records = m_db->GetGeometries(crate);
    ASSERT_EQ(records.Count(), 1);
    hoGEOM_REC& record = *records[0];
    ASSERT_GT(record.edges.Count(), 0);
    record.protection = 0.5f;
    hoCANDIDATE candidate;
    hoFillCandidate(candidate, hoEDGE_REF(record.edges[0], 0.25f), true);
    EXPECT_EQ(candidate.owner.Get(), crate);
    EXPECT_EQ(candidate.object, record.Object());
    EXPECT_STREQ(candidate.objectName.CStr(), "crate");
    EXPECT_FLOAT_EQ(candidate.protection, 0.5f);
    EXPECT_TRUE(candidate.IsHigh());
    EXPECT_EQ(candidate.edgeFlags, record.edges[0]->flags);
    EXPECT_FLOAT_EQ(candidate.entryPosition, 0.25f);
    EXPECT_EQ(candidate.place.GetEdge(), record.edges[0]);
}

// A static crate and a template cached through one instance, saved.
class GeomCache : public GeomInstances {
protected:
    void SetUp() override
    {
        GeomInstances::SetUp();
        m_world.Add(BoxQuads({3, 0, 0}, {4, 1, 1}), GeometryText("", "height\nhigh\n"));
        m_db->Build();
        ASSERT_EQ(m_db->NormalTable().Count(), 1);
        ASSERT_EQ(m_db->GetGeometries(Place("crate_a")).Count(), 1);
        m_bytes = Saved(*m_db);
    }

    cover_test::STATIC_WORLD m_world;
    std::vector<uint8_t> m_bytes;
};

TEST_F(GeomCache, WrittenReadAndWrittenAgainGivesTheSameBytes)
{
    COUNTING_DB other;
    ASSERT_TRUE(Loads(other, m_bytes));
    EXPECT_TRUE(other.IsLoaded());
    EXPECT_EQ(other.builds, 0);
    ASSERT_EQ(other.TemplateCount(), 1);
    EXPECT_STREQ(other.TemplateAt(0)->name.CStr(), "crate_tpl");
    EXPECT_EQ(Saved(other), m_bytes);
    // A placed instance of the read template is a copy, not an extraction.
    ASSERT_EQ(other.GetGeometries(Place("crate_b")).Count(), 1);
    EXPECT_EQ(other.builds, 0);
    EXPECT_EQ(other.GetGeometries(Place("crate_c"))[0]->edges.Count(), m_db->TemplateAt(0)->records[0]->edges.Count());
}

TEST_F(GeomCache, AnotherFormatOrKindOrEveryTruncationIsRefusedKeepingTheOldTables)
{
    std::vector<std::vector<uint8_t>> refused;
    std::vector<uint8_t> format = m_bytes;
    format[0] = 25;
    refused.push_back(format);
    std::vector<uint8_t> kind = m_bytes;
    kind[4] = 2;
    refused.push_back(kind);
    for (size_t size = 0; size < m_bytes.size(); ++size)
        refused.emplace_back(m_bytes.begin(), m_bytes.begin() + long(size));
    const hoGEOM_REC* before = m_db->NormalTable().At(0);
    for (size_t i = 0; i < refused.size(); ++i) {
        const int32_t edges = hoEdgeLiveCount();
        EXPECT_FALSE(Loads(*m_db, refused[i])) << i;
        EXPECT_FALSE(m_db->IsLoaded()) << i;
        ASSERT_EQ(m_db->NormalTable().Count(), 1) << i;
        EXPECT_EQ(m_db->NormalTable().At(0), before) << i;
        EXPECT_EQ(m_db->TemplateCount(), 1) << i;
        EXPECT_EQ(hoEdgeLiveCount(), edges) << i;
    }
    EXPECT_EQ(Saved(*m_db), m_bytes);
}

// Each template ends with its own record, the signature of the template's
// geometry: a template changed since the cache was written loses its read
// records (the rest of the stream stands); one cut short refuses it all.
TEST_F(GeomCache, ATemplateChangedSinceTheCacheWasWrittenLosesItsReadRecords)
{
    ASSERT_NE(gsEngineIface->FindTemplate("crate_tpl"), nullptr);
    {
        COUNTING_DB same;
        ASSERT_TRUE(Loads(same, m_bytes));
        EXPECT_EQ(same.TemplateCount(), 1);
    }
    m3dV corner;
    ASSERT_TRUE(m_template->root->GetVertex(0, corner));
    m_template->root->SetVertex(0, corner + m3dV{0.0f, 0.25f, 0.0f});
    COUNTING_DB changed;
    ASSERT_TRUE(Loads(changed, m_bytes));
    EXPECT_TRUE(changed.IsLoaded());
    EXPECT_EQ(changed.NormalTable().Count(), 1);
    EXPECT_EQ(changed.TemplateCount(), 0);
    // Without the template's record's checksum the stream is refused.
    COUNTING_DB cut;
    EXPECT_FALSE(Loads(cut, std::vector<uint8_t>(m_bytes.begin(), m_bytes.end() - 1)));
    EXPECT_EQ(cut.TemplateCount(), 0);
    m_template->root->SetVertex(0, corner);
}

TEST_F(GeomCache, HostileTemplateRecordsAreRefused)
{
    // The template part follows the static set: its record count, its name
    // (length, characters), then per record the kind and index. Patched
    // around the name.
    const std::string name = "crate_tpl";
    size_t at = 0;
    for (; at + name.size() <= m_bytes.size(); ++at)
        if (std::equal(name.begin(), name.end(), m_bytes.begin() + long(at)))
            break;
    ASSERT_LT(at + name.size(), m_bytes.size());
    struct CASE {
        size_t offset;
        std::vector<uint8_t> value;
    };
    const CASE cases[] = {
        {at - 4, {0xFF, 0xFF, 0xFF, 0x7F}},     // name longer than the stream
        {at - 4, {0, 0, 0, 0}},                 // empty name
        {at, {0}},                              // NUL inside the name
        {at + name.size(), {7}},                // unknown kind
        {at + name.size() + 1, {0xFF, 0xFF}},   // index -1
        {at - 8, {0xFF, 0xFF, 0xFF, 0x7F}},     // record count beyond the stream
    };
    for (const CASE& c : cases) {
        std::vector<uint8_t> bytes = m_bytes;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + long(c.offset));
        COUNTING_DB other;
        EXPECT_FALSE(Loads(other, bytes)) << c.offset;
        EXPECT_EQ(other.TemplateCount(), 0) << c.offset;
        EXPECT_EQ(other.NormalTable().Count(), 0) << c.offset;
    }
}

}   // namespace
