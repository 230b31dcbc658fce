// The particle drawing: the draw lists the update fills, the pooled
// occlusion queries, which records the drawing skips, and the system's
// DrawView writing particle vertices into the render driver's scratch
// buffer in batches of one texture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/env/vis_domain.h"
#include "engine/env/vis_system.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_query_pool.h"
#include "engine/fx/part_screen_bound.h"
#include "engine/fx/part_shader_block.h"
#include "engine/fx/part_system.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_thread.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "tests/env/vis_test_support.h"

namespace {

// Sets up what DrawView needs without running an update: a particle system, the registered passes,
// and records filled by hand. The draw lists, the emitter table and the system are global, so they
// are cleared or rebuilt around each test.
class PartDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records and list entries left over from an earlier test go first, before the new system
        // exists.
        sfxReleaseAllEmitters();
        partClearDrawLists();
        partCreateSystem();
        RegisterAllPasses();
    }
    void TearDown() override
    {
        // The order matters. The draw lists hold plain pointers to records, so they are emptied
        // before the records are released. The descriptions then let go of their textures while
        // m_texture still lives, and ClearDrawData at the end drops the references held by
        // recorded draw data.
        partClearDrawLists();
        for (partEMITTER* record : m_records)
            record->Release();
        for (auto& desc : m_descs)
            desc->texture.Release();
        sfxReleaseAllEmitters();
        partDeleteSystem();
        ClearDrawData();
    }

    // A record in the table with draw data, attached to a node with an
    // instance, holding `count` live particles in a row along x, its
    // description textured (by `texture`, else the fixture's).
    partEMITTER* Record(int32_t count, float size = 0.5f, txmTEXTURE* texture = nullptr)
    {
        // Descriptions, nodes and instances are added in step, so the last entry of each vector
        // belongs to the newest record. The tests rely on this when they change m_descs.back()
        // right after a call.
        m_descs.push_back(dsREF_PTR<DParticles>(new DParticles()));
        m_descs.back()->size.value = size;
        // The size is given before Finish, so anything Finish works out from it uses this value.
        m_descs.back()->Finish();
        // Records share the fixture's texture unless told otherwise, which lets them end up in one
        // draw.
        m_descs.back()->texture.Assign(texture ? texture : &m_texture);
        // Nodes and instances are held by pointer, so their addresses stay valid when the vectors
        // grow; the records and nodes keep plain pointers to them.
        m_nodes.push_back(std::make_unique<m3dOBJECT>());
        m_instances.push_back(std::make_unique<objINSTANCE>());
        m_nodes.back()->instance = m_instances.back().get();
        auto* record = new partEMITTER();
        m_records.push_back(record);
        record->desc = m_descs.back().Get();
        record->attachment = m_nodes.back().get();
        // Without draw data a record is refused by partAddToDrawList, as the first test shows.
        record->drawData = std::make_unique<partDRAW_DATA>();
        for (int32_t i = 0; i < count; ++i) {
            partPARTICLE* p = record->particles.Push();
            p->position = m3dV{float(i), 0.0f, 0.0f};
            p->size = size;
            // An age of 0.5 is within the particle's life; 1.2 is used further down for one that
            // is past it.
            p->age = 0.5f;
            p->color = 0xFFFF8020u;
        }
        return record;
    }
    // A reference to the driver's own list. Draws of several DrawView calls pile up in it until
    // ClearDraws is called.
    const std::vector<vidIMM_DRAW_RECORD>& Draws() { return m_driver.GetDynGeom().Draws(); }

    // Declared first and so destroyed last, after the descriptions that refer to it.
    txmTEXTURE m_texture{"particle"};
    std::vector<dsREF_PTR<DParticles>> m_descs;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
    std::vector<std::unique_ptr<objINSTANCE>> m_instances;
    std::vector<partEMITTER*> m_records;
    vidREND_DRIVER m_driver;
};

TEST_F(PartDraw, ListsTakeARecordOncePerViewAndLoseItByTheLastEntry)
{
    partEMITTER* a = Record(1);
    partEMITTER* b = Record(1);
    partEMITTER* c = Record(1);
    // The arguments after the record are the view, the render kind and the thread whose list is
    // filled. partGetDrawList takes the same three.
    partAddToDrawList(a, 0, 0, 3);
    partAddToDrawList(a, 0, 2, 3);   // already listed for view 0
    partAddToDrawList(b, 0, 0, 3);
    partAddToDrawList(c, 0, 0, 3);
    partAddToDrawList(a, 1, 0, 0);
    partAddToDrawList(a, 2, 0, 0);   // no such view
    partEMITTER* plain = Record(1);
    plain->drawData.reset();   // no draw data
    partAddToDrawList(plain, 0, 0, 0);
    EXPECT_EQ(partGetDrawList(0, 0, 3), (std::vector<partEMITTER*>{a, b, c}));
    // The second call for a named another kind, but the mark for view 0 was already set, so a
    // stands in one list of that view only.
    EXPECT_TRUE(partGetDrawList(0, 2, 3).empty());
    EXPECT_TRUE(partGetDrawList(0, 0, 0).empty());
    EXPECT_TRUE(a->drawData->inDrawList[0] && a->drawData->inDrawList[1]);

    // Removal fills the gap with the last entry and does not shift the rest: a, b, c becomes c, b.
    // Callers can't count on the order of a list after this.
    partRemoveFromDrawLists(a, 0);
    EXPECT_EQ(partGetDrawList(0, 0, 3), (std::vector<partEMITTER*>{c, b}));
    EXPECT_FALSE(a->drawData->inDrawList[0]);
    // Only view 0 was asked for, so the entry in view 1 stays.
    EXPECT_EQ(partGetDrawList(1, 0, 0), (std::vector<partEMITTER*>{a}));
    EXPECT_TRUE(partHasListed(1));

    partClearDrawLists();
    EXPECT_FALSE(partHasListed(0));
    EXPECT_FALSE(partHasListed(1));
    // Clearing must also take back the marks in the records; with a mark left set, the next
    // attempt to list the record would be ignored.
    EXPECT_FALSE(a->drawData->inDrawList[1] || b->drawData->inDrawList[0]);
}

