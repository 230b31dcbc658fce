/*
 * Tests the step from an object's prepared record to the items a frame draws. vidBuildPartStreams
 * turns the chunks and pass entries of a vidORD into a stream set with one material per part, and
 * vidPartStreams gives the same set from per-thread storage. vidBuildPartDips sorts such a set
 * into the draw lists. Objects need their buffers prepared and their records built for the set to
 * draw anything, and the tests take away one or the other to see what is left.
 */
#include "engine/draw/vid_part_streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/video/vid_pass.h"
#include "tests/draw/vid_ord_fixture.h"

namespace {

// Passes 3 (colour, drawn after the opaque ones: flag 0x20), 6 (depth and
// shadow map) and 7 (the extra pass) on the null device.
struct PartStreams : tvxtest::OrdDeviceFixture {
    void SetUp() override
    {
        // The fallback pass is installed too, but pass 6 covers both depth and shadow map, so the
        // prepared objects' entries come from passes 3, 6 and 7.
        tvxtest::OrdDeviceFixture::SetUp();
        vidSetPass(3, &colour);
        vidSetPass(6, &depth);
        vidSetPass(7, &extra);
        vidSetPass(vidPASS_INDEX_ZFILL, &fallback);
    }
    // A prepared object of two parts with the three passes.
    m3dOBJECT* PreparedObject()
    {
        m3dOBJECT* o = MakeObject(6, 4, 2);
        GiveVariant(o, OneVariant({3, 6, 7}));
        render->PrepareObjectBuffers(o);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns nothing.
        EXPECT_EQ(render->BuildRecords(o, 1), 1);
        return o;
    }
    tvxtest::OrdFakePass colour{vidRENDER_FLAG_MAIN | 0x20};
    tvxtest::OrdFakePass depth{vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP};
    tvxtest::OrdFakePass extra{vidRENDER_FLAG_DUDV};
    tvxtest::OrdFakePass fallback{vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP};
};

// Checks that a draw entry carries a record entry's fields over under their other names. The
// shader pair is signed in the record and unsigned here, so the -1 of a missing pair is compared
// as 65535.
void ExpectEntry(const vidMTL_DRAW_ENTRY& d, const vidRENDER_ENTRY& e)
{
    EXPECT_EQ(d.kind, e.pass);
    EXPECT_EQ(d.variant, e.passData);
    EXPECT_EQ(d.stateA, e.stateBlock);
    EXPECT_EQ(d.stateB, e.vertexFormat);
    EXPECT_EQ(d.flags, e.passFlags);
    EXPECT_EQ(d.textureSet, uint16_t(e.shaderPair));
}

TEST_F(PartStreams, APreparedObjectsSetNamesItsChunksAndEachPartsEntries)
{
    m3dOBJECT* o = PreparedObject();
    // Set only so that it can be found again as the mode of the set's header below.
    o->geom->modeByte = 2;
    const vidORD* ord = vidORD::Of(o);
    ASSERT_NE(ord, nullptr);
    ASSERT_EQ(ord->partCount, 2);

    vidPART_STREAMS out;
    ASSERT_TRUE(vidBuildPartStreams(o, out));
    const vidSTREAM_SET& set = out.set;
    ASSERT_EQ(set.materialCount, 2);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const vidORD_PART& p = *ord->parts[i];
        const vidDIP_MATERIAL& m = set.materials[i];
        ASSERT_NE(m.draw, nullptr);
        // The stream data of a material is the index of its part; the draw uses it to find the
        // faces to draw.
        EXPECT_EQ(m.streamData, uint32_t(i));
        const vidMTL_DRAW_DESC& d = *m.draw;
        // One colour entry per view, the depth and shadow-map entries of
        // pass 6, the extra pass's as the second list.
        ASSERT_EQ(p.colourCount, 1);
        EXPECT_EQ(d.firstCount, 1);
        EXPECT_EQ(d.first[0][0].kind, 3);
        ExpectEntry(d.first[0][0], p.colour[0]);
        // The record keeps two colour entries per view in one array, so the second view's first
        // entry is at index 2.
        ExpectEntry(d.first[1][0], p.colour[2]);
        EXPECT_EQ(d.first[0][0].flags & 0x20, 0x20);   // the builder puts it in list 1
        EXPECT_FALSE(d.first[0][1].IsPresent());
        EXPECT_EQ(d.third.kind, 6);
        ExpectEntry(d.third, p.kind1);
        EXPECT_EQ(d.fourth.kind, 6);
        ExpectEntry(d.fourth, p.kind2);
        ASSERT_EQ(d.secondCount, 1);
        EXPECT_EQ(d.second[0].kind, 7);
        ExpectEntry(d.second[0], p.extra);
        // The four declarations follow the order colour, kind1, kind2, extra. Each repeats the
        // vertex format of its entry.
        EXPECT_EQ(m.vertexDecl[0], p.colour[0].vertexFormat);
        EXPECT_EQ(m.vertexDecl[1], p.kind1.vertexFormat);
        EXPECT_EQ(m.vertexDecl[2], p.kind2.vertexFormat);
        EXPECT_EQ(m.vertexDecl[3], p.extra.vertexFormat);
        EXPECT_GE(m.vertexDecl[0], 0);
    }

