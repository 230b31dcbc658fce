/*
 * Covers shader platform records: reading and writing them as text sections, matching a device
 * against a table of them, and the fallback profiles when nothing matches. Helpers turn text into
 * sections and records into digit strings, so that expectations stay short. Lookups run on parsed
 * tables first, then through the loader's search path with a temporary file, and finally with the
 * demo table and the record a null Direct3D adapter detects. The loader is shared by these tests,
 * so directories added to its search path are removed again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_platform.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"

namespace {

// The static local runs the start-up once per process, however many tests call this. A loader that
// already exists is kept.
void StartPlatformServices()
{
    static const bool started = [] {
        dsDataRuntimeInit();
        if (!psLOADER::Get())
            psLoaderCreate();
        return true;
    }();
    ASSERT_TRUE(started);
}

// Starts the services itself, so a test that goes through this helper need not do so first.
psSECTION PlatformText(const char* text)
{
    StartPlatformServices();
    return psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem");
}

// The arguments are in the order in which Bytes prints the fields, so Record(0, 1, 1, 0, 0, 1, 0)
// prints as "0110010".
vidPASS_PLATFORM Record(uint8_t id, uint8_t vendor, uint8_t dxn, uint8_t tess, uint8_t dot, uint8_t zfloat,
                        uint8_t fetch4)
{
    vidPASS_PLATFORM p;
    p.id = id;
    p.vendor = vendor;
    p.dxn = dxn;
    p.tess_support = tess;
    p.z_sample_dot = dot;
    p.z_sample_float = zfloat;
    p.fetch4 = fetch4;
    return p;
}

// One character per field, readable only for values 0 to 9; the tests use 9 to mark a field that
// was not written.
std::string Bytes(const vidPASS_PLATFORM& p)
{
    std::string text;
    for (uint8_t b : {p.id, p.vendor, p.dxn, p.tess_support, p.z_sample_dot, p.z_sample_float, p.fetch4})
        text += char('0' + b);
    return text;
}

struct PLATFORM_LOOKUP {
    bool found = false;
    std::string name;
    std::string vs;
    std::string ps;
};

PLATFORM_LOOKUP LookUp(const psSECTION& table, const vidPASS_PLATFORM& device)
{
    // Stale texts in the outs show whether every string is written.
    dsSTRING name("stale");
    dsSTRING vs("stale");
    dsSTRING ps("stale");
    PLATFORM_LOOKUP out;
    out.found = vidFindShaderPlatform(table, device, name, vs, ps);
    out.name = name.CStr();
    out.vs = vs.CStr();
    out.ps = ps.CStr();
    return out;
}

// A failed lookup still writes all three strings, so callers get usable shader model 3.0 profiles
// along with the false result.
void ExpectFallback(const PLATFORM_LOOKUP& got)
{
    EXPECT_FALSE(got.found);
    EXPECT_EQ(got.name, "unknown_3_0");
    EXPECT_EQ(got.vs, "vs_3_0");
    EXPECT_EQ(got.ps, "ps_3_0");
}

}   // namespace

TEST(VidPlatformDesc, SectionsReadAsRecordsOrFail)
{
    // Keys go one a line; "|" stands for a line break.
    const struct {
        const char* text;
        bool ok;
        const char* bytes;   // id, vendor, dxn, tess, dot, float, fetch4
    } cases[] = {
        {"id = \"xbox360\"|vendor = \"NV\"", true, "1100000"},
        {"id = \"PS3\"|vendor = \"ati\"|dxn = true|fetch4 = true", true, "2010001"},
        {"id = \"Pc\"|vendor = \"nV\"|dxn = true|tess_support = true|z_sample_dot = true|z_sample_float = true|"
         "fetch4 = true",
         true, "0111111"},
        // Unknown texts read as 0, PC and the ATI class.
        {"id = \"WII\"|vendor = \"NV\"", true, "0100000"},
        {"id = \"PS3\"|vendor = \"other\"|dxn = false", true, "2000000"},
        {"id = \"xbox\"|vendor = \"NV\"", true, "0100000"},
        // Without "vendor" the read fails, the family already stored.
        {"id = \"PS3\"|dxn = true", false, "2999999"},
        // Without "id" nothing is stored.
        {"vendor = \"NV\"|dxn = true", false, "9999999"},
    };
    // Each case is wrapped into a section s { ... } before its bars become line breaks.
    for (const auto& c : cases) {
        std::string text = std::string("s {|") + c.text + "|}|";
        for (char& ch : text)
            if (ch == '|')
                ch = '\n';
        const psSECTION section = PlatformText(text.c_str()).GetSectionDef("s");
        ASSERT_FALSE(section.IsNull()) << c.text;
        // A 9 that remains shows a field the read never touched: "2999999" means that the family
        // was stored and the read then stopped at the missing vendor.
        vidPASS_PLATFORM record = Record(9, 9, 9, 9, 9, 9, 9);
        EXPECT_EQ(ReadPlatformDesc(section, record), c.ok) << c.text;
        EXPECT_EQ(Bytes(record), c.bytes) << c.text;
    }
}

// The writer's keys read back as the record; a byte past its name list
// writes the first name, as it would read.
TEST(VidPlatformDesc, AWrittenRecordReadsBack)
{
    // The sections here are created directly and not parsed, so the services have to be started
    // explicitly.
    StartPlatformServices();
    // Each of the five flags is 1 in one record and 0 in the other, so a swapped or dropped key
    // shows up.
    for (const vidPASS_PLATFORM& p : {Record(2, 1, 1, 0, 1, 0, 1), Record(1, 0, 0, 1, 0, 1, 0)}) {
        psSECTION section;
        section.Create();
        ASSERT_TRUE(WritePlatformDesc(section, p));
        vidPASS_PLATFORM back = Record(9, 9, 9, 9, 9, 9, 9);
        ASSERT_TRUE(ReadPlatformDesc(section, back));
        EXPECT_EQ(Bytes(back), Bytes(p));
        // Written again over itself, the keys are replaced.
        ASSERT_TRUE(WritePlatformDesc(section, Record(0, 0, 0, 0, 0, 0, 0)));
        ASSERT_TRUE(ReadPlatformDesc(section, back));
        EXPECT_EQ(Bytes(back), Bytes(Record(0, 0, 0, 0, 0, 0, 0)));
    }
    psSECTION section;
    section.Create();
    // 7 and 5 lie beyond the names for family and vendor, so the names of value 0 are written.
    ASSERT_TRUE(WritePlatformDesc(section, Record(7, 5, 0, 0, 0, 0, 0)));
    EXPECT_EQ(section.GetStringDef("id", dsSTRING()), dsSTRING("PC"));
    EXPECT_EQ(section.GetStringDef("vendor", dsSTRING()), dsSTRING("ATI"));
}

TEST(VidPlatformTable, DevicesMatchOnEveryFieldButTessellation)
{
    const vidPASS_PLATFORM entry = Record(0, 1, 1, 0, 0, 1, 0);
    EXPECT_TRUE(vidPlatformMatches(entry, entry));
    // Differs from the entry only in tess_support, the one field that matching ignores.
    EXPECT_TRUE(vidPlatformMatches(entry, Record(0, 1, 1, 1, 0, 1, 0)));
    // Each record changes exactly one field of the entry, in the order id, vendor, dxn,
    // z_sample_dot, z_sample_float, fetch4.
    const vidPASS_PLATFORM others[] = {
        Record(1, 1, 1, 0, 0, 1, 0), Record(0, 0, 1, 0, 0, 1, 0), Record(0, 1, 0, 0, 0, 1, 0),
        Record(0, 1, 1, 0, 1, 1, 0), Record(0, 1, 1, 0, 0, 0, 0), Record(0, 1, 1, 0, 0, 1, 1),
    };
    for (const vidPASS_PLATFORM& device : others)
        EXPECT_FALSE(vidPlatformMatches(entry, device)) << Bytes(device);
}

TEST(VidPlatformTable, FirstMatchingSectionInFileOrderWins)
{
    // Sections that cannot be read and plain keys are passed over; of two
    // sections that differ only in tessellation the first serves both.
    const psSECTION table = PlatformText(R"(version = 2
broken {
    id = "PC"
    compiler_targets {
        vs = "x"
        ps = "y"
    }
}
zz_plain {
    id = "PC"
    vendor = "NV"
    z_sample_float = true
    compiler_targets {
        vs = "vs_3_0"
        ps = "ps_3_0"
    }
}
aa_tess {
    id = "PC"
    vendor = "NV"
    z_sample_float = true
    tess_support = true
    compiler_targets {
        vs = "vs_3_t"
        ps = "ps_3_t"
    }
}
box {
    id = "XBOX360"
    vendor = "ATI"
    dxn = true
    fetch4 = true
    compiler_targets {
        vs = "vs_3_0"
    }
}
)");
    // "broken" has no vendor and cannot be read, so a PC device moves on to the next section.
    // "zz_plain" stands before "aa_tess" in the text but after it by name, so its match proves
    // that file order decides.
    ASSERT_FALSE(table.IsNull());
    for (uint8_t tess : {uint8_t(0), uint8_t(1)}) {
        const PLATFORM_LOOKUP got = LookUp(table, Record(0, 1, 0, tess, 0, 1, 0));
        EXPECT_TRUE(got.found);
        EXPECT_EQ(got.name, "zz_plain");
        EXPECT_EQ(got.vs, "vs_3_0");
        EXPECT_EQ(got.ps, "ps_3_0");
    }
    // A missing profile reads as empty.
    const PLATFORM_LOOKUP box = LookUp(table, Record(1, 0, 1, 0, 0, 0, 1));
    EXPECT_TRUE(box.found);
    EXPECT_EQ(box.name, "box");
    EXPECT_EQ(box.vs, "vs_3_0");
    EXPECT_EQ(box.ps, "");
    // The only ATI section is for another family and the PC sections are NV, so no entry fits this
    // device.
    ExpectFallback(LookUp(table, Record(0, 0, 0, 0, 0, 1, 0)));
}

// The unknown family reads as 0, the value for PC, and the flags the section omits read as 0 too.
TEST(VidPlatformTable, UnknownFamilyTextMatchesAPcEntry)
{
    const psSECTION table = PlatformText("odd {\n id = \"SOMETHING\"\n vendor = \"NV\"\n}\n");
    const PLATFORM_LOOKUP got = LookUp(table, Record(0, 1, 0, 0, 0, 0, 0));
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.name, "odd");
}

TEST(VidPlatformTable, MatchWithoutCompilerTargetsGivesEmptyProfiles)
{
    const psSECTION table = PlatformText("bare {\n id = \"PC\"\n vendor = \"ATI\"\n}\n");
    // A default record is a PC of the ATI class with all flags off, which is what "bare"
    // describes.
    const PLATFORM_LOOKUP got = LookUp(table, vidPASS_PLATFORM());
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.name, "bare");
    EXPECT_EQ(got.vs, "");
    EXPECT_EQ(got.ps, "");
}

// Two kinds of table without entries are passed directly: a null section and a created one with
// nothing in it.
TEST(VidPlatformTable, MissingEmptyOrBrokenTableGivesTheFallback)
{
    StartPlatformServices();
    ExpectFallback(LookUp(psSECTION(), vidPASS_PLATFORM()));
    psSECTION empty;
    empty.Create();
    ExpectFallback(LookUp(empty, vidPASS_PLATFORM()));

    // Through the loader: no file, a file that does not parse, an empty file,
    // then a file with the entry.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("vid_platform_table_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    psLOADER::Get()->AddSearchDirectory(dir.c_str(), false);
    // Unlike LookUp, this passes no table: GetShaderPlatform finds _platforms.sd through the
    // search path. The file is read again on each call, so a failed lookup does not stick once the
    // file is good.
    const auto lookUpFile = [] {
        dsSTRING name("stale");
        dsSTRING vs("stale");
        dsSTRING ps("stale");
        PLATFORM_LOOKUP out;
        out.found = GetShaderPlatform(name, vs, ps, vidPASS_PLATFORM());
        out.name = name.CStr();
        out.vs = vs.CStr();
        out.ps = ps.CStr();
        return out;
    };
    ExpectFallback(lookUpFile());
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the next lookup opens it.
    const auto write = [&](const char* text) { std::ofstream(dir / "_platforms.sd") << text; };
    // Both closing braces are missing, so the file does not parse and its vs_3_0 entry must not be
    // used.
    write("pc {\n id = \"PC\"\n vendor = \"ATI\"\n compiler_targets {\n vs = \"vs_3_0\"\n");
    ExpectFallback(lookUpFile());
    write("");
    ExpectFallback(lookUpFile());
    // These profiles differ from the fallback's, so the result can only come from the file.
    write("pc {\n id = \"PC\"\n vendor = \"ATI\"\n compiler_targets {\n vs = \"vs_2_a\"\n ps = \"ps_2_b\"\n }\n}\n");
    const PLATFORM_LOOKUP got = lookUpFile();
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.name, "pc");
    EXPECT_EQ(got.vs, "vs_2_a");
    EXPECT_EQ(got.ps, "ps_2_b");
    // Taken off the search path before it is deleted, so later lookups through the shared loader
    // do not go there.
    psLOADER::Get()->RemoveSearchDirectory(dir.c_str());
    std::filesystem::remove_all(dir);
}

TEST(VidPlatformTable, DemoTableKnowsTheLinuxAdapter)
{
    StartPlatformServices();
    const std::string path = tvxtest::SourcePath("data/demo/_platforms.sd").string();
    const psSECTION table = psLOADER::Get()->LoadFile(path.c_str(), nullptr, nullptr);
    ASSERT_FALSE(table.IsNull()) << psLOADER::Get()->GetError().CStr();

    // The record the first null adapter's driver gets from its detection
    // (found through the loader's search path, as the check looks it up),
    // the NV-class shader model 3.0 record, and the ATI-class record
    // without the one-channel blocks.
    const std::string demo = tvxtest::SourcePath("data/demo").string();
    psLOADER::Get()->AddSearchDirectory(demo.c_str(), false);
    // Created with new but given up through Release, as it is reference counted.
    d3d9NULL_SYSTEM* system = new d3d9NULL_SYSTEM();
    d3dDRIVER* driver = d3dCreateAdapterDriver(system, 0, D3DDEVTYPE_HAL);
    ASSERT_NE(driver, nullptr);
    dsSTRING reason;
    // The check looks the platform up through the search path, so the demo directory has to be on
    // it for this call.
    EXPECT_TRUE(d3dCheckAdapterCaps(*driver, reason));
    psLOADER::Get()->RemoveSearchDirectory(demo.c_str());
    // The array holds copies of the records, so they stay valid after the driver is deleted below.
    const vidPASS_PLATFORM devices[] = {driver->GetPlatformCaps(), Record(0, 1, 1, 0, 0, 1, 0),
                                        Record(0, 0, 0, 0, 0, 1, 0)};
    // Detection on the null adapter must give "0110010": PC, NV class, with dxn and z_sample_float
    // set.
    EXPECT_EQ(Bytes(devices[0]), Bytes(devices[1]));
    // The driver was created on the system, so it goes before the system is released.
    delete driver;
    system->Release();
    for (const vidPASS_PLATFORM& device : devices) {
        const PLATFORM_LOOKUP got = LookUp(table, device);
        // The fallback has the same two profile names, so only this check proves that the table
        // has a matching entry.
        EXPECT_TRUE(got.found) << Bytes(device);
        EXPECT_EQ(got.vs, "vs_3_0") << Bytes(device);
        EXPECT_EQ(got.ps, "ps_3_0") << Bytes(device);
    }
}