TEST_F(PartDraw, ATornDownRecordLeavesEveryList)
{
    partEMITTER* a = Record(1);
    partEMITTER* b = Record(1);
    partAddToDrawList(a, 0, 0, 1);
    partAddToDrawList(b, 0, 0, 1);
    partAddToDrawList(a, 1, 2, 5);
    // The test gives up this reference itself, so the record is taken out of the fixture's vector;
    // TearDown would otherwise release it a second time.
    m_records.erase(m_records.begin());
    a->Release();
    sfxGetEmitterTable().ReleaseAll();   // the table's reference was the last
    // The table has dropped b as well, but the fixture still holds a reference to it, so b lives
    // on and stays listed. Only the record that was destroyed has left its lists, in both views.
    EXPECT_EQ(partGetDrawList(0, 0, 1), (std::vector<partEMITTER*>{b}));
    EXPECT_TRUE(partGetDrawList(1, 2, 5).empty());
}

TEST_F(PartDraw, TheUpdateListsRecordsWithParticlesInTheViewsTheyShowIn)
{
    partEMITTER* shown = Record(2);
    partEMITTER* hidden = Record(2);
    partEMITTER* empty = Record(0);
    // All three are started, so they differ only in their particles and in the hidden flag.
    for (partEMITTER* record : {shown, hidden, empty})
        record->Start();
    hidden->flags2 |= partFLAG2_HIDDEN_VIEW0;
    sfxGetEmitterTable().SetRenderKind(shown->GetSlotIndex(), partRENDER_ALPHA_KILL);
    partPrepareUpdate(partCAMERA_SET{}, 0.0f);
    // The number is the thread: its lists receive the records, and it is the one marked in the
    // system.
    partRunUpdate(4);
    EXPECT_EQ(partGetDrawList(0, partRENDER_ALPHA_KILL, 4), (std::vector<partEMITTER*>{shown}));
    EXPECT_EQ(partGetDrawList(1, partRENDER_ALPHA_KILL, 4), (std::vector<partEMITTER*>{shown}));
    EXPECT_EQ(partGetDrawList(0, partRENDER_COMMON, 4), (std::vector<partEMITTER*>{}));
    // The flag hides the record in view 0 alone. The empty record would appear here too if it were
    // listed, as its kind was not changed either.
    EXPECT_EQ(partGetDrawList(1, partRENDER_COMMON, 4), (std::vector<partEMITTER*>{hidden}));
    EXPECT_TRUE(partGetSystem()->IsThreadMarked(4));
    EXPECT_FALSE(partGetSystem()->IsThreadMarked(0));
    // The next frame's preparation empties the lists and the marks.
    partPrepareUpdate(partCAMERA_SET{}, 0.0f);
    // Both the lists and the marks belong to one frame, so neither may reach into the next.
    EXPECT_FALSE(partHasListed(0) || partHasListed(1));
    EXPECT_FALSE(partGetSystem()->IsThreadMarked(4));
}

TEST_F(PartDraw, MarkThreadTakesTheHighestSetBit)
{
    const struct {
        uint32_t mask;
        // The thread expected for the mask. In 0x30 bits 4 and 5 are set, and only thread 5 is
        // marked.
        int32_t thread;
    } cases[] = {{1u, 0}, {8u, 3}, {0x30u, 5}, {0x80000000u, 31}};
    for (const auto& c : cases) {
        // Takes away the mark of the case before; without it the loop would find two threads
        // marked.
        partGetSystem()->BeginFrame();
        partGetSystem()->MarkThread(c.mask);
        for (int32_t t = 0; t < 32; ++t)
            EXPECT_EQ(partGetSystem()->IsThreadMarked(t), t == c.thread) << c.mask << " thread " << t;
    }
    partGetSystem()->BeginFrame();
    partGetSystem()->MarkThread(0);
    // An empty mask has no highest bit and must not be taken for thread 0.
    EXPECT_FALSE(partGetSystem()->IsThreadMarked(0));
}

