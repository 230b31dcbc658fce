// The Direct3D submission services on the null device: items of a prepared
// object, submitted through the installed services, reach the device as the
// indexed draws of their render entries.
#include "engine/draw/d3d_submit_services.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <vector>

#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/obj_submit.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_part_streams.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/video/vid_draw_desc.h"
#include "tests/draw/vid_ord_fixture.h"

namespace {

struct SubmitServices : tvxtest::OrdShaderFixture {
    void SetUp() override
    {
        tvxtest::OrdShaderFixture::SetUp();
        if (HasFatalFailure())
            return;
        // An object of two parts of two faces, drawn by the colour pass.
        object = MakeObject(6, 4, 2);
        ord = GiveVariant(object, OneVariant({3}));
        render->PrepareObjectBuffers(object);
        ASSERT_EQ(render->BuildRecords(object, 1), 1);
        render->RealiseShaders(object, 0);
        entry = &ord->parts[1]->colour[0];
        ASSERT_EQ(entry->pass, 3);
        ASSERT_GE(entry->shaderPair, 0);
        d3dInstallRenderDriverFactory();
        // The object's streams as the push lays them out, in the lists
        // drawn after the swap.
        ASSERT_TRUE(vidInitDrawLists(1));
        vidSTREAM_SET streams;
        streams.streams[0].buffer = streams.streams[0].start = kPositions;
        layout = vidBuildStreamLayout(streams, 0, entry->vertexFormat);
        ASSERT_NE(layout, 0xFFFF);
        vidSwapClearDrawLists();
    }
    void TearDown() override
    {
        vidFreeDrawLists();
        d3dRemoveSubmitServices();
        tvxtest::OrdShaderFixture::TearDown();
    }
    // An item of the entry as the push builds it: its pass as the kind, its
    // block and format, its shader pair through the texture-set service.
    vidDIP Item(uint16_t part) const
    {
        vidDIP item;
        item.InitFull();
        item.object = object;
        item.drawSource.part = object;
        item.kind = entry->pass;
        item.stateA = entry->stateBlock;
        item.stateB = entry->vertexFormat;
        int32_t words[3] = {-2, -2, 0};
        vidApplyTextureSet(uint16_t(entry->shaderPair), words);
        item.state1 = words[0];
        item.state2 = words[1];
        item.word = words[2];
        item.layout = layout;
        item.drawSource.streamData = part;
        return item;
    }
    // The object's two parts as the push makes their items: the stream set
    // of the push hook, turned into items for one main view.
    void PushItems(std::vector<vidDIP>& items)
    {
        vidPART_STREAMS streams;
        ASSERT_TRUE(vidBuildPartStreams(object, streams));
        auto views = std::make_unique<rendVIEW_LIST>();
        rendVIEW_VALUES values;
        ASSERT_EQ(rendDRIVER::AddView(*views, m3dCAMERA(), 0x101, 0, values), 0);
        vidBuildPartDips(*views, object, streams.set, 1, nullptr, 0, -1, -1, true);
        items = vidGetDipList(0).items[0];
        ASSERT_EQ(items.size(), 2u);
        vidSwapClearDrawLists();
    }
    // Submits the items in stage `pass` (6: the main list's); the count
    // submitted.
    int32_t Submit(const std::vector<vidDIP>& items, int32_t pass = 6)
    {
        objPASS_STATE state;
        state.pass = pass;
        driver->BeginScene();
        const int32_t n = objSubmitItems(*driver->GetInterface(), items.data(), 0, int32_t(items.size()), state,
                                         m3dV{0, 0, 0}, m3dMATR());
        driver->EndScene();
        return n;
    }

    static inline const uint8_t kPositions[1] = {};
    m3dOBJECT* object = nullptr;
    vidORD* ord = nullptr;
    const vidRENDER_ENTRY* entry = nullptr;
    uint16_t layout = 0xFFFF;
};

TEST_F(SubmitServices, AnItemReachesTheDeviceAsItsEntrysOwnDraw)
{
    // The entry drawn by the render driver itself.
    system->SetRecording(false, true);
    vidPASS_DRAW draw;
    draw.object = object;
    draw.ord = ord;
    draw.part = 1;
    draw.entry = entry;
    driver->BeginScene();
    ASSERT_TRUE(render->DrawRecord(draw));
    driver->EndScene();
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const d3d9DRAW_SNAPSHOT expected = system->Snapshots()[0];
    system->ClearLog();
    colour.draws = 0;

    // The same entry as an item, through the submission.
    EXPECT_EQ(Submit({Item(1)}), 1);
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const d3d9DRAW_SNAPSHOT& shot = system->Snapshots()[0];
    EXPECT_EQ(shot.op, d3d9OP_DrawIndexedPrimitive);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shot.args[i], expected.args[i]) << i;
    EXPECT_EQ(shot.args[4], 6);   // part 1's first index
    EXPECT_EQ(shot.args[5], 2);   // its two faces
    EXPECT_NE(shot.vertexShader, 0u);
    EXPECT_NE(shot.pixelShader, 0u);
    EXPECT_EQ(shot.vertexShader, expected.vertexShader);
    EXPECT_EQ(shot.pixelShader, expected.pixelShader);
    EXPECT_EQ(shot.declaration, expected.declaration);
    EXPECT_NE(shot.indexBuffer, 0u);
    EXPECT_EQ(shot.indexBuffer, expected.indexBuffer);
    for (uint32_t s = 0; s < d3d9STREAM_COUNT; ++s) {
        EXPECT_EQ(shot.streams[s].buffer, expected.streams[s].buffer) << s;
        EXPECT_EQ(shot.streams[s].offset, expected.streams[s].offset) << s;
    }
    EXPECT_NE(shot.streams[0].buffer, 0u);
    // The pass loaded its constants with the pair's key.
    EXPECT_EQ(colour.draws, 1);
    EXPECT_EQ(colour.lastKey.words[0], 0x1u);
}

