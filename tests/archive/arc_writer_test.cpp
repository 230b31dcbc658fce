// The archive writer: what it writes the reader opens, entry by entry;
// names, buckets and duplicates it refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/arc_archive.h"
#include "engine/archive/arc_writer.h"

namespace {

namespace fs = std::filesystem;

// Bytes of the text without a terminating zero, so "" gives an empty vector.
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Full round trip: the writer's bytes go through a file on disk and come back from the reader's
// streams.
TEST(ArcWriter, TheReaderFindsEveryEntryWithItsBytes)
{
    arcWRITER writer;
    std::string error;
    const std::string big(100000, 'x');
    ASSERT_TRUE(writer.Add(0, "demo", Bytes("Scene = [\"demo\"]\n"), error)) << error;
    ASSERT_TRUE(writer.Add(16, "demo", Bytes(big), error)) << error;
    // An entry without data must still be found and opened.
    ASSERT_TRUE(writer.Add(12, "crate", Bytes(""), error)) << error;
    const std::vector<unsigned char> bytes = writer.Bytes();

    // The process id keeps test runs at the same time from sharing a file.
    const fs::path path = fs::temp_directory_path() / ("tvx_arc_writer_" + std::to_string(getpid()) + ".q3darc");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    arcCreateManager();
    arcARCHIVE* archive = arcGetManager()->Open(path.c_str());
    ASSERT_NE(archive, nullptr);
    // "DEMO" was added as "demo": the lookup ignores case. The same name in bucket 16 must give
    // the other data.
    const struct {
        uint32_t bucket;
        const char* name;
        std::string data;
    } cases[] = {{0, "DEMO", "Scene = [\"demo\"]\n"}, {16, "demo", big}, {12, "crate", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t index = archive->FindEntry(c.bucket, c.name);
        ASSERT_GE(index, 0);
        arcENTRY_STREAM* stream = archive->OpenEntry(index);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(stream->Load());
        std::string read(size_t(stream->GetSize()), '\0');
        // For the empty entry the check is that GetSize gives 0; no Read is made.
        if (!read.empty()) {
            EXPECT_EQ(stream->Read(read.data(), int32_t(read.size())), int32_t(read.size()));
        }
        EXPECT_EQ(read, c.data);
        arcCloseStream(stream);
    }
    // "demo" lies in buckets 0 and 16, so asking bucket 12 shows that the bucket is part of the
    // key.
    EXPECT_EQ(archive->FindEntry(12, "demo"), -1);
    arcGetManager()->Release(archive);
    arcDestroyManager();
    fs::remove(path);
}

// The refused cases are a name differing only in case, an empty name, one of 256 characters, and
// bucket 256.
TEST(ArcWriter, RefusesWhatTheReaderCannotTell)
{
    arcWRITER writer;
    std::string error;
    ASSERT_TRUE(writer.Add(6, "stone", Bytes("a"), error));
    const struct {
        uint32_t bucket;
        std::string name;
    } cases[] = {{6, "STONE"}, {6, ""}, {6, std::string(256, 'n')}, {256, "other"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " in " + std::to_string(c.bucket));
        // Cleared so that the message of the case before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(writer.Add(c.bucket, c.name, Bytes("b"), error));
        EXPECT_FALSE(error.empty());
    }
    // A refused Add leaves nothing behind: only the first "stone" counts.
    EXPECT_EQ(writer.GetCount(), 1);
    // Another bucket may hold the same name.
    EXPECT_TRUE(writer.Add(7, "stone", Bytes("b"), error));
}

}   // namespace