TEST_F(PartDraw, SuppressedWithoutAVisibleInstance)
{
    partEMITTER* record = Record(1);
    objINSTANCE& instance = *m_instances.back();
    DParticles& desc = *m_descs.back();
    // A missing node, a missing instance or a disabled one suppresses the record in any case. The
    // hidden flag and the render set count only if the description asks for the instance's
    // visibility. Being absent from the render set means something only once objINST2_VIEW_SET is
    // on, so the last row is drawn.
    const struct {
        const char* name;
        bool attached, withInstance, instVisibility;
        uint32_t flags, flags2;
        bool suppressed;
    } cases[] = {
        {"no attachment", false, false, false, 0, 0, true},
        {"no instance", true, false, false, 0, 0, true},
        {"disabled", true, true, false, objINST_DISABLED, 0, true},
        {"shown", true, true, false, 0, 0, false},
        {"hidden, visibility not asked", true, true, false, objINST_VIEW_HIDDEN, 0, false},
        {"hidden", true, true, true, objINST_VIEW_HIDDEN, 0, true},
        {"outside the render set", true, true, true, 0, objINST2_VIEW_SET, true},
        {"in the render set", true, true, true, 0, objINST2_VIEW_SET | objINST2_IN_RENDER_SET, false},
        {"views not computed", true, true, true, 0, 0, false},
    };
    for (const auto& c : cases) {
        record->attachment = c.attached ? m_nodes.back().get() : nullptr;
        m_nodes.back()->instance = c.withInstance ? &instance : nullptr;
        desc.flags = c.instVisibility ? (desc.flags | partDESC_USE_INST_VISIBILITY)
                                      : (desc.flags & ~partDESC_USE_INST_VISIBILITY);
        // One instance serves all the rows, so the flags of the row before are cleared first.
        instance.SetFlagsOff(objINST_DISABLED | objINST_VIEW_HIDDEN);
        instance.SetFlags2Off(objINST2_VIEW_SET | objINST2_IN_RENDER_SET);
        instance.SetFlagsOn(c.flags);
        instance.SetFlags2On(c.flags2);
        EXPECT_EQ(record->IsDrawSuppressed(), c.suppressed) << c.name;
    }
    m_nodes.back()->instance = &instance;
}

TEST_F(PartDraw, QueriesComeFromTheFirstPoolThatHoldsOneAndGoBackToTheCallersPool)
{
    // Empties what earlier tests may have left, so the first take finds no pooled query.
    partReleaseQueryObjects();
    // Without a video driver none is made.
    EXPECT_EQ(partTakeQueryObject(), nullptr);
    // Only the addresses matter: three separate, aligned blocks stand in for queries, as no driver
    // is there to make real ones.
    alignas(8) char storage[3][8];
    auto* q0 = reinterpret_cast<vidOCCLUSION_QUERY*>(storage[0]);
    auto* q1 = reinterpret_cast<vidOCCLUSION_QUERY*>(storage[1]);
    auto* q2 = reinterpret_cast<vidOCCLUSION_QUERY*>(storage[2]);
    // The thread index is changed several times below and put back at the end, so later tests run
    // under their own.
    const int before = osGetThreadIndex();
    osSetThreadIndex(6);
    partReturnQueryObject(q0);
    osSetThreadIndex(2);
    partReturnQueryObject(q1);
    partReturnQueryObject(q2);
    // Returning null adds nothing, so the count for thread 2 stays at two.
    partReturnQueryObject(nullptr);
    EXPECT_EQ(partCountPooledQueries(6), 1);
    EXPECT_EQ(partCountPooledQueries(2), 2);
    EXPECT_EQ(partTakeQueryObject(), q2);   // list 2 before list 6, newest first
    EXPECT_EQ(partTakeQueryObject(), q1);
    // Thread 2 is still the caller, yet it gets the query that thread 6 returned: taking looks
    // through the other lists as well.
    EXPECT_EQ(partTakeQueryObject(), q0);
    osSetThreadIndex(40);   // no pool of its own: the first
    partReturnQueryObject(q0);
    // Index 40 is beyond the pools, so the query is kept in list 0 and not lost.
    EXPECT_EQ(partCountPooledQueries(0), 1);
    osSetThreadIndex(before);
    // Released with the emitter buffers: every list empty.
    sfxReleaseEmitterBufferPools();
    EXPECT_EQ(partCountPooledQueries(0), 0);
}

// The vertices of draw `d`, four a particle.
std::vector<partSHADER_VERTEX> Vertices(const vidIMM_DRAW_RECORD& draw)
{
    // A copy, so the vertices stay usable after the driver's draws are cleared. The recorded bytes
    // must hold vertexCount whole vertices.
    std::vector<partSHADER_VERTEX> out(size_t(draw.vertexCount));
    std::memcpy(out.data(), draw.vertices.data(), out.size() * sizeof(partSHADER_VERTEX));
    return out;
}