TEST_F(SubmitServices, TheItemsThePushBuildsDrawEachPartOnce)
{
    std::vector<vidDIP> items;
    ASSERT_NO_FATAL_FAILURE(PushItems(items));

    system->ClearLog();
    system->SetRecording(false, true);
    EXPECT_EQ(Submit(items), 2);
    ASSERT_EQ(system->Snapshots().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const d3d9DRAW_SNAPSHOT& shot = system->Snapshots()[i];
        EXPECT_EQ(shot.args[4], int64_t(6 * i)) << i;   // part i's first index
        EXPECT_EQ(shot.args[5], 2) << i;
        EXPECT_NE(shot.vertexShader, 0u);
        EXPECT_NE(shot.pixelShader, 0u);
        EXPECT_NE(shot.streams[0].buffer, 0u);
        EXPECT_NE(shot.declaration, 0u);
        EXPECT_NE(shot.indexBuffer, 0u);
    }
    EXPECT_EQ(colour.draws, 2);
    // Optional items of a stage their parts have no entry for stay out.
    EXPECT_EQ(Submit(items, 7), 0);
}

TEST_F(SubmitServices, TheItemsLoadTheirObjectsTextureRangesForTheVertexStage)
{
    // A compact texture set stands for coordinates in [-R, R]: the vertex
    // stage scales it back by the range the item's per-object constants
    // bring (registers 13 and 14 hold the five sets' ranges).
    m3dGEOM_DESC* desc = object->GetDesc();
    ASSERT_NE(desc, nullptr);
    const uint16_t ranges[5] = {4, 2, 0, 1, 7};
    std::memcpy(desc->texRange, ranges, sizeof ranges);
    std::vector<vidDIP> items;
    ASSERT_NO_FATAL_FAILURE(PushItems(items));

    system->ClearLog();
    system->SetRecording(false, true);
    EXPECT_EQ(Submit(items), 2);
    ASSERT_EQ(system->Snapshots().size(), 2u);
    for (const d3d9DRAW_SNAPSHOT& shot : system->Snapshots()) {
        EXPECT_EQ(shot.vsConstants[13][0], 4.0f);
        EXPECT_EQ(shot.vsConstants[13][1], 2.0f);
        EXPECT_EQ(shot.vsConstants[13][2], 0.0f);
        EXPECT_EQ(shot.vsConstants[13][3], 1.0f);
        EXPECT_EQ(shot.vsConstants[14][0], 7.0f);
    }
}

TEST_F(SubmitServices, ThePartIsTheNamedOneWhenItHoldsTheEntry)
{
    // clang-format off
    const struct { uint16_t part; int64_t firstIndex; } cases[] = {
        {0, 0}, {1, 6},
        {9, 0},   // no such part: the first that holds the entry
    };
    // clang-format on
    for (const auto& c : cases) {
        system->ClearLog();
        system->SetRecording(false, true);
        EXPECT_EQ(Submit({Item(c.part)}), 1) << c.part;
        ASSERT_EQ(system->Snapshots().size(), 1u) << c.part;
        EXPECT_EQ(system->Snapshots()[0].args[4], c.firstIndex) << c.part;
    }
}

TEST_F(SubmitServices, ItemsWithoutAnEntryDrawNothing)
{
    vidDIP noObject = Item(1);
    noObject.drawSource.part = nullptr;
    vidDIP otherPass = Item(1);
    otherPass.kind = 4;
    vidDIP otherBlock = Item(1);
    otherBlock.stateA = uint16_t(entry->stateBlock + 1);
    vidDIP otherFormat = Item(1);
    otherFormat.stateB = uint16_t(entry->vertexFormat + 1);
    m3dOBJECT* bare = MakeObject(3, 1, 1);   // no render data
    vidDIP noRecord = Item(0);
    noRecord.drawSource.part = bare;

    const objSUBMIT_SERVICES& services = objGetSubmitServices();
    for (const vidDIP& item : {noObject, otherPass, otherBlock, otherFormat, noRecord}) {
        d3dSUBMIT_ENTRY found;
        EXPECT_FALSE(d3dFindSubmitEntry(item, found));
        EXPECT_EQ(found.entry, nullptr);
        vidDRAW_RECORD record;
        EXPECT_FALSE(services.drawRecord(item, record));
        objPASS_DRAW pass;
        EXPECT_FALSE(services.passDraw(item, pass));
        EXPECT_FALSE(services.materialHasPass(item, 3));
    }
    // They count as submitted; none reaches the device.
    system->SetRecording(false, true);
    EXPECT_EQ(Submit({noObject, otherPass, otherBlock, noRecord}), 4);
    EXPECT_EQ(system->Snapshots().size(), 0u);
    EXPECT_EQ(colour.draws, 0);
}