    // Positions in their chunk: the chunk's buffer at the chunk's offset, as
    // a draw of the record finds them; the object has no other stream.
    const vidBUFFER_RANGE positions = render->GetStreamRange(0, *ord, o);
    ASSERT_NE(positions.buffer, nullptr);
    // For a chunk, the pointer is the address of the buffer object, not of vertex bytes, and start
    // is that address plus the offset. It must not be read through; subtracting buffer from start
    // gives the offset back.
    EXPECT_EQ(set.streams[0].buffer, reinterpret_cast<const uint8_t*>(positions.buffer));
    EXPECT_EQ(set.streams[0].start, set.streams[0].buffer + positions.offset);
    for (int s = 1; s < vidSTREAM_SET::kStreams; ++s)
        EXPECT_EQ(set.streams[s].buffer, nullptr) << s;

    // The set points at the header stored beside it in the same vidPART_STREAMS, so it is usable
    // only while that object lives and stays where it is.
    ASSERT_EQ(set.header, &out.header);
    EXPECT_EQ(set.header->mode, 2);
    EXPECT_EQ(set.header->deform[0], 0u);
    EXPECT_EQ(set.header->vertexData, o->GetStream(m3dSTREAM_POSITIONS));
    EXPECT_EQ(set.header->owner, nullptr);

    // The hook answers the same set from the thread's storage.
    const vidSTREAM_SET* hooked = vidPartStreams(o);
    ASSERT_NE(hooked, nullptr);
    EXPECT_EQ(hooked->materialCount, 2);
    EXPECT_EQ(hooked->streams[0].start, set.streams[0].start);
}

// Follows the set one step further, into the lists. The item must lead back to the part through
// its stream data and to the positions chunk through its layout.
TEST_F(PartStreams, TheBuilderTurnsTheSetIntoItemsWhoseLayoutBindsThePositionsChunk)
{
    // The lists must exist before anything is built into them. They are shared beyond this test,
    // so they are freed at its end.
    ASSERT_TRUE(vidInitDrawLists(1));
    m3dOBJECT* o = PreparedObject();
    const vidORD* ord = vidORD::Of(o);
    const vidBUFFER_RANGE positions = render->GetStreamRange(0, *ord, o);
    ASSERT_NE(positions.buffer, nullptr);
    // One primary view of the main and depth roles.
    auto views = std::make_unique<rendVIEW_LIST>();
    rendVIEW_VALUES values;
    m3dCAMERA camera;
    ASSERT_EQ(rendDRIVER::AddView(*views, camera, 0x103, 0, values), 0);

    const vidSTREAM_SET* set = vidPartStreams(o);
    ASSERT_NE(set, nullptr);
    vidBuildPartDips(*views, o, *set, 1, nullptr, 0, -1, -1, true);
    // The colour entries (flag 0x20) go to list 1, the depth entries to
    // list 3: one item per part in each, drawing the part.
    const std::vector<vidDIP>& colour = vidGetDipList(1).items[0];
    const std::vector<vidDIP>& depth = vidGetDipList(3).items[0];
    ASSERT_EQ(colour.size(), 2u);
    ASSERT_EQ(depth.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const vidDIP& item = colour[size_t(i)];
        EXPECT_EQ(item.object, o);
        EXPECT_EQ(item.kind, 3);
        EXPECT_EQ(item.drawSource.streamData, uint32_t(i));
        EXPECT_EQ(item.stateA, ord->parts[i]->colour[0].stateBlock);
        EXPECT_EQ(item.stateB, ord->parts[i]->colour[0].vertexFormat);
        EXPECT_EQ(depth[size_t(i)].kind, 6);
        // An item stores its layout as an index into the thread's table, so the table is fetched
        // and the index checked before use.
        const vidDRAW_RECORD_LIST& layouts = vidThreadLayouts(0);
        ASSERT_LT(size_t(item.layout), layouts.size());
        const vidSTREAM_LAYOUT& layout = layouts[item.layout];
        EXPECT_EQ(layout.missingCount, 0);
        EXPECT_EQ(layout.kinds[0], 0);
        EXPECT_EQ(layout.SlotOf(0), 0);
        EXPECT_EQ(layout.slots[0].buffer, reinterpret_cast<const uint8_t*>(positions.buffer));
        // The layout holds the plain byte offset again, got back from the set's start and buffer
        // pointers.
        EXPECT_EQ(layout.slots[0].offset, positions.offset);
    }
    vidFreeDrawLists();
}