TEST_F(PartDraw, DrawViewHandsEveryLiveParticleToTheShaderAsFourCorners)
{
    partEMITTER* record = Record(3, 0.5f);
    // The killed particle lies between the two live ones, so the test also shows that it leaves no
    // gap in the vertices.
    record->particles.At(1).age = partAGE_KILLED;   // not drawn
    record->particles.At(2).angle = 90.0f;
    record->particles.At(2).velocity = m3dV{0.0f, 2.0f, 0.0f};
    record->scale = 2.0f;
    partAddToDrawList(record, 0, partRENDER_COMMON, 2);
    // The counter keeps running across draws, so the test compares the growth and not the total.
    const int32_t before = sfxGetEmitterTable().drawnParticles[0].load();
    // The return value is the number of particles drawn. No camera is given, so nothing is left
    // out for its position.
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 2);
    EXPECT_EQ(sfxGetEmitterTable().drawnParticles[0].load(), before + 2);
    ASSERT_EQ(Draws().size(), 1u);
    const vidIMM_DRAW_RECORD& draw = Draws()[0];
    const std::vector<partSHADER_VERTEX> v = Vertices(draw);
    ASSERT_EQ(v.size(), 8u);
    // The shared quad table: triangles (0, 2, 1) and (0, 3, 2) of each.
    ASSERT_EQ(draw.indexCount, 12);
    // The second quad repeats the pattern of the first with 4 added, as each quad has four
    // vertices of its own.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6}));
    const int32_t depthByte = m_descs[0]->shaderTables.depthByte;
    for (int32_t corner = 0; corner < 4; ++corner) {
        const partSHADER_VERTEX& a = v[size_t(corner)];
        const partSHADER_VERTEX& b = v[size_t(4 + corner)];
        SCOPED_TRACE(corner);
        // Every corner holds its particle's centre, slot 0 of the batch
        // and its own corner number.
        EXPECT_EQ(a.packed, partPackVertexWord(depthByte, m_descs[0]->nFrameMax, 0, corner));
        // The corner number fills the top byte. The byte below it holds the batch slot, which the
        // next test reads.
        EXPECT_EQ(a.packed >> 24, uint32_t(corner));
        EXPECT_FLOAT_EQ(a.position[0], 0.0f);
        // The second quad belongs to particle 2, whose centre is at x = 2.
        EXPECT_FLOAT_EQ(b.position[0], 2.0f);
        // The drawn colour and the half extent times the record's scale.
        EXPECT_EQ(a.colour, 0xFFFF8020u);
        // The size of 0.5 times the record's scale of 2.
        EXPECT_NEAR(a.size, 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(a.age, 0.5f);
        EXPECT_FLOAT_EQ(b.angle, 90.0f);
        // The velocity is passed on as it is; the record's scale does not touch it.
        EXPECT_FLOAT_EQ(b.vector[1], 2.0f);
    }
    // A suppressed record and another mode draw nothing.
    m_driver.GetDynGeom().ClearDraws();
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_ALPHA_KILL, nullptr), 0);
    // The record is still in the list, so the missing attachment is noticed during the drawing
    // itself.
    record->attachment = nullptr;
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(PartDraw, EachRecordOfAGroupHasItsOwnSlotInTheBatch)
{
    // Three records of one texture share a group and a draw; their
    // vertices name slots 0, 1 and 2 in gathering order.
    partEMITTER* records[3] = {Record(1), Record(1), Record(1)};
    for (int32_t i = 0; i < 3; ++i) {
        records[i]->particles.At(0).position = m3dV{0.0f, 0.0f, float(i)};
        // The thread lists are gathered from 0 upwards, which makes the slot equal to i. Alpha
        // kill is used because that kind keeps the gathering order.
        partAddToDrawList(records[i], 0, partRENDER_ALPHA_KILL, i);
    }
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_ALPHA_KILL, nullptr), 3);
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<partSHADER_VERTEX> v = Vertices(Draws()[0]);
    ASSERT_EQ(v.size(), 12u);
    // Vertex 4 * i is the first corner of particle i, as each record has one. The slot is in bits
    // 16 to 23; the shift binds tighter than the mask, so it is done first.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(v[size_t(4 * i)].packed >> 16 & 0xFF, uint32_t(i)) << i;
}

TEST_F(PartDraw, TheSharedRecordDrawsEverySixtyFourBatchesAndEndsEmpty)
{
    // 70 records of a texture each, in one list: the shared record draws
    // when its 64 batches are full, then the remaining 6.
    std::vector<std::unique_ptr<txmTEXTURE>> textures;
    for (int i = 0; i < 70; ++i) {
        partEMITTER* record = Record(1);
        textures.push_back(std::make_unique<txmTEXTURE>("particle"));
        // Replaces the fixture's texture. With a texture of its own no record can join another's
        // draw, so 70 records need 70 draws.
        m_descs.back()->texture.Assign(textures.back().get());
        partAddToDrawList(record, 1, partRENDER_COMMON, 0);
    }
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 1, partRENDER_COMMON, nullptr), 70);
    EXPECT_EQ(Draws().size(), 70u);
    const partBATCH_RECORD& shared = partGetSystem()->GetSharedRecord();
    // The shared record is used again by later draws, so it must not keep batches from this one;
    // -1 says that it is gathering for no view.
    EXPECT_TRUE(shared.batches.empty() && shared.indices.empty());
    EXPECT_EQ(shared.indexWords[0], -1);
    // The capacities are still the fixed ones: emptying the record keeps its storage, and 70
    // batches did not make it grow.
    EXPECT_EQ(shared.batches.capacity(), size_t(partSHARED_BATCHES));
    EXPECT_EQ(shared.indices.capacity(), size_t(partSHARED_INDICES));
    // The textures are local to this test and vanish before TearDown runs, so the references to
    // them must go here.
    for (auto& desc : m_descs)
        desc->texture.Release();
    ClearDrawData();   // the pass pool's records hold the textures
}

TEST_F(PartDraw, ParticlesPastTheScratchBuffersAreDrawnInFurtherBatches)
{
    // The scratch buffers hold fewer quads than the 2,000 a build gathers
    // of a record of 7,000: they take several draws, none of the 2,000
    // lost.
    partEMITTER* record = Record(7000);
    partAddToDrawList(record, 0, partRENDER_COMMON, 0);
    // Of the 7,000 particles only partDRAW_MAX_ENTRIES are taken, and the return value reports
    // that number.
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), partDRAW_MAX_ENTRIES);
    ASSERT_GT(Draws().size(), 1u);
    int32_t vertices = 0;
    for (const vidIMM_DRAW_RECORD& draw : Draws()) {
        // Six indices for every four vertices, written without a division. It holds only if no
        // quad is split between two draws.
        EXPECT_EQ(draw.indexCount * 4, draw.vertexCount * 6);
        vertices += draw.vertexCount;
    }
    EXPECT_EQ(vertices, 4 * partDRAW_MAX_ENTRIES);
}

// The centres of the drawn quads in drawing order (every corner holds
// its particle's centre).
std::vector<m3dV> DrawnCentres(const std::vector<vidIMM_DRAW_RECORD>& draws)
{
    std::vector<m3dV> out;
    for (const vidIMM_DRAW_RECORD& draw : draws) {
        const std::vector<partSHADER_VERTEX> v = Vertices(draw);
        // One vertex of each quad is enough, since all four carry the same centre. The test on q +
        // 3 stops at the last whole quad.
        for (size_t q = 0; q + 3 < v.size(); q += 4)
            out.push_back(m3dV{v[q].position[0], v[q].position[1], v[q].position[2]});
    }
    return out;
}

