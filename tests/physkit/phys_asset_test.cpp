// The physics asset format: an asset written and read back is the same
// asset; the library holds read assets by name and refuses bad bytes with
// one log line; hostile bytes (foreign files, cut files, counts past the
// end, bad trees and indices, numbers that are not finite) are refused
// with their problem and never read past the bytes given.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_destr_library.h"
#include "tests/physkit/phys_asset_fixture.h"
#include "tests/support/source_path.h"

namespace {

std::vector<std::string> gLogLines;
void CaptureLog(const char* text)
{
    if (text)
        gLogLines.emplace_back(text);
}

std::vector<std::string> gDebugLines;
void CaptureDebug(const char* text) { gDebugLines.emplace_back(text ? text : ""); }

// Patches a little-endian 32-bit word at offset.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

TEST(PhysAsset, WrittenAndReadBackIsTheSameAssetAndTheSameBytes)
{
    physASSET asset = phystest::CrateAsset(8);
    // Every shape kind, nested lists and a constraint of each field.
    physASSET_BODY& crate = asset.systems[0].bodies[0];
    physASSET_SHAPE hull;
    hull.kind = physASSET_SHAPE_CONVEX_HULL;
    hull.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    physASSET_SHAPE mesh = hull;
    mesh.kind = physASSET_SHAPE_TRIANGLE_MESH;
    mesh.triangles = {0, 1, 2, 0, 2, 3};
    physASSET_SHAPE inner;
    inner.kind = physASSET_SHAPE_LIST;
    inner.children.push_back({{}, hull});
    inner.children.push_back({{{1, 2, 3}, {0, 0.6f, 0, 0.8f}}, mesh});
    crate.shape.children.push_back({{}, inner});
    physASSET_BODY capsule;
    capsule.name = "rb_handle";
    capsule.motion = 3;
    capsule.filter = 0x12345678;
    capsule.shape.kind = physASSET_SHAPE_CAPSULE;
    capsule.shape.radius = 0.1f;
    capsule.shape.halfHeight = 0.4f;
    asset.systems[0].bodies.push_back(capsule);
    physASSET_CONSTRAINT hinge;
    hinge.kind = physASSET_LIMITED_HINGE;
    hinge.bodyA = 2;
    hinge.bodyB = 0;
    hinge.limits[0] = -1.5f;
    hinge.limits[1] = 1.5f;
    hinge.name = "door";
    hinge.motors[0].kind = physASSET_MOTOR_POSITION;
    hinge.motors[0].maxForce = 20;
    hinge.breakThreshold = 300;
    asset.systems[0].constraints.push_back(hinge);
    asset.systems.emplace_back().name = "empty";
    asset.flags = 5;
    ASSERT_EQ(physCheckAsset(asset), "");

    std::vector<uint8_t> bytes;
    physWriteAsset(asset, bytes);
    physASSET back;
    std::string problem;
    ASSERT_TRUE(physReadAsset(bytes.data(), bytes.size(), back, &problem)) << problem;
    EXPECT_EQ(back, asset);
    EXPECT_EQ(back.FindBreakable(0, 0), &back.breakables[0]);
    EXPECT_EQ(back.FindBreakable(0, 1), nullptr);
    EXPECT_EQ(physPieceChildren(back.breakables[0], 0).size(), 8u);
    std::vector<uint8_t> again;
    physWriteAsset(back, again);
    EXPECT_EQ(again, bytes);
    // The header: magic, version, flags.
    EXPECT_EQ(std::memcmp(bytes.data(), "TVPA", 4), 0);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[8], 5);
}

// One case of bad bytes: how to spoil the crate's bytes (or the asset
// before writing) and the problem the reader names.
struct BAD_CASE {
    const char* what;
    std::function<void(physASSET&)> spoilAsset;
    std::function<void(std::vector<uint8_t>&)> spoilBytes;
    const char* problem;
};

