// The audio kit refuses bad wave banks and event projects whole, with one
// line naming the file and the problem.
#include "platform/audio/plt_audio.h"
#include "tests/platform_audio/plt_audio_test_files.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Writes the lowest byte first whatever the host's byte order: 9 becomes 09 00 00 00. It
// overwrites in place and never grows the vector, so at + 3 must lie inside it.
void PutU32(std::vector<uint8_t>* b, size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The inverse of PutU32. Each byte is widened before its shift, so a top byte of 0x80 or more does
// not shift into a sign bit.
unsigned GetU32(const std::vector<uint8_t>& b, size_t at)
{
    return unsigned(b[at]) | unsigned(b[at + 1]) << 8 | unsigned(b[at + 2]) << 16 | unsigned(b[at + 3]) << 24;
}

// Entry i's field at byte k of its 64-byte table entry.
size_t Field(unsigned entry, unsigned k) { return 16 + size_t(entry) * 64 + k; }

// The table of three entries ends at byte 16 + 3 * 64 = 208. "hit" is the last entry and its data
// closes the file, which the cases that add one byte to its size or cut 100 bytes off the end
// depend on.
std::vector<uint8_t> GoodBank()
{
    return Bank({{"a", Sine(440, 480)}, {"b", Sine(440, 480)}, {"hit", Sine(440, 960)}});
}

// Makes the given bytes the only file there is and loads them as demo.sbnk. The bank is dropped on
// return; callers see only the code and the error line.
pltAUDIO_RESULT LoadBank(const std::vector<uint8_t>& bytes, std::string* error, bool streamed = false)
{
    {
        std::lock_guard<std::mutex> lock(gFilesLock);
        gFiles.clear();
        gFiles["demo.sbnk"] = bytes;
    }
    pltAUDIO_BANK bank;
    return pltAudioLoadBank(MemoryFiles(), "demo.sbnk", streamed, &bank, error);
}

TEST(AudioRefusedBank, EachFaultIsRefusedWithOneLine)
{
    struct CASE {
        const char* what;
        // Edits a fresh copy of the good bank in place, so faults never add up from case to case.
        std::function<void(std::vector<uint8_t>*)> spoil;
        // Compared as the whole line, so a change of wording in the kit has to be made here too.
        const char* message;
    };
    // The numbers probe the range checks. 0x10000000 entries of 64 bytes are 2^34 bytes, which is
    // 0 in 32 bits, so a 32-bit product would seem to fit. Offset 20 lies below the table's end at
    // 208. Offset 0xfffffff0 plus the size of "b" wraps to a small number in 32 bits. Codec 7 is
    // unknown, while codec 1 is known but disagrees with the WAV data. In the two mismatch cases
    // the message gives the format found in the data, not the one in the table.
    const CASE cases[] = {
        {"truncated header", [](auto* b) { b->resize(10); }, "bank demo.sbnk: truncated header"},
        {"not a bank", [](auto* b) { (*b)[0] = 'X'; }, "bank demo.sbnk: not a wave bank"},
        {"version", [](auto* b) { PutU32(b, 4, 9); }, "bank demo.sbnk: unsupported version 9"},
        {"table past the end", [](auto* b) { PutU32(b, 8, 0x10000000); },
         "bank demo.sbnk: the sample table of 268435456 entries lies past the end of the file"},
        {"entry past the end", [](auto* b) { PutU32(b, Field(2, 48), GetU32(*b, Field(2, 48)) + 1); },
         "bank demo.sbnk: entry 2 \"hit\" lies past the end of the file"},
        {"truncated file", [](auto* b) { b->resize(b->size() - 100); },
         "bank demo.sbnk: entry 2 \"hit\" lies past the end of the file"},
        {"entry inside the table", [](auto* b) { PutU32(b, Field(0, 44), 20); },
         "bank demo.sbnk: entry 0 \"a\" lies past the end of the file"},
        {"offset wraps", [](auto* b) { PutU32(b, Field(1, 44), 0xfffffff0u); },
         "bank demo.sbnk: entry 1 \"b\" lies past the end of the file"},
        {"no name", [](auto* b) { (*b)[Field(1, 0)] = 0; }, "bank demo.sbnk: entry 1 has no name"},
        {"unterminated name", [](auto* b) { std::memset(b->data() + Field(1, 0), 'x', 40); },
         "bank demo.sbnk: entry 1 has no name"},
        {"unknown codec", [](auto* b) { PutU32(b, Field(0, 40), 7); },
         "bank demo.sbnk: entry 0 \"a\" has the unknown codec 7"},
        {"no channels", [](auto* b) { PutU32(b, Field(0, 56), 0); },
         "bank demo.sbnk: entry 0 \"a\" has a bad format (0 channels, 48000 Hz, 480 frames)"},
        {"frames beyond the file", [](auto* b) { PutU32(b, Field(2, 52), 5000); },
         "bank demo.sbnk: entry 2 \"hit\" holds 960 frames, fewer than the 5000 of its table"},
        {"frames far beyond the file", [](auto* b) { PutU32(b, Field(2, 52), 1u << 26); },
         "bank demo.sbnk: entry 2 \"hit\" holds 960 frames, fewer than the 67108864 of its table"},
        {"format differs", [](auto* b) { PutU32(b, Field(0, 60), 44100); },
         "bank demo.sbnk: entry 0 \"a\" does not match its table (wav, 1 channels, 48000 Hz)"},
        {"codec differs", [](auto* b) { PutU32(b, Field(0, 40), 1); },
         "bank demo.sbnk: entry 0 \"a\" does not match its table (wav, 1 channels, 48000 Hz)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = GoodBank();
        c.spoil(&b);
        std::string error;
        EXPECT_EQ(pltAUDIO_ERR_BAD_DATA, LoadBank(b, &error));
        EXPECT_EQ(c.message, error);
    }
    // The unspoilt bank loads, so each refusal above comes from its own edit and not from the bank
    // it started with.
    std::string error;
    EXPECT_EQ(pltAUDIO_OK, LoadBank(GoodBank(), &error)) << error;
}

TEST(AudioRefusedBank, SampleTheDecoderRefusesIsNamed)
{
    std::vector<uint8_t> b = GoodBank();
    // The data offset is read back from the table, so the test does not depend on how Bank lays
    // out the samples.
    size_t data = GetU32(b, Field(1, 44));
    std::memset(b.data() + data, 0x5a, 64);   // the WAV header of "b" spoilt
    std::string error;
    EXPECT_EQ(pltAUDIO_ERR_BAD_DATA, LoadBank(b, &error));
    // rfind with position 0 matches only at the start of the line. What follows the prefix is the
    // decoder's own text and is left open.
    EXPECT_EQ(0u, error.rfind("bank demo.sbnk: entry 1 \"b\": the decoder refuses it: ", 0)) << error;
}

TEST(AudioRefusedBank, EveryTruncationIsRefusedOrReadWhole)
{
    std::vector<uint8_t> good = GoodBank();
    // Steps of 7 bytes cut the file in the header, in the table and in the sample data. The full
    // size is never tried, so each length here must be refused.
    for (size_t size = 0; size < good.size(); size += 7) {
        std::vector<uint8_t> b(good.begin(), good.begin() + long(size));
        std::string error;
        // Streamed loading must notice the cut at load time as well, not once the sample is being
        // played.
        for (bool streamed : {false, true})
            ASSERT_EQ(pltAUDIO_ERR_BAD_DATA, LoadBank(b, &error, streamed)) << size;
    }
}

TEST(AudioRefusedBank, MissingFileGivesTheCallbacksCode)
{
    {
        std::lock_guard<std::mutex> lock(gFilesLock);
        gFiles.clear();
    }
    pltAUDIO_BANK bank;
    std::string error;
    // The code from the open is passed on as it is, rather than being turned into the bad-data
    // code of a damaged bank.
    EXPECT_EQ(pltAUDIO_ERR_FILE_NOT_FOUND, pltAudioLoadBank(MemoryFiles(), "none.sbnk", false, &bank, &error));
    EXPECT_EQ("bank none.sbnk: file not found", error);
}

TEST(AudioRefusedProject, EachFaultIsRefusedWholeWithOneLine)
{
    const std::string head = "sprj 1\nbank b\ncategory sfx\ngroup g\n";
    struct CASE {
        std::string text;
        const char* message;
    };
    // Faults in how groups nest are reported without a line number; a bad line is reported with
    // its own. The NUL case gives its length of 9 because a string built from the bare literal
    // would stop at the NUL after "group ". The long line is 2 + 5000 bytes, over the limit of
    // 4096, and is refused although it is only a comment.
    const CASE cases[] = {
        {"", "project p.sprj: empty (the first line must be \"sprj 1\")"},
        {"sprj 2\n", "project p.sprj: line 1: not an event project (the first line must be \"sprj 1\")"},
        {head + "event g e bank=c sample=s\n", "project p.sprj: line 5: event g/e names the unknown bank \"c\""},
        {head + "event g e bank=b sample=s category=music\n",
         "project p.sprj: line 5: event g/e names the unknown category \"music\""},
        {head + "event h e bank=b sample=s\n", "project p.sprj: line 5: event h/e lies in the unknown group \"h\""},
        {"sprj 1\ngroup a in b\ngroup b in a\n", "project p.sprj: the group \"a\" lies inside itself"},
        {"sprj 1\ngroup a in a\n", "project p.sprj: the group \"a\" lies inside itself"},
        {"sprj 1\ngroup a in c\n", "project p.sprj: the group \"a\" lies in the unknown group \"c\""},
        {head + "group g\n", "project p.sprj: line 5: the group \"g\" is given twice"},
        {head + "bank b\n", "project p.sprj: line 5: the bank \"b\" is given twice"},
        {head + "event g e bank=b sample=s\nevent g e bank=b sample=t\n",
         "project p.sprj: line 6: the event g/e is given twice"},
        {head + "event g e bank=b sample=s min=-1\n",
         "project p.sprj: line 5: event g/e: bad value \"-1\" for \"min\""},
        {head + "event g e bank=b sample=s min=5 max=2\n",
         "project p.sprj: line 5: event g/e: the maximum distance is below the minimum"},
        {head + "event g e bank=b sample=s maxplay=100000\n",
         "project p.sprj: line 5: event g/e: bad value \"100000\" for \"maxplay\""},
        {head + "event g e bank=b sample=s colour=red\n", "project p.sprj: line 5: event g/e: unknown key \"colour\""},
        {head + "event g e bank=b\n", "project p.sprj: line 5: event g/e names no bank or sample"},
        {head + "event g e bank=b sample=s loop\n", "project p.sprj: line 5: \"loop\" is not KEY=VALUE"},
        {head + "sound x\n", "project p.sprj: line 5: unknown line \"sound\""},
        {head + "category ../x\n", "project p.sprj: line 5: a category line is \"category PATH\""},
        {head + std::string("group \0x\n", 9), "project p.sprj: holds a NUL byte"},
        {head + "# " + std::string(5000, 'x') + "\n", "project p.sprj: line 5: longer than 4096 bytes"},
    };
    for (const CASE& c : cases) {
        // Cut to 200 characters so that the case with the 5000-character line does not flood a
        // failure report.
        SCOPED_TRACE(c.text.substr(0, 200));
        gMainThread = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(gFilesLock);
            gFiles.clear();
            // Copied by range, so the NUL byte of one case reaches the kit instead of ending the
            // text.
            gFiles["p.sprj"].assign(c.text.begin(), c.text.end());
        }
        // A new system for each case, so the project count and the categories cannot come from an
        // earlier one.
        pltAUDIO_EVENT_SYSTEM system;
        ASSERT_EQ(pltAUDIO_OK, system.GetSystemObject()->SetFileSystem(MemoryFiles()));
        ASSERT_EQ(pltAUDIO_OK, system.Init(4, pltAUDIO_OUTPUT_LOOPBACK));
        pltAUDIO_EVENT_PROJECT* project = nullptr;
        EXPECT_EQ(pltAUDIO_ERR_BAD_DATA, system.Load("p", &project));
        EXPECT_EQ(c.message, system.LastError());
        EXPECT_EQ(nullptr, project);
        // Starts at -1, so a call that left it alone would not pass for zero projects.
        int count = -1;
        system.GetNumProjects(&count);
        EXPECT_EQ(0, count);
        pltAUDIO_EVENT_CATEGORY* sfx = nullptr;
        // In the cases built on head, "category sfx" is a good line that comes before the fault.
        // Not finding it shows that the lines already read were dropped too.
        EXPECT_EQ(pltAUDIO_ERR_NOT_FOUND, system.GetCategory("sfx", &sfx));
    }
}

}   // namespace