TEST_F(PartDraw, OnlyTexturedVisibleRecordsOfLiveParticlesInFrontAreDrawn)
{
    // A camera at the origin looking along -z.
    m3dCAMERA camera;
    struct CASE {
        const char* what;
        float z;
        float age;
        bool textured;
        bool noOrient;
        int32_t drawn;
    };
    // The age is a share of the life, so 1.2 is over. A particle behind the eye is left out only
    // when it turns towards the camera; with partDESC_NO_ORIENT_TO_CAM the same position is drawn.
    const CASE cases[] = {
        {"in front", -5.0f, 0.5f, true, false, 1},
        {"untextured", -5.0f, 0.5f, false, false, 0},
        {"past its life", -5.0f, 1.2f, true, false, 0},
        {"behind the eye", 5.0f, 0.5f, true, false, 0},
        {"behind the eye, not facing the camera", 5.0f, 0.5f, true, true, 1},
    };
    for (const CASE& c : cases) {
        // The records of earlier rows live until TearDown, so without this they would be drawn and
        // counted again.
        partClearDrawLists();
        partEMITTER* record = Record(1);
        record->particles.At(0).position = m3dV{0.0f, 0.0f, c.z};
        record->particles.At(0).age = c.age;
        if (!c.textured)
            m_descs.back()->texture.Release();
        if (c.noOrient)
            m_descs.back()->flags |= partDESC_NO_ORIENT_TO_CAM;
        partAddToDrawList(record, 0, partRENDER_COMMON, 0);
        EXPECT_EQ(partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_COMMON, nullptr), c.drawn) << c.what;
    }
    // A description that is not visible, or of no size, draws nothing.
    partClearDrawLists();
    partEMITTER* hidden = Record(3);
    m_descs.back()->flags &= ~partDESC_VISIBLE;
    // Listed like any other record, but its particles of size 0.00001 are too small to be drawn.
    partEMITTER* tiny = Record(3, 0.00001f);
    partAddToDrawList(hidden, 0, partRENDER_COMMON, 0);
    partAddToDrawList(tiny, 0, partRENDER_COMMON, 0);
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 0);
}

// Each drawn quad grows the view's screen bound by its corners as the
// vertex stage places them (size, ratio, angle); a quad reaching the eye's
// plane, or drawn without a camera, makes it the whole screen; the
// distortion particles add nothing, and ResetViews empties it.
TEST_F(PartDraw, TheScreenBoundHoldsEveryDrawnQuad)
{
    // The default camera: at the origin looking along -z, 80 degrees
    // across a 640 x 480 viewport, so one unit at a depth of 10 spans
    // 320 / (10 tan 40) pixels.
    m3dCAMERA camera;
    // About 38.1 pixels for one unit at that depth.
    const float unit = 320.0f / (10.0f * std::tan(40.0f * 3.14159265f / 180.0f));
    struct CASE {
        const char* what;
        float angle;
        float x;
        float width, height;   // in units, at a depth of 10
    };
    // A size of 1 is the half extent, so an upright quad is 2 units wide. A quarter turn maps the
    // square onto itself, and an eighth turn puts its diagonal across the screen, 2 * sqrt(2)
    // units.
    const CASE cases[] = {
        {"upright", 0.0f, 0.0f, 2.0f, 2.0f},
        {"a quarter turn", 90.0f, 0.0f, 2.0f, 2.0f},
        {"an eighth turn", 45.0f, 0.0f, 2.0f * std::sqrt(2.0f), 2.0f * std::sqrt(2.0f)},
        {"off centre", 0.0f, 3.0f, 2.0f, 2.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        partClearDrawLists();
        // A bound only grows while drawing goes on, so each case has to start from an empty one.
        partGetSystem()->ResetViews();
        EXPECT_TRUE(partGetScreenBound(0).IsEmpty());
        partEMITTER* record = Record(1, 1.0f);
        // A stored ratio of 0 or 1 gives square quads; with any other the widths and heights in
        // the table would be wrong.
        const float ratio = std::fabs(m_descs.back()->shaderTables.slots[partBLOCK_RATIO]);
        ASSERT_TRUE(ratio == 0.0f || ratio == 1.0f) << "the cases assume square quads";
        record->particles.At(0).position = m3dV{c.x, 0.0f, -10.0f};
        record->particles.At(0).angle = c.angle;
        partAddToDrawList(record, 0, partRENDER_COMMON, 0);
        ASSERT_EQ(partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_COMMON, nullptr), 1);
        // A reference, not a copy: later draws change what it shows, which is why the left edge is
        // saved before the next record is drawn.
        const partSCREEN_BOUND& bound = partGetScreenBound(0);
        // Once the bound is the whole screen its edges say nothing about the quad, so the test
        // stops here.
        ASSERT_FALSE(bound.whole);
        // The middle of the viewport is at 320 and 240. The case at x = 3 is therefore centred
        // about 114 pixels to the right of it.
        EXPECT_NEAR((bound.left + bound.right) * 0.5f, 320.0f + c.x * unit, 0.5f);
        EXPECT_NEAR((bound.top + bound.bottom) * 0.5f, 240.0f, 0.5f);
        EXPECT_NEAR(bound.right - bound.left, c.width * unit, 0.5f);
        EXPECT_NEAR(bound.bottom - bound.top, c.height * unit, 0.5f);
        // Another quad widens it; the distortion particles do not.
        const float left = bound.left;
        partEMITTER* further = Record(1, 1.0f);
        further->particles.At(0).position = m3dV{-6.0f, 0.0f, -10.0f};
        partAddToDrawList(further, 0, partRENDER_DISTORTION, 0);
        partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_DISTORTION, nullptr);
        // This quad reaches much farther left, so the edge would have moved if distortion counted.
        EXPECT_FLOAT_EQ(partGetScreenBound(0).left, left);
        partEMITTER* alphaKill = Record(1, 1.0f);
        alphaKill->particles.At(0).position = m3dV{-6.0f, 0.0f, -10.0f};
        partAddToDrawList(alphaKill, 0, partRENDER_ALPHA_KILL, 0);
        ASSERT_EQ(partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_ALPHA_KILL, nullptr), 1);
        // The centre at -6 and the half extent of 1 put the left edge 7 units from the middle, at
        // about 53 pixels.
        EXPECT_NEAR(partGetScreenBound(0).left, 320.0f - 7.0f * unit, 0.5f);
        // Each view has a bound of its own, so drawing view 0 leaves this one empty.
        EXPECT_TRUE(partGetScreenBound(1).IsEmpty());
    }
    // Not facing the camera, a quad behind the eye is drawn (the GPU clips
    // it): its area is not known.
    partClearDrawLists();
    partGetSystem()->ResetViews();
    partEMITTER* beside = Record(1, 1.0f);
    m_descs.back()->flags |= partDESC_NO_ORIENT_TO_CAM;
    beside->particles.At(0).position = m3dV{0.0f, 0.0f, 0.5f};
    partAddToDrawList(beside, 0, partRENDER_COMMON, 0);
    ASSERT_EQ(partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_COMMON, nullptr), 1);
    EXPECT_TRUE(partGetScreenBound(0).whole);
    partGetSystem()->ResetViews();
    // Resetting empties the bound but not the draw lists, so the record is still there for the
    // next draw.
    EXPECT_TRUE(partGetScreenBound(0).IsEmpty());
    // Without a camera the area is not known.
    ASSERT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 1);
    EXPECT_TRUE(partGetScreenBound(0).whole);
    // There is no view 7. The answer is the whole screen, so a caller who uses the bound to limit
    // work leaves nothing out.
    EXPECT_TRUE(partGetScreenBound(7).whole);
}