TEST(PhysAsset, HostileBytesAreRefusedWithTheirProblem)
{
    // Offsets in the crate's bytes: the header is 12 bytes, the system
    // chunk's header 6, then its name (2 + 5) and the body count.
    const size_t systemChunk = 12;
    const size_t bodyCount = systemChunk + 6 + 2 + 5;
    const BAD_CASE cases[] = {
        {"a foreign file", nullptr, [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "PK\3\4", 4); },
         "not a physics asset (no TVPA magic)"},
        {"too short for a header", nullptr, [](std::vector<uint8_t>& b) { b.resize(7); },
         "not a physics asset (no TVPA magic)"},
        {"a later version", nullptr, [](std::vector<uint8_t>& b) { b[4] = 3; }, "an asset version other than 1 or 2"},
        {"version 0", nullptr, [](std::vector<uint8_t>& b) { b[4] = 0; }, "an asset version other than 1 or 2"},
        // Version 1 bytes of version 2 constraints: the lamp's pin no longer
        // fills its chunk.
        {"version 1 bytes of a version 2 asset", nullptr, [](std::vector<uint8_t>& b) { b[4] = 1; },
         "bytes left over at the end of a chunk"},
        {"cut inside a chunk header", nullptr, [](std::vector<uint8_t>& b) { b.resize(systemChunk + 3); },
         "the data ends inside a chunk header"},
        {"cut inside a chunk", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); },
         "a chunk that ends past the data"},
        {"a chunk end past the data", nullptr,
         [](std::vector<uint8_t>& b) { PutWord(b, systemChunk + 2, 0xFFFFFFF0u); }, "a chunk that ends past the data"},
        {"a chunk end inside its header", nullptr, [](std::vector<uint8_t>& b) { PutWord(b, systemChunk + 2, 3); },
         "a chunk that ends past the data"},
        {"a huge body count", nullptr, [](std::vector<uint8_t>& b) { PutWord(b, bodyCount, 0x7FFFFFFFu); },
         "a body count past the end of its chunk"},
        {"an unknown chunk", nullptr, [](std::vector<uint8_t>& b) { b[systemChunk] = 9; }, "an unknown chunk id 9"},
        {"a non-finite mass", [](physASSET& a) { a.systems[0].bodies[0].mass = std::nanf(""); }, nullptr,
         "a number that is not finite"},
        {"an infinite position", [](physASSET& a) { a.breakables[0].pieces[1].transform.position[0] = INFINITY; },
         nullptr, "a number that is not finite"},
        {"a negative mass", [](physASSET& a) { a.systems[0].bodies[1].mass = -1; }, nullptr, "a negative mass"},
        {"a constraint body out of range", [](physASSET& a) { a.systems[0].constraints[0].bodyB = 2; }, nullptr,
         "a constraint naming a body out of range"},
        {"a constraint to its own body", [](physASSET& a) { a.systems[0].constraints[0].bodyB = 1; }, nullptr,
         "a constraint naming a body out of range"},
        {"an unknown motor kind", [](physASSET& a) { a.systems[0].constraints[0].motors[2].kind = 4; }, nullptr,
         "an unknown motor kind"},
        {"a non-finite spring", [](physASSET& a) { a.systems[0].constraints[0].motors[1].spring = INFINITY; }, nullptr,
         "a number that is not finite"},
        {"a cycle in a tree",
         [](physASSET& a) {
             a.breakables[0].pieces[1].parent = 2;
             a.breakables[0].pieces[2].parent = 1;
         },
         nullptr, "a cycle of parents in a breakable tree"},
        {"a parent out of range", [](physASSET& a) { a.breakables[0].pieces[1].parent = 40; }, nullptr,
         "a bad parent in a breakable tree"},
        {"two roots", [](physASSET& a) { a.breakables[0].pieces[2].parent = -1; }, nullptr,
         "a breakable tree with two roots"},
        {"a tree of a body out of range", [](physASSET& a) { a.breakables[0].body = 7; }, nullptr,
         "a breakable tree naming a body out of range"},
        {"a leaf without its shape", [](physASSET& a) { a.breakables[0].pieces[3].shape = {}; }, nullptr,
         "a leaf piece without a shape"},
        {"a triangle past its points",
         [](physASSET& a) {
             physASSET_SHAPE& s = a.systems[0].bodies[1].shape;
             s.kind = physASSET_SHAPE_TRIANGLE_MESH;
             s.points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
             s.triangles = {0, 1, 3};
         },
         nullptr, "a triangle naming a point out of range"},
        {"a bone of a body out of range", [](physASSET& a) { a.ragdolls[0].bones[1].body = 9; }, nullptr,
         "a bone naming a body out of range"},
        {"a ragdoll cycle", [](physASSET& a) { a.ragdolls[0].bones[0].parent = 1; }, nullptr,
         "a cycle of parents in a ragdoll"},
    };
    for (const BAD_CASE& c : cases) {
        physASSET asset = phystest::CrateAsset();
        if (c.spoilAsset)
            c.spoilAsset(asset);
        std::vector<uint8_t> bytes;
        physWriteAsset(asset, bytes);
        if (c.spoilBytes)
            c.spoilBytes(bytes);
        // The bytes in a buffer of their own size, so that a read past them
        // is a sanitizer error.
        std::vector<uint8_t> exact(bytes);
        physASSET out;
        std::string problem;
        EXPECT_FALSE(physReadAsset(exact.data(), exact.size(), out, &problem)) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
        EXPECT_EQ(out, physASSET()) << c.what;
    }
}