// Runs the whole path for a scene instance: the installed hooks let vidPrepareInstance build the
// missing records and stream set of a part while it pushes the part into the lists.
TEST_F(PartStreams, AnInstancesPushedPartIsRegisteredAndDrawnWithTheInstalledHooks)
{
    ASSERT_TRUE(vidInitDrawLists(1));
    vidInstallPushHooks();
    m3dOBJECT* root = MakeObject(6, 4, 4);
    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->SetName("box");
    tpl->bounds = {{-1, -1, -1}, {1, 1, 1}};
    tpl->root = root;
    objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
    instance->SetPosition({0.0f, 0.0f, -5.0f});
    instance->Show();
    // The part list has to be built first: the variant and the buffers belong on the object the
    // list names, since that is what gets drawn.
    instance->BuildPartList();
    ASSERT_EQ(instance->GetPartCount(), 1);
    m3dOBJECT* part = instance->GetPart(0);
    ASSERT_NE(part, nullptr);
    GiveVariant(part, OneVariant({3, 6, 7}));
    render->PrepareObjectBuffers(part);
    // As the frame's preparation leaves an instance tree: no records built.
    ASSERT_EQ(part->stateFlags & vidRFLAG_RECORDS, 0);
    auto views = std::make_unique<rendVIEW_LIST>();
    m3dCAMERA camera;
    rendDRIVER::AddView(*views, camera, 0x101, 0, rendVIEW_VALUES{});

    vidPrepareInstance(0, instance, *views, 1, 0.5f);
    EXPECT_EQ(instance->GetViewMask(), 1u);
    // The bit was clear before the call, so the records were built during the preparation.
    EXPECT_NE(part->stateFlags & vidRFLAG_RECORDS, 0);
    const std::vector<vidDIP>& colour = vidGetDipList(1).items[0];
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_EQ(colour[0].object, part);
    EXPECT_EQ(colour[0].drawSource.instance, instance);
    EXPECT_EQ(colour[0].kind, 3);

    // The hooks are global, so empty ones are installed to keep the next test from running with
    // these.
    vidSetPushHooks({});
    vidFreeDrawLists();
    // Asks for the first instance each time instead of stepping on, because the one just found is
    // removed.
    while (objINSTANCE* i = scene.NextInstance(nullptr))
        scene.RemoveInstance(i);
    // The root was made by the fixture, while the template goes away with the scene, so the
    // template lets go of it first.
    tpl->root = nullptr;
}

// Without a chunk the buffer pointer is the address of the positions themselves and start equals
// it, an offset of 0. Buffers are prepared here but records are not, so the set exists with empty
// entries.
TEST_F(PartStreams, DataKeptInSystemMemoryIsItsOwnBufferAndUnpreparedPartsHaveEmptyEntries)
{
    m3dOBJECT* o = MakeObject(6, 4, 4);
    o->geom->words[0] = vidDATA_SYS_ALL;
    vidORD::Ensure(o);
    render->PrepareObjectBuffers(o);

    vidPART_STREAMS out;
    ASSERT_TRUE(vidBuildPartStreams(o, out));
    const void* positions = o->GetStream(m3dSTREAM_POSITIONS);
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(out.set.streams[0].buffer, positions);
    EXPECT_EQ(out.set.streams[0].start, positions);
    // No records built: the part's material draws nothing.
    ASSERT_EQ(out.set.materialCount, 1);
    const vidMTL_DRAW_DESC& d = *out.set.materials[0].draw;
    EXPECT_EQ(d.firstCount, 0);
    EXPECT_FALSE(d.third.IsPresent());
    EXPECT_FALSE(d.fourth.IsPresent());
    EXPECT_EQ(d.secondCount, 0);
    // -1 stands for no vertex format, as opposed to the index of 0 or more that a built part has.
    EXPECT_EQ(out.set.materials[0].vertexDecl[0], -1);
}

// Null and an object without a vidORD both give no set. After the failure the output is empty,
// with no materials and no stream buffer, so nothing stale can be drawn from it.
TEST_F(PartStreams, ObjectsWithoutRenderDataHaveNoSet)
{
    vidPART_STREAMS out;
    EXPECT_FALSE(vidBuildPartStreams(nullptr, out));
    EXPECT_EQ(vidPartStreams(nullptr), nullptr);
    m3dOBJECT* bare = MakeObject(6, 4, 4);
    EXPECT_FALSE(vidBuildPartStreams(bare, out));
    EXPECT_EQ(out.set.materialCount, 0);
    EXPECT_EQ(out.set.streams[0].buffer, nullptr);
    EXPECT_EQ(vidPartStreams(bare), nullptr);
}

TEST_F(PartStreams, RegisteringAPartBuildsItsRecordsAgain)
{
    m3dOBJECT* o = PreparedObject();
    // The frame's preparation clears the records-built bit of instance trees.
    o->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
    vidORD_PART& p = *vidORD::Of(o)->parts[0];
    // Empties the entries as well as the bit, so that finding pass 3 afterwards proves a new build
    // and not a leftover.
    p.ResetEntries();
    ASSERT_EQ(p.colour[0].pass, vidPASS_NONE);

    vidRegisterPart(o);
    // The mask includes the two prepared bits, which clearing the records bit left set;
    // registering must not lose them.
    EXPECT_EQ(o->stateFlags & 0x700, 0x700);
    EXPECT_EQ(p.colour[0].pass, 3);
    // A null object is accepted and ignored; the check is that the call returns.
    vidRegisterPart(nullptr);
}

}   // namespace