TEST_F(PartDraw, ARecordWhoseBoxLiesOutsideTheFrustumIsNotDrawn)
{
    // A camera at the origin looking along -z, its frustum built.
    m3dCAMERA camera;
    // The box is tested against the frustum planes, so they have to be built before drawing.
    camera.BuildFrustum();
    struct CASE {
        const char* what;
        m3dV at;
        bool localSpace;
        int32_t drawn;
    };
    const CASE cases[] = {
        {"in front", m3dV{0.0f, 0.0f, -5.0f}, false, 1},
        {"behind the camera", m3dV{0.0f, 0.0f, 5.0f}, false, 0},
        {"far to the side", m3dV{500.0f, 0.0f, -5.0f}, false, 0},
        // Its frame carries the box in front of the camera.
        {"local space, placed in front", m3dV{0.0f, 0.0f, 5.0f}, true, 1},
    };
    for (const CASE& c : cases) {
        partClearDrawLists();
        partEMITTER* record = Record(1);
        // Not facing the camera, so only the box decides.
        m_descs.back()->flags |= partDESC_NO_ORIENT_TO_CAM;
        record->particles.At(0).position = c.at;
        // No update has run to work out the box, so it is set by hand around the particle.
        record->box.min = c.at - m3dV{0.5f, 0.5f, 0.5f};
        record->box.max = c.at + m3dV{0.5f, 0.5f, 0.5f};
        if (c.localSpace) {
            record->flags2 |= partFLAG2_LOCAL_SPACE;
            // The box is in the record's own space. Its centre at z = 5 moves by -10 to -5, in
            // front of the camera, so the matrix must be applied before the frustum test.
            record->localMatrix.SetTranslation(0.0f, 0.0f, -10.0f);
        }
        partAddToDrawList(record, 0, partRENDER_COMMON, 0);
        EXPECT_EQ(partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_COMMON, nullptr), c.drawn) << c.what;
    }
}

TEST_F(PartDraw, WithIsUsePVSOnlyRecordsInOrAtASeenDomainAreDrawn)
{
    // Two domains; the camera stands in the first, so only it is seen.
    visSYSTEM system;
    // The visibility system is a global pointer. The one in place is kept and set again at the
    // end, before the local one goes out of scope.
    visSYSTEM* previous = visFindSystem();
    visSetSystem(&system);
    vis_test::DOMAINS domains;
    domains.Add(system, visDOM_INCLUDE_ANIM | visDOM_UNHIDE_BY_CAMERA, {{-10, -1, -10}, {10, 5, 10}}, "seen");
    domains.Add(system, visDOM_INCLUDE_ANIM | visDOM_UNHIDE_BY_CAMERA, {{40, -1, -10}, {60, 5, 10}}, "unseen");
    const m3dV eye{0.0f, 1.0f, 0.0f};
    // The eye at x = 0 is inside the first box, which spans -10 to 10, and far from the second,
    // which starts at 40.
    system.SetCameras(true, &eye, nullptr);
    struct CASE {
        const char* what;
        m3dV at;
        bool usePvs;
        int32_t drawn;
    };
    const CASE cases[] = {
        {"in the seen domain", m3dV{0.0f, 1.0f, -5.0f}, true, 1},
        {"in the unseen one", m3dV{50.0f, 1.0f, -5.0f}, true, 0},
        {"in the unseen one, not asking", m3dV{50.0f, 1.0f, -5.0f}, false, 1},
    };
    for (const CASE& c : cases) {
        partClearDrawLists();
        partEMITTER* record = Record(1);
        if (c.usePvs)
            m_descs.back()->flags |= partDESC_USE_PVS;
        record->particles.At(0).position = c.at;
        // The placement and the box are moved along with the particle, so the record as a whole
        // lies in the domain under test.
        record->SetPlacement(&c.at, nullptr, nullptr);
        record->box.min = c.at - m3dV{0.5f, 0.5f, 0.5f};
        record->box.max = c.at + m3dV{0.5f, 0.5f, 0.5f};
        partAddToDrawList(record, 0, partRENDER_COMMON, 0);
        // Without a camera there is no frustum test, so the domains alone decide.
        EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), c.drawn) << c.what;
    }
    visSetSystem(previous);
}