// A version 1 asset (the crate fixture as it was first written): its
// constraint has no name and its one motor no spring or damping.
TEST(PhysAsset, AVersion1AssetStillReads)
{
    std::ifstream file(tvxtest::SourcePath("tests/data/phys/crate_v1.hkx"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 12u);
    ASSERT_EQ(bytes[4], 1);
    physASSET asset;
    std::string problem;
    ASSERT_TRUE(physReadAsset(bytes.data(), bytes.size(), asset, &problem)) << problem;
    ASSERT_EQ(asset.systems.size(), 1u);
    ASSERT_EQ(asset.systems[0].constraints.size(), 1u);
    const physASSET_CONSTRAINT& pin = asset.systems[0].constraints[0];
    EXPECT_EQ(pin.name, "");
    for (const physASSET_MOTOR& m : pin.motors)
        EXPECT_EQ(m, physASSET_MOTOR());
    EXPECT_EQ(asset.breakables.size(), 1u);
    // Written again it is a version 2 asset that reads back the same.
    std::vector<uint8_t> again;
    physWriteAsset(asset, again);
    EXPECT_EQ(again[4], 2);
    physASSET back;
    ASSERT_TRUE(physReadAsset(again.data(), again.size(), back, &problem)) << problem;
    EXPECT_EQ(back, asset);
}

TEST(PhysAsset, EveryCutOfAWholeAssetIsRefused)
{
    const std::vector<uint8_t> bytes = phystest::CrateBytes();
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        physASSET out;
        std::string problem;
        // Exactly at a chunk boundary the asset lacks its later chunks and
        // is whole as it stands; anywhere else it is refused.
        if (physReadAsset(cut.data(), cut.size(), out, &problem))
            EXPECT_TRUE(size == 12 || out.systems.size() == 1) << size;
        else
            EXPECT_FALSE(problem.empty()) << size;
    }
}

TEST(PhysDestrLibrary, HoldsAssetsByNameCountsLookupsAndRefusesBadBytesWithOneLogLine)
{
    gLogLines.clear();
    osOUTPUT_HOOK previous = osSetLogOutputHook(CaptureLog);
    {
        physDESTR_LIBRARY library;
        EXPECT_EQ(physGetDestrLibrary(), &library);
        const std::vector<uint8_t> bytes = phystest::CrateBytes();
        physDESTR_ASSET* crate = library.LoadFromMemory("crate.hkx", int32_t(bytes.size()), bytes.data());
        ASSERT_NE(crate, nullptr);
        EXPECT_EQ(crate->refCount, 2);   // made, then found
        EXPECT_EQ(crate->state, physDESTR_ASSET::IN_PLACE);
        EXPECT_EQ(crate->data, phystest::CrateAsset());
        EXPECT_EQ(library.LoadFromMemory("crate.hkx", int32_t(bytes.size()), bytes.data()), crate);
        EXPECT_EQ(crate->refCount, 3);
        EXPECT_EQ(library.Find("Crate.hkx"), nullptr);   // names match exactly
        EXPECT_TRUE(gLogLines.empty());

        const char foreign[] = "this is some other file";
        EXPECT_EQ(library.LoadFromMemory("text.hkx", int32_t(sizeof foreign), foreign), nullptr);
        // Looked up again (another instance of the template): no new line.
        EXPECT_EQ(library.LoadFromMemory("text.hkx", int32_t(sizeof foreign), foreign), nullptr);
        EXPECT_EQ(library.LoadFromMemory("none.hkx", 0, bytes.data()), nullptr);
        EXPECT_EQ(library.LoadFromMemory("none.hkx", -4, bytes.data()), nullptr);
        ASSERT_EQ(gLogLines.size(), 1u);
        EXPECT_NE(gLogLines[0].find("text.hkx"), std::string::npos);
        EXPECT_NE(gLogLines[0].find("no TVPA magic"), std::string::npos);
        EXPECT_EQ(library.GetAssetCount(), 1);

        // From a file: read once, then found by name; a missing file gives
        // nothing and one diagnostic line naming the asset and the file,
        // however often it is asked for.
        const std::string path = testing::TempDir() + "phys_asset_test_lamp.hkx";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        physDESTR_ASSET* lamp = library.LoadByName("lamp.hkx", path);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->state, 0);
        EXPECT_EQ(library.LoadByName("lamp.hkx", "/nonexistent/lamp.hkx"), lamp);
        gDebugLines.clear();
        const osDEBUG_OUTPUT_SINK sink = osSetDebugOutputSink(CaptureDebug);
        EXPECT_EQ(library.LoadByName("gone.hkx", path + ".missing"), nullptr);
        EXPECT_EQ(library.LoadByName("gone.hkx", path + ".missing"), nullptr);
        osSetDebugOutputSink(sink);
        ASSERT_EQ(gDebugLines.size(), 1u);
        EXPECT_NE(gDebugLines[0].find("no asset gone.hkx"), std::string::npos) << gDebugLines[0];
        EXPECT_NE(gDebugLines[0].find(path + ".missing"), std::string::npos) << gDebugLines[0];
        EXPECT_EQ(gLogLines.size(), 1u);
        std::remove(path.c_str());
    }
    EXPECT_EQ(physGetDestrLibrary(), nullptr);
    osSetLogOutputHook(previous);
}

}   // namespace
