// Command buffers: a recorded submission replayed on an interface makes the
// device calls the submission makes directly, and counts the same.
#include "engine/draw/obj_command_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/obj/m3d_object.h"
#include "tests/draw/obj_submit_fixture.h"

namespace {

using submit_test::CountingInterface;

const float kOwnView[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
const float* OwnView(const vidDIP&) { return kOwnView; }

class CommandBuffers : public submit_test::Submit {
protected:
    void SetUp() override
    {
        Submit::SetUp();
        objSUBMIT_SERVICES services = objGetSubmitServices();
        services.ownView = OwnView;
        objSetSubmitServices(services);
        m_object = m3dOBJECT::Create();
        m3dMATR& world = m_object->AllocWorldMatrix();
        world.SetIdentity();
        world.m[3][1] = 7.0f;
        // A draw record and a matrix in the drawn arrays.
        uint16_t index = 0;
        ASSERT_NE(objAppendDrawRecord(0, index), nullptr);
        ASSERT_EQ(objAppendObjectMatrix(0, m_object), 0);
        vidSwapClearDrawLists();
    }
    void TearDown() override
    {
        m3dOBJECT::Destroy(m_object);
        Submit::TearDown();
    }
    // Every kind of state the loop sends, changing from item to item.
    std::vector<vidDIP> Items() const
    {
        // clang-format off
        const struct { int32_t vs, ps; uint16_t material, format; uint8_t alpha; uint16_t flags; } kinds[] = {
            {0, 0, 1, 0, 10,  objITEM_OBJECT_CONSTANTS},
            {1, 0, 1, 0, 10,  objITEM_TRANSFORM},
            {1, 1, 2, 0, 200, objITEM_QUERY_A | objITEM_OBJECT_CONSTANTS},
            {1, 1, 2, 1, 200, objITEM_OWN_VIEW | objITEM_FORMAT_ALWAYS},
            {0, 1, 3, 1, 10,  objITEM_DECOMPRESS | objITEM_QUERY_B},
            {0, 0, 3, 0, 10,  objITEM_TRANSFORM},
        };
        // clang-format on
        std::vector<vidDIP> items;
        for (const auto& k : kinds) {
            vidDIP item = Item();
            item.state1 = k.vs;
            item.state2 = k.ps;
            item.stateA = k.material;
            item.stateB = k.format;
            item.alphaRef = k.alpha;
            item.flags = k.flags;
            item.matrixIndex = (k.flags & objITEM_TRANSFORM) && items.size() == 1 ? 0 : 0xFFFF;
            item.params0 = 0x00020001;
            item.params1 = 3;
            item.params2 = 0x00080004;
            item.params3 = 16;
            item.queryWord = 0x4560 | 1;
            items.push_back(item);
        }
        return items;
    }

    m3dOBJECT* m_object = nullptr;
};

TEST_F(CommandBuffers, AReplayMakesTheCallsOfADirectSubmission)
{
    const std::vector<vidDIP> items = Items();
    const objPASS_STATE state{1, 1};   // pass 1, alpha references sent
    const m3dMATR view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    const int32_t n = int32_t(items.size());

    auto direct = Fresh();
    objResetSubmitStats();
    ASSERT_EQ(objSubmitItems(*direct, items.data(), 0, n, state, m3dV{0, 0, 0}, view), n);
    const std::vector<CALL> directCalls = Calls();
    const std::vector<uint32_t> directStats(objGetSubmitStats(), objGetSubmitStats() + objSUBMIT_STAT_COUNT);
    ASSERT_GT(directCalls.size(), size_t(n));

    auto replayed = Fresh();
    objResetSubmitStats();
    objCOMMAND_BUFFER buffer;
    ASSERT_EQ(objRecordItems(buffer, items.data(), 0, n, state, m3dV{0, 0, 0}, view), n);
    // Recording reaches no device and counts nothing in the frame.
    EXPECT_TRUE(m_system->Log().empty());
    EXPECT_EQ(objGetSubmitStats()[0], 0u);
    EXPECT_FALSE(buffer.IsEmpty());
    EXPECT_EQ(buffer.SubmittedCount(), n);

    EXPECT_EQ(buffer.Replay(*replayed), n);
    EXPECT_TRUE(Calls() == directCalls);
    EXPECT_EQ(std::vector<uint32_t>(objGetSubmitStats(), objGetSubmitStats() + objSUBMIT_STAT_COUNT), directStats);
    // The interface was asked what the direct submission asked.
    EXPECT_EQ(replayed->vertexShaders, direct->vertexShaders);
    EXPECT_EQ(replayed->materials, direct->materials);
    EXPECT_EQ(replayed->alphaRefs, direct->alphaRefs);

    // A second replay on the same interface sends the same calls again.
    replayed->ResetState();
    m_system->ClearLog();
    EXPECT_EQ(buffer.Replay(*replayed), n);
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), size_t(n));
    buffer.Clear();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.Replay(*replayed), 0);
}

}   // namespace