TEST_F(PartDraw, DistortionRecordsAreDrawnInTheirOwnKindAndAPaletteOpensADraw)
{
    // The distortion kind draws its records like the others, with a pass
    // value of 0 whatever the alpha clip.
    partEMITTER* distorting = Record(2);
    // A value that is not zero, so that a pass value of 0 below can't simply be this setting
    // passed on.
    m_descs.back()->alphaClip.value = 0.3f;
    partAddToDrawList(distorting, 0, partRENDER_DISTORTION, 0);
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_DISTORTION, nullptr), 2);
    ASSERT_EQ(Draws().size(), 1u);
    for (const partSHADER_VERTEX& v : Vertices(Draws()[0]))
        EXPECT_FLOAT_EQ(v.passValue, 0.0f);
    // The record is in the distortion list only, and drawing the common kind doesn't find it.
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 0);

    // Two records of one texture, the second with a palette: two draws.
    partClearDrawLists();
    m_driver.GetDynGeom().ClearDraws();
    txmTEXTURE palette{"ramp"};
    partEMITTER* plain = Record(1);
    partEMITTER* ramped = Record(1);
    m_descs.back()->paletteTexture.Assign(&palette);
    ramped->particles.At(0).position = m3dV{0.0f, 0.0f, 1.0f};
    partAddToDrawList(plain, 0, partRENDER_COMMON, 0);
    partAddToDrawList(ramped, 0, partRENDER_COMMON, 0);
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 2);
    // The palette does not split the group; it only ends the running draw and starts another.
    EXPECT_EQ(partGetLastBuildStats().groups, 1);
    EXPECT_EQ(partGetLastBuildStats().draws, 2);
    // The palette is local to this test, so the description must let go of it first.
    m_descs.back()->paletteTexture.Release();
}

TEST_F(PartDraw, AtMostTwoThousandAreDrawnAndTheRecordsGatheredLastLoseTheirs)
{
    // Five records of 500 on thread lists 0 to 4, gathered in that order.
    std::vector<partEMITTER*> records;
    // 5 * 500 gives 2,500 particles, 500 more than one build takes. Record i has all its particles
    // at x = i, so a drawn centre tells which record it came from.
    for (int32_t i = 0; i < 5; ++i) {
        records.push_back(Record(500));
        for (int32_t k = 0; k < 500; ++k)
            records.back()->particles.At(k).position = m3dV{float(i), 0.0f, float(k) * 0.001f};
        partAddToDrawList(records.back(), 0, partRENDER_COMMON, i);
    }
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 2000);
    // Four records fill the build to the last entry, and the fifth adds nothing, not even to the
    // count of emitters.
    EXPECT_EQ(partGetLastBuildStats().emitters, 4);
    EXPECT_EQ(partGetLastBuildStats().particles, 2000);
    // The record left out would show centres at x = 4.
    for (const m3dV& centre : DrawnCentres(Draws()))
        EXPECT_LT(centre.x, 3.5f);
}

TEST_F(PartDraw, TenRecordsOfOneTextureMakeTwoGroupsAndTwoDraws)
{
    for (int32_t i = 0; i < 10; ++i) {
        partEMITTER* record = Record(1);
        record->particles.At(0).position = m3dV{float(i), 0.0f, 0.0f};
        partAddToDrawList(record, 0, partRENDER_COMMON, 0);
    }
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 10);
    // The textures are the same, so the split comes from the limit of partBATCH_EMITTERS records a
    // group.
    EXPECT_EQ(partGetLastBuildStats().groups, 2);
    EXPECT_EQ(partGetLastBuildStats().draws, 2);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].vertexCount, 4 * partBATCH_EMITTERS);
    // One particle is left for the second draw, so the first group held nine of the ten records.
    EXPECT_EQ(Draws()[1].vertexCount, 4);
    // Within a group every change of texture is a draw of its own.
    m_driver.GetDynGeom().ClearDraws();
    partClearDrawLists();
    txmTEXTURE other("other");
    partEMITTER* a = Record(1);
    partEMITTER* b = Record(1, 0.5f, &other);
    partEMITTER* c = Record(1);
    // In z, b lies between a and c. The texture therefore changes twice along the order, and a and
    // c can't share a draw although theirs is the same.
    a->particles.At(0).position.z = 3.0f;
    b->particles.At(0).position.z = 2.0f;
    c->particles.At(0).position.z = 1.0f;
    for (partEMITTER* record : {a, b, c})
        partAddToDrawList(record, 0, partRENDER_COMMON, 0);
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_COMMON, nullptr), 3);
    // Different textures can share a group; only the draws are split by them.
    EXPECT_EQ(partGetLastBuildStats().groups, 1);
    EXPECT_EQ(partGetLastBuildStats().draws, 3);
    // The second to last description is that of b, the one using the local texture.
    m_descs[size_t(m_descs.size() - 2)]->texture.Release();
    ClearDrawData();
}

