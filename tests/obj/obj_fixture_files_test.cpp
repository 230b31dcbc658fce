// The objtool fixtures in tests/data/obj are the files that
// tests/obj/obj_load_files.h writes, and prefixes of them. With
// TVX_WRITE_FIXTURES=1 in the environment the test writes them afresh
// instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/obj/obj_load_files.h"
#include "tests/support/source_path.h"

namespace {

void CheckFixture(const char* name, const objtest::BYTES& bytes)
{
    const auto path = tvxtest::SourcePath("tests/data/obj") / name;
    const char* write = std::getenv("TVX_WRITE_FIXTURES");
    if (write && write[0] == '1') {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const objtest::BYTES stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name << " differs from what its writer makes";
}

objtest::BYTES Cut(objtest::BYTES bytes, size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

TEST(ObjFixtureFiles, MatchTheirWriters)
{
    CheckFixture("crate.tpl", objtest::CrateFile());
    CheckFixture("small.scn", objtest::SmallSceneFile());
}

// The files cut short that objtool refuses: the scene header alone, a
// scene cut inside its text (1060 at 781..796), a template cut inside its
// chunk 740, the picture without its end chunk.
TEST(ObjFixtureFiles, CutFilesArePrefixesOfTheWholeOnes)
{
    CheckFixture("small_header_only.scn", Cut(objtest::SmallSceneFile(), 22));
    CheckFixture("small_cut.scn", Cut(objtest::SmallSceneFile(), 790));
    CheckFixture("crate_cut.tpl", Cut(objtest::CrateFile(), 400));
    std::ifstream in(tvxtest::SourcePath("tests/data/obj") / "stone.pct", std::ios::binary);
    ASSERT_TRUE(in.good());
    const objtest::BYTES stone((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(stone.size(), 192u);
    CheckFixture("stone_no_end.pct", Cut(stone, 186));
}

}   // namespace