TEST_F(SubmitServices, OptionalItemsDrawOnlyInTheStagesOfTheirPartsEntries)
{
    // The part has colour entries (not translucent), a depth and a
    // shadow-map entry (the depth fill's), no distortion entry.
    vidDIP item = Item(1);
    item.flags = objITEM_PASS_OPTIONAL;
    const objSUBMIT_SERVICES& services = objGetSubmitServices();
    // clang-format off
    const struct { int32_t stage; bool has; } cases[] = {
        {0, true}, {3, true}, {4, true}, {6, true}, {7, false}, {8, false}, {9, false}, {10, true},
        {11, false}, {-1, false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(services.materialHasPass(item, c.stage), c.has) << c.stage;
    system->SetRecording(false, true);
    EXPECT_EQ(Submit({item}, 9), 0);
    EXPECT_EQ(system->Snapshots().size(), 0u);
    EXPECT_EQ(Submit({item}, 6), 1);
    EXPECT_EQ(system->Snapshots().size(), 1u);
    // A translucent colour entry draws in stage 7.
    colour.renderFlags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_TRANSLUCENT;
    vidNewRecordGeneration();   // the pass changed in place
    ASSERT_EQ(render->BuildRecords(object, 1), 1);
    vidDIP translucent = Item(1);
    translucent.flags = objITEM_PASS_OPTIONAL;
    EXPECT_TRUE(services.materialHasPass(translucent, 7));
    EXPECT_FALSE(services.materialHasPass(translucent, 8));
}

TEST_F(SubmitServices, TheTablesAnswerTheirEntries)
{
    const objSUBMIT_SERVICES& services = objGetSubmitServices();
    void* shaders[2] = {};
    ASSERT_TRUE(cache->GetPair(entry->shaderPair, &shaders[0], &shaders[1]));
    EXPECT_EQ(services.vertexShader(entry->shaderPair), shaders[0]);
    EXPECT_EQ(services.pixelShader(entry->shaderPair, 0), shaders[1]);
    for (int32_t word : {-2, -1, cache->GetPairCount()}) {
        EXPECT_EQ(services.vertexShader(word), nullptr) << word;
        EXPECT_EQ(services.pixelShader(word, 0), nullptr) << word;
    }
    // A texture set without a pair gives no shaders.
    int32_t words[3] = {-2, -2, 0};
    vidApplyTextureSet(vidRENDER_ENTRY::NO_INDEX, words);
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[1], -1);

    uint8_t group = 99;
    EXPECT_EQ(services.materialState(entry->stateBlock, &group), GetStateBlock(entry->stateBlock));
    EXPECT_EQ(group, GetStateBlock(entry->stateBlock)->platformShaderFlag);
    EXPECT_EQ(services.materialState(vidRENDER_ENTRY::NO_INDEX, &group), nullptr);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(services.renderOrder(entry->stateBlock), int32_t(entry->stateBlock));
    EXPECT_EQ(services.renderOrder(vidRENDER_ENTRY::NO_INDEX), -1);

    // The pass draw: the entry's pass and pooled record, the part's object
    // record, the object as the instance.
    objPASS_DRAW pass;
    ASSERT_TRUE(services.passDraw(Item(1), pass));
    EXPECT_EQ(pass.pass, &colour);
    EXPECT_EQ(pass.record, GetPassData(3, entry->passData));
    EXPECT_EQ(pass.object, &ord->parts[1]->drawRecord);
    EXPECT_EQ(pass.instance, object);
    EXPECT_EQ(pass.block.block, vidBLOCK_MAIN);
    EXPECT_EQ(pass.key.words[0], 0x1u);

    // The palette carries the part's bone ranges.
    m3dGEOM_PART& part = *object->GetParts()->items[1];
    part.wordA = 4;
    part.wordB = 9;
    part.byteA = 3;
    part.byteB = 2;
    vidSCREEN_RECT rect;
    vidBONE_PART bones;
    services.palette(Item(1), rect, bones);
    EXPECT_EQ(bones.firstBone, 4);
    EXPECT_EQ(bones.secondFirstBone, 9);
    EXPECT_EQ(bones.boneCount, 3);
    EXPECT_EQ(bones.secondBoneCount, 2);
    EXPECT_EQ(services.ownView, nullptr);
}

}   // namespace
