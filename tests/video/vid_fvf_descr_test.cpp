// Vertex formats: layouts, declarations, the interning table and the
// Direct3D declarations on the null device.
#include "engine/video/vid_fvf_descr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"
#include "tests/video/null_adapter_driver.h"

namespace {

// The Direct3D struct has no comparison operator, so the tests compare it field by field through
// this function.
bool SameElement(const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b)
{
    return a.Stream == b.Stream && a.Offset == b.Offset && a.Type == b.Type && a.Method == b.Method &&
           a.Usage == b.Usage && a.UsageIndex == b.UsageIndex;
}

// The array has one place more than there are elements, for the end marker. The returned count
// includes that marker, so a format of one element gives a list of 2.
std::vector<D3DVERTEXELEMENT9> FvfElementsOf(const vidFVF_DESCR& descr)
{
    D3DVERTEXELEMENT9 list[vidFVF_ELEMENT_COUNT + 1];
    const int32_t count = d3dFvfDeclarationElements(descr, list);
    return std::vector<D3DVERTEXELEMENT9>(list, list + count);
}

// Global because the log hook is a plain function pointer and can't carry an object along. Null
// text is stored as an empty string, since a std::string must not be built from null.
std::vector<std::string> gFvfLog;
void FvfLogHook(const char* text) { gFvfLog.emplace_back(text ? text : ""); }

// Collects the log output for the time of a test.
struct FvfLogCapture {
    // Setting a hook returns the one it replaces, which the destructor puts back, also when an
    // ASSERT leaves the test early. Clearing drops the messages of earlier tests.
    FvfLogCapture() : previous(osSetLogOutputHook(FvfLogHook)) { gFvfLog.clear(); }
    ~FvfLogCapture() { osSetLogOutputHook(previous); }
    osOUTPUT_HOOK previous;
};

// The smallest format: the one-argument form of GetFormat puts its elements together in one shared
// stream. Three floats give 12 bytes, which are the size, the stride and the whole vertex at once.
TEST(FvfLayout, PositionAloneInOneSharedStream)
{
    vidFVF_TABLE table;
    const vidFVF_DESCR* d = table.GetFormat(vidFVF_POSITION);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->elementMask, 1);
    EXPECT_EQ(d->sharedCount, 1);
    EXPECT_EQ(d->ownCount + d->instanceCount, 0);
    EXPECT_EQ(d->elements[0].stream, 0);
    EXPECT_EQ(d->elements[0].offset, 0);
    EXPECT_EQ(d->elements[0].stride, 12);
    EXPECT_EQ(d->elements[0].components, 3);
    EXPECT_EQ(d->vertexSize, 12);
    EXPECT_EQ(d->streamMask, 1);
    const std::vector<D3DVERTEXELEMENT9> list = FvfElementsOf(*d);
    // One element and the end marker.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(SameElement(list[0], {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}));
    EXPECT_TRUE(SameElement(list[1], d3d9DECL_END));
}

// Elements of the own mask get a stream each, starting at 0. The shared ones are packed into the
// next free stream, which is 3 after three own elements.
TEST(FvfLayout, OwnStreamsPutTheSharedElementsInStreamThree)
{
    const uint64_t own = vidFVF_POSITION | vidFVF_WEIGHTS_1 | vidFVF_INDICES;
    const uint64_t shared = vidFVF_NORMAL | vidFvfTexture(0);
    vidFVF_DESCR d;
    d.Build(own | shared, own, shared, 0);
    EXPECT_EQ(d.ownCount, 3);
    EXPECT_EQ(d.sharedCount, 2);
    EXPECT_EQ(d.streamMask, 0xF);
    // Traced for the shared stream: the normal takes 12 bytes at offset 0, texture set 0 (element
    // 11) takes 8 at offset 12, and both carry the stride 20. An own element starts at 0 with a
    // stride equal to its size.
    const struct {
        int element, stream, offset, size, stride;
    } expected[] = {{0, 0, 0, 12, 12}, {1, 1, 0, 4, 4}, {2, 2, 0, 4, 4}, {3, 3, 0, 12, 20}, {11, 3, 12, 8, 20}};
    for (const auto& e : expected) {
        const vidFVF_ELEMENT& got = d.elements[e.element];
        EXPECT_EQ(got.stream, e.stream) << e.element;
        EXPECT_EQ(got.offset, e.offset) << e.element;
        EXPECT_EQ(got.size, e.size) << e.element;
        EXPECT_EQ(got.stride, e.stride) << e.element;
    }
    // Counts all streams together: 12 + 4 + 4 from the own ones and 20 from the shared one.
    EXPECT_EQ(d.vertexSize, 40);

    // The same shared elements without own ones share stream 0.
    vidFVF_DESCR alone;
    // The shared stream has no fixed number. Without own elements it moves from 3 to 0, while the
    // offsets inside it stay the same.
    alone.Build(shared, 0, shared, 0);
    EXPECT_EQ(alone.streamMask, 1);
    EXPECT_EQ(alone.elements[3].stream, 0);
    EXPECT_EQ(alone.elements[11].stream, 0);
    EXPECT_EQ(alone.elements[11].offset, 12);
    EXPECT_EQ(alone.streamStride[0], 20);
}