TEST_F(PartDraw, InterleavedKeyRangesAreDrawnInterleavedBackToFront)
{
    // Looking along -z: particles farther down -z are farther away.
    m3dCAMERA camera;
    partEMITTER* near = Record(3);
    partEMITTER* far = Record(3);
    const float nearZ[3] = {-2.0f, -4.0f, -6.0f};
    const float farZ[3] = {-3.0f, -5.0f, -7.0f};
    for (int32_t k = 0; k < 3; ++k) {
        near->particles.At(k).position = m3dV{0.0f, 0.0f, nearZ[k]};
        far->particles.At(k).position = m3dV{0.0f, 0.0f, farZ[k]};
    }
    // The near record is gathered first, so the expected order can come only from sorting.
    partAddToDrawList(near, 0, partRENDER_COMMON, 0);
    partAddToDrawList(far, 0, partRENDER_COMMON, 1);
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_COMMON, nullptr), 6);
    const std::vector<m3dV> centres = DrawnCentres(Draws());
    ASSERT_EQ(centres.size(), 6u);
    // The depths alternate between the two records, far first. Sorting whole records would give
    // -7, -5, -3 in a row, so single particles must be sorted across records.
    const float order[6] = {-7, -6, -5, -4, -3, -2};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(centres[i].z, order[i], 1e-4f) << i;
    // The alpha-kill mode keeps the gathering order.
    m_driver.GetDynGeom().ClearDraws();
    partClearDrawLists();
    partAddToDrawList(near, 0, partRENDER_ALPHA_KILL, 0);
    partAddToDrawList(far, 0, partRENDER_ALPHA_KILL, 1);
    partGetSystem()->DrawView(m_driver, &camera, 0, partRENDER_ALPHA_KILL, nullptr);
    const std::vector<m3dV> gathered = DrawnCentres(Draws());
    ASSERT_EQ(gathered.size(), 6u);
    // Three particles of the near record come first, in the order they were set, so index 3 is the
    // first one of the far record.
    EXPECT_NEAR(gathered[0].z, -2.0f, 1e-4f);
    EXPECT_NEAR(gathered[3].z, -3.0f, 1e-4f);
}

TEST_F(PartDraw, KeysAreNeverNegativeAndCompareAsIntegers)
{
    // The first argument is squared and 512 is added: 0.64 + 10 + 512 = 522.64. The added 512
    // keeps moderately negative depths above zero.
    EXPECT_FLOAT_EQ(partDrawKey(0.8f, 0.0f, 10.0f), 0.64f + 10.0f + 512.0f);
    // -1000 + 512 + 0.64 would be about -487, so the key is held at 0.
    EXPECT_EQ(partDrawKey(0.8f, 0.0f, -1000.0f), 0.0f);
    // A NaN has no order, so it becomes 0 as well and can't upset the sorting.
    EXPECT_EQ(partDrawKey(0.8f, 0.0f, std::nanf("")), 0.0f);
    float keys[] = {0.0f, 0.5f, 1.0f, 512.0f, 513.25f, 1e6f};
    for (size_t i = 1; i < sizeof keys / sizeof keys[0]; ++i) {
        uint32_t a = 0, b = 0;
        // The bits of non-negative IEEE 754 floats rise with their value, so keys can be compared
        // as integers. A negative key would break this: its sign bit would make it the largest.
        std::memcpy(&a, &keys[i - 1], 4);
        std::memcpy(&b, &keys[i], 4);
        EXPECT_LT(a, b) << keys[i];
    }
}

TEST_F(PartDraw, ModeTwoGathersInTheViewsRecordUntilResetViews)
{
    partEMITTER* record = Record(2);
    partAddToDrawList(record, 0, partRENDER_ALPHA_KILL, 0);
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 0, partRENDER_ALPHA_KILL, nullptr), 2);
    // The view's record remembers the view and the kind it was gathered for, and it keeps them
    // after the draw. The shared record, by contrast, is empty again once DrawView returns.
    EXPECT_EQ(partGetSystem()->GetViewRecord(0).indexWords[0], 0);
    EXPECT_EQ(partGetSystem()->GetViewRecord(0).indexWords[1], partRENDER_ALPHA_KILL);
    partGetSystem()->ResetViews();
    // -1 marks it as holding nothing, so the next frame does not find this one's particles.
    EXPECT_EQ(partGetSystem()->GetViewRecord(0).indexWords[0], -1);
    // View 2 does not exist, and the call returns 0 without drawing.
    EXPECT_EQ(partGetSystem()->DrawView(m_driver, nullptr, 2, partRENDER_COMMON, nullptr), 0);
}

TEST_F(PartDraw, FreeBuffersDropsEveryRecordsParticles)
{
    partEMITTER* record = Record(5);
    partAddToDrawList(record, 0, partRENDER_COMMON, 0);
    partGetSystem()->FreeBuffers();
    // The record itself stays, but both its count and its storage are gone, so nothing can index
    // old particles.
    EXPECT_EQ(record->particles.count, 0);
    EXPECT_TRUE(record->particles.items.empty());
    // The record was listed for its particles, so the lists are emptied together with the buffers.
    EXPECT_FALSE(partHasListed(0));
}

}   // namespace