// Each row builds a format of a single element, so the size of the vertex is the size of that
// element and a wrong modifier shows up directly.
TEST(FvfLayout, SizesAndTypesFollowTheModifierBits)
{
    // clang-format off
    const struct {
        // An element bit with its modifiers. Where modifiers compete one wins: the 2-component bit
        // beats the 4-component bit for positions, and bytes beat 16 bits for textures.
        uint64_t format;
        int element;
        int components, size;
        // The Direct3D side of the row. Some elements borrow a usage: tangent 1 goes out as
        // BINORMAL, tangent 3 as TEXCOORD 6 and colour 2 as TEXCOORD 7, clear of the indices 0 to
        // 4 that the texture rows use.
        uint8_t type, usage, usageIndex;
    } cases[] = {
        {vidFVF_POSITION | vidFVF_POSITION_4, 0, 4, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0},
        {vidFVF_POSITION | vidFVF_POSITION_2 | vidFVF_POSITION_4, 0, 2, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION, 0},
        {vidFVF_POSITION | vidFVF_POSITION_4 | vidFVF_POSITION_16, 0, 4, 8, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION, 0},
        {vidFVF_POSITION | vidFVF_POSITION_2 | vidFVF_POSITION_16, 0, 2, 4, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_POSITION, 0},
        // Weights bits 5-7: the highest, bit 7, gives three floats.
        {vidFVF_WEIGHTS_1 | vidFVF_WEIGHTS_2 | vidFVF_WEIGHTS_3, 1, 3, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {vidFVF_WEIGHTS_2, 1, 2, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {vidFVF_WEIGHTS_4 | vidFVF_WEIGHTS_BYTE, 1, 4, 4, D3DDECLTYPE_UBYTE4N, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {vidFVF_INDICES, 2, 4, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
        {vidFVF_NORMAL | vidFVF_NORMAL_PACKED, 3, 3, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0},
        {vidFvfTangent(0), 4, 4, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TANGENT, 0},
        {vidFvfTangent(1) | vidFvfTangentPacked(1), 5, 4, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0},
        {vidFvfTangent(3), 7, 4, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 6},
        {vidFvfColour(1), 9, 4, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
        {vidFvfColour(2), 10, 4, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TEXCOORD, 7},
        // Texture set 2 with bits 48 and 53: four bytes.
        {vidFvfTexture(2) | vidFvfTexture4(2) | vidFvfTextureByte(2), 13, 4, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TEXCOORD, 2},
        // Bytes take precedence over 16-bit.
        {vidFvfTexture(0) | vidFvfTexture4(0) | vidFvfTextureByte(0) | vidFvfTexture16(0), 11, 4, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TEXCOORD, 0},
        {vidFvfTexture(4) | vidFvfTexture4(4) | vidFvfTexture16(4), 15, 4, 8, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_TEXCOORD, 4},
        {vidFvfTexture(3) | vidFvfTexture16(3), 14, 2, 4, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_TEXCOORD, 3},
        {vidFvfTexture(1), 12, 2, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        vidFVF_DESCR d;
        d.Build(c.format, 0, c.format, 0);
        // Exactly one bit may be set: the modifiers change the element's size but must not count
        // as elements.
        EXPECT_EQ(d.elementMask, 1u << c.element) << c.element;
        EXPECT_EQ(d.elements[c.element].components, c.components) << c.element;
        EXPECT_EQ(d.elements[c.element].size, c.size) << c.element;
        EXPECT_EQ(d.vertexSize, c.size) << c.element;
        const std::vector<D3DVERTEXELEMENT9> list = FvfElementsOf(d);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].Type, c.type) << c.element;
        EXPECT_EQ(list[0].Usage, c.usage) << c.element;
        EXPECT_EQ(list[0].UsageIndex, c.usageIndex) << c.element;
    }
}

TEST(FvfLayout, ModifierBitsOfTheOwnMaskSizeTheElement)
{
    // The format names position alone; the own mask adds 4 components of
    // 16 bits, which stay in the own mask and size the element.
    vidFVF_DESCR d;
    // The arguments are the format word and then the own, shared and instance masks. Here the size
    // comes from the own mask: 4 components of 2 bytes make 8, where position alone would take 12.
    d.Build(vidFVF_POSITION, vidFVF_POSITION | vidFVF_POSITION_4 | vidFVF_POSITION_16, 0, 0);
    EXPECT_EQ(d.ownMask, vidFVF_POSITION | vidFVF_POSITION_4 | vidFVF_POSITION_16);
    EXPECT_EQ(d.elements[0].size, 8);
    EXPECT_EQ(FvfElementsOf(d)[0].Type, D3DDECLTYPE_SHORT4);
    // Masks of sets without an element of the format are cleared.
    d.Build(vidFVF_POSITION, vidFVF_POSITION, vidFVF_NORMAL, vidFvfTexture(0));
    // The format has position alone, so neither the normal nor the texture finds an element and
    // both masks become 0. The same object is built a second time, so Build must also replace what
    // the first one left.
    EXPECT_EQ(d.sharedMask, 0u);
    EXPECT_EQ(d.instanceMask, 0u);
    EXPECT_FALSE(d.IsInstanced());
}

TEST(FvfLayout, SetStreamStrideChangesOnlyThatStream)
{
    const uint64_t instance = vidFvfTexture(1) | vidFvfTexture4(1) | vidFvfTexture(2) | vidFvfTexture4(2);
    vidFVF_DESCR d;
    // Two sets of four floats are read per copy and the rest per vertex. The instance part gets
    // stream 15, far from stream 0, which gives the mask 0x8001.
    d.Build(vidFVF_POSITION | vidFVF_NORMAL | instance, 0, vidFVF_POSITION | vidFVF_NORMAL, instance);
    ASSERT_TRUE(d.IsInstanced());
    EXPECT_EQ(d.streamMask, 0x8001);
    // Twice 16 bytes; the second set therefore starts at offset 16.
    EXPECT_EQ(d.streamStride[15], 32);
    EXPECT_EQ(d.elements[13].offset, 16);
    // A stride wider than the 32 bytes in use, as for records that carry more than the format
    // reads. The offsets do not depend on it.
    d.SetStreamStride(15, 64);
    EXPECT_EQ(d.streamStride[15], 64);
    // The stride is stored with the stream and again with its elements, so both places have to
    // change together.
    EXPECT_EQ(d.elements[12].stride, 64);
    EXPECT_EQ(d.elements[13].stride, 64);
    EXPECT_EQ(d.streamStride[0], 24);
    EXPECT_EQ(d.elements[0].stride, 24);
    EXPECT_EQ(d.elements[3].stride, 24);
    // Streams run from 0 to 15, so 16 must be ignored and not written past the end.
    d.SetStreamStride(16, 8);   // no such stream
    EXPECT_EQ(d.streamStride[0], 24);
}

TEST(FvfTable, InternsEachFormatOnceAndFindsItAgain)
{
    vidFVF_TABLE table;
    // Bits outside the layout change nothing in the elements but are part of the key, so callers
    // get a descriptor of their own for such a word.
    const uint64_t a = vidFVF_POSITION | vidFVF_NORMAL | (1ull << 60);   // bit 60 rides along
    vidFVF_DESCR* first = table.GetFormat(a);
    ASSERT_NE(first, nullptr);
    // The index counts up in the order in which formats are first asked for, and Get takes the
    // same number.
    EXPECT_EQ(first->tableIndex, 0);
    EXPECT_EQ(table.GetFormat(a), first);
    EXPECT_EQ(table.UsedCount(), 1);
    // Another word (only a bit outside the layout differs) is another format.
    vidFVF_DESCR* second = table.GetFormat(a & ~(1ull << 60));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->tableIndex, 1);
    EXPECT_EQ(table.Get(1), second);
    EXPECT_EQ(table.Get(2), nullptr);     // free
    EXPECT_EQ(table.Get(256), nullptr);   // out of range

    // The general form matches on the normalised masks: a shared mask
    // naming an element the format lacks is dropped when no element of the
    // format is shared.
    const uint64_t own = vidFVF_POSITION | vidFVF_WEIGHTS_1;
    // The general form splits the format over three masks. They are normalised before the search,
    // so different spellings of one layout find one entry.
    vidFVF_DESCR* general = table.GetFormat(own, own, 0, 0);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(table.GetFormat(own, own, vidFVF_NORMAL, 0), general);
    // The one-argument form of the same word is another layout (one stream).
    EXPECT_NE(table.GetFormat(own), general);
    // The four are the word with bit 60, the same without it, the general form with two own
    // streams, and the one-argument form of that last word in one stream.
    EXPECT_EQ(table.UsedCount(), 4);
}

TEST(FvfTable, TheTwoHundredFiftySeventhFormatIsRefused)
{
    FvfLogCapture log;
    vidFVF_TABLE table;
    // The top byte, bits 56 to 63, lies outside the layout. Counting it from 0 to 255 gives 256
    // different words with the same simple layout, which fills the table exactly.
    for (uint64_t i = 0; i < 256; ++i)
        ASSERT_NE(table.GetFormat(vidFVF_POSITION | (i << 56)), nullptr) << i;
    EXPECT_EQ(table.UsedCount(), 256);
    // A full table answers null and logs a message; nothing is thrown out to make room, as
    // descriptors handed out earlier must stay valid. Callers have to be ready for null.
    EXPECT_EQ(table.GetFormat(vidFVF_POSITION | vidFVF_NORMAL), nullptr);
    ASSERT_FALSE(gFvfLog.empty());
    // Known formats are still found, from the front list and the table.
    EXPECT_EQ(table.GetFormat(vidFVF_POSITION | (255ull << 56))->tableIndex, 255);
    // Asked between two requests for index 255, so the answer for the format found last must not
    // be given for another word.
    EXPECT_EQ(table.GetFormat(vidFVF_POSITION)->tableIndex, 0);
    EXPECT_EQ(table.GetFormat(vidFVF_POSITION | (255ull << 56))->tableIndex, 255);
}

TEST(FvfTable, LayoutsWithoutAFittingDeclarationAreRefused)
{
    FvfLogCapture log;
    vidFVF_TABLE table;
    // Direct3D 9 has no vertex type for these sizes. Three shorts would need 6 bytes and two byte
    // components 2 bytes, while its types start at 4 bytes and go up in steps of 4.
    const uint64_t refused[] = {
        vidFVF_POSITION | vidFVF_POSITION_16,                        // 3 shorts, 6 bytes
        vidFVF_POSITION | vidFvfTexture(3) | vidFvfTextureByte(3),   // 2 bytes
        0,                                                           // nothing to lay out
        1ull << 60,
    };
    for (const uint64_t format : refused) {
        EXPECT_EQ(table.GetFormat(format), nullptr) << std::hex << format;
        // A refusal takes no entry, so repeated bad requests can't fill the table.
        EXPECT_EQ(table.UsedCount(), 0) << std::hex << format;
    }
    // One message for each of the four refusals.
    EXPECT_EQ(gFvfLog.size(), 4u);
    // The general form refuses what its masks size so, too.
    EXPECT_EQ(table.GetFormat(vidFVF_POSITION, vidFVF_POSITION | vidFVF_POSITION_16, 0, 0), nullptr);
    // Their fetchable neighbours are made.
    EXPECT_NE(table.GetFormat(vidFVF_POSITION | vidFVF_POSITION_16 | vidFVF_POSITION_4), nullptr);
    // With four components the byte texture takes 4 bytes and fits a type; the position before it
    // takes 8 as four shorts.
    EXPECT_NE(table.GetFormat(vidFvfTexture(3) | vidFvfTextureByte(3) | vidFvfTexture4(3)), nullptr);
    // The two that were made. The refused general form has left nothing behind either.
    EXPECT_EQ(table.UsedCount(), 2);
}

TEST(FvfTable, ThreadsAskingTogetherShareOneDescriptorPerFormat)
{
    vidFVF_TABLE table;
    constexpr int kThreads = 4;
    constexpr int kDistinct = 60;
    // One list per thread, sized before the threads start. They write to different lists, so no
    // lock is needed here and the one under test is the table's.
    std::vector<std::vector<const vidFVF_DESCR*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&table, &seen, t] {
            for (int round = 0; round < 20; ++round)
                for (int i = 0; i < kDistinct; ++i) {
                    // As 7 and 60 have no common factor, i * 7 passes through all 60 formats once
                    // per round. The part with t starts each thread elsewhere: thread 0 asks for
                    // 0, 7, 14 and thread 1 for 13, 20, 27.
                    const int which = (i * 7 + t * 13) % kDistinct;
                    const vidFVF_DESCR* d = table.GetFormat(vidFVF_POSITION | (uint64_t(which) << 56));
                    // The first round, when formats are being made, records the answers. Later
                    // rounds add an entry only for a wrong or null answer, so a list longer than
                    // 60 reveals one.
                    if (round == 0)
                        seen[size_t(t)].push_back(d);
                    if (!d || d->format >> 56 != uint64_t(which))
                        seen[size_t(t)].push_back(nullptr);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    // 4 * 20 * 60 = 4800 requests must end in 60 entries. Two threads making the same format at
    // once would show as more.
    EXPECT_EQ(table.UsedCount(), kDistinct);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[size_t(t)].size(), size_t(kDistinct)) << t;   // no wrong or missing answer
        for (int i = 0; i < kDistinct; ++i) {
            const int which = (i * 7 + t * 13) % kDistinct;
            // Works out the same order again and compares with the table's present answer, so all
            // threads must have received the same pointer for a format.
            EXPECT_EQ(seen[size_t(t)][size_t(i)], table.GetFormat(vidFVF_POSITION | (uint64_t(which) << 56)));
        }
    }
}

// The format found last is answered without the table's lock while other
// threads intern and reorder: every answer is the one descriptor of its
// format.
TEST(FvfTable, TheFormatFoundLastStaysRightWhileOthersAreInterned)
{
    vidFVF_TABLE table;
    const vidFVF_DESCR* hot = table.GetFormat(vidFVF_POSITION);
    ASSERT_NE(hot, nullptr);
    // One counter per thread, so the counting itself needs no lock. They are read after the joins.
    std::vector<int> wrong(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&table, &wrong, hot, t] {
            for (int i = 0; i < 2000; ++i) {
                // Asked in turn with other formats, so what was found last changes all the time
                // under the reading threads.
                if (table.GetFormat(vidFVF_POSITION) != hot)
                    ++wrong[size_t(t)];
                // One thread interns new formats, the others move known ones
                // to the front.
                const uint64_t other = vidFVF_POSITION | (uint64_t(t == 0 ? i % 200 + 1 : i % 20 + 1) << 56);
                const vidFVF_DESCR* d = table.GetFormat(other);
                // Compares the whole word, so a descriptor of another format counts as wrong even
                // though its layout is the same.
                if (!d || d->format != other)
                    ++wrong[size_t(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(3, 0));
    // Thread 0 asks for the numbers 1 to 200, the others for 1 to 20 among them, and the hot
    // format has number 0: 201 in all.
    EXPECT_EQ(table.UsedCount(), 201);
}

// A driver of the default null adapter, started (opened in the tests).
struct FvfDevice : ::testing::Test {
    void SetUp() override
    {
        system = new d3d9NULL_SYSTEM();
        ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(system, driver));
    }
    void TearDown() override
    {
        // The table goes first because its descriptors hold declarations of the device. Deleting
        // null is harmless for a test that makes no table.
        delete table;
        delete driver;
        EXPECT_EQ(system->LiveObjects(), 0u);
        system->Release();
    }
    // Can be called again after a Close, since it searches and sets the mode anew each time. A
    // negative index stops it before SetMode.
    bool Open()
    {
        const int32_t index = driver->FindBestMode(1280, 720);
        return index >= 0 && driver->SetMode(index, nullptr, 0, 0) && driver->Open();
    }

    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    vidFVF_TABLE* table = nullptr;
};

TEST_F(FvfDevice, DeclarationsAreMadeOnceWhileTheDeviceIsOpen)
{
    // The factory makes the table create d3dFVF_DESCR objects. The static_casts in this test rest
    // on that; a table made without the factory gives no such promise.
    table = new vidFVF_TABLE(d3dCreateFvfDescr);
    // Closed: the descriptor is made without its declaration.
    const uint64_t own = vidFVF_POSITION | vidFVF_WEIGHTS_1 | vidFVF_INDICES;
    const uint64_t shared = vidFVF_NORMAL | vidFvfTexture(0);
    auto* format = static_cast<d3dFVF_DESCR*>(table->GetFormat(own | shared, own, shared, 0));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->declaration, nullptr);
    // With the device closed this fails quietly with false, and the descriptor can still be used
    // for its layout.
    EXPECT_FALSE(format->CreateDeclaration());

    ASSERT_TRUE(Open());
    system->ClearLog();
    ASSERT_TRUE(format->CreateDeclaration());
    ASSERT_NE(format->declaration, nullptr);
    // The second call finds the declaration in place and returns true without asking the device,
    // as the count of 1 shows.
    EXPECT_TRUE(format->CreateDeclaration());
    EXPECT_EQ(system->CountCalls(d3d9OP_CreateVertexDeclaration), 1u);
    D3DVERTEXELEMENT9 got[vidFVF_ELEMENT_COUNT + 1];
    uint32_t count = 0;
    ASSERT_EQ(format->declaration->GetDeclaration(got, &count), D3D_OK);
    const D3DVERTEXELEMENT9 want[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {2, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
        {3, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {3, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        d3d9DECL_END,
    };
    // Five elements and the end marker. The own elements sit in streams 0 to 2 and the two shared
    // ones in stream 3, the texture behind the normal's 12 bytes.
    ASSERT_EQ(count, 6u);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_TRUE(SameElement(got[i], want[i])) << i;

    // A new format asked while open comes with its declaration; a refused
    // creation leaves it without one, and a later call retries.
    system->ClearLog();
    auto* made = static_cast<d3dFVF_DESCR*>(table->GetFormat(vidFVF_POSITION));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->declaration, nullptr);
    EXPECT_EQ(table->GetFormat(vidFVF_POSITION), made);
    EXPECT_EQ(system->CountCalls(d3d9OP_CreateVertexDeclaration), 1u);
    // Makes just the next creation fail. GetFormat still returns a descriptor, so a caller can't
    // take a non-null format as proof of a declaration and has to check or create it before
    // drawing.
    system->FailNext(d3d9OP_CreateVertexDeclaration, D3DERR_OUTOFVIDEOMEMORY);
    auto* failed = static_cast<d3dFVF_DESCR*>(table->GetFormat(vidFVF_POSITION | vidFVF_NORMAL));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->declaration, nullptr);
    EXPECT_TRUE(failed->CreateDeclaration());

    // The device's resources go: every declaration is released, and comes
    // back on demand.
    table->ReleaseDeclarations();
    // The descriptors outlive their declarations: the pointers stay valid and only the device
    // object behind them is gone. A pointer to the declaration itself must not be kept across this
    // call.
    EXPECT_EQ(format->declaration, nullptr);
    EXPECT_EQ(made->declaration, nullptr);
    EXPECT_TRUE(made->CreateDeclaration());
    driver->Close();
}

TEST_F(FvfDevice, TheBufferManagerOwnsTheTableAndReleasesItsDeclarations)
{
    // Built from the driver while it is still closed, so the manager has to follow the device as
    // it opens and closes.
    auto* buffers = new d3dVBUF_MNG(driver);
    vidSetVbufManager(buffers);
    EXPECT_EQ(vidGetFormatTable(), &buffers->GetFormatTable());
    ASSERT_TRUE(Open());
    auto* format = static_cast<d3dFVF_DESCR*>(buffers->GetFormat(vidFVF_POSITION));
    ASSERT_NE(format, nullptr);
    EXPECT_NE(format->declaration, nullptr);
    // The table index leads back to the same descriptor through the global access function, so an
    // index can stand for the format.
    EXPECT_EQ(vidGetFormatTable()->Get(format->tableIndex), format);

    // Closing the device releases the buffers and the declarations; the
    // format stays interned and its declaration comes back on demand.
    driver->Close();
    // Nobody calls the manager here: closing the driver alone must reach it and clear the
    // declaration.
    EXPECT_EQ(format->declaration, nullptr);
    EXPECT_EQ(buffers->GetFormat(vidFVF_POSITION), format);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(format->CreateDeclaration());
    driver->Close();

    // The running manager's table goes with it.
    delete buffers;
    // Deleting the running manager also clears the global pointer, without a call to
    // vidSetVbufManager. The format pointer from above is dead from here on, as the table belonged
    // to the manager.
    EXPECT_EQ(vidGetVbufManager(), nullptr);
    EXPECT_EQ(vidGetFormatTable(), nullptr);
}

}   // namespace
