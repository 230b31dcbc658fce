/*
 * Tests statistics files end to end: how their names are made, the binary writer and reader, the
 * text writer, and the export of values collected by the packers. The fixture gives the process
 * one temporary tree and resets the shared registry, configuration and loader around each test. A
 * typical test fills a statistics object, writes it, empties the registry and reads the file back,
 * so that the values found can only come from the file. Writer names are kept for the whole
 * process, so tests that write binary files share one path.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/ds_statistics_text.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_packer.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace fs = std::filesystem;

namespace {

// The disk path of a statistics file name: the file layer reads a backslash
// as a folder separator.
fs::path DiskPath(const dsSTRING& name)
{
    // Works on a copy of the characters, so the name itself keeps its backslashes.
    std::string text = name.CStr();
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// The part after the last separator.
std::string BaseName(const dsSTRING& name) { return DiskPath(name).filename().string(); }

// "S_" and 32 hex digits, the 13th to 16th in lower case, all other letters
// upper case, then `extension`.
void ExpectNameShape(const std::string& base, const std::string& extension)
{
    // For ".dat" this is 2 + 32 + 4 = 38 characters. The assertion comes first because the substr
    // and index accesses below rely on the length; when it fails it leaves this helper, not the
    // calling test.
    ASSERT_EQ(base.size(), 2 + 32 + extension.size()) << base;
    EXPECT_EQ(base.substr(0, 2), "S_");
    EXPECT_EQ(base.substr(34), extension);
    for (int i = 0; i < 32; ++i) {
        const char c = base[2 + i];
        // The cast matters because the character functions are undefined for negative values,
        // which a plain char can hold.
        ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << base;
        if (std::isalpha(static_cast<unsigned char>(c))) {
            // Counting from zero, the 13th to 16th digits are 12 to 15. Decimal digits have no
            // case and are skipped.
            const bool lower = i >= 12 && i < 16;
            EXPECT_EQ(std::islower(static_cast<unsigned char>(c)) != 0, lower) << base << " at " << i;
        }
    }
}

// One temporary tree per process: the documents folder (the save folder is
// cached once per process), the configuration folder, a working directory
// and the statistics export folder. The export path is set before any
// writer makes its name, which is then kept for the process.
struct TREE {
    fs::path root;
    TREE()
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/tvx_stat_XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "/tmp/tvx_stat_fallback";
        for (const char* dir : {"docs", "config", "work", "export"})
            fs::create_directories(root / dir);
        // The last argument overwrites values inherited from the user's environment, which keeps
        // the tests out of the real documents and configuration folders.
        setenv("XDG_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    ~TREE()
    {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        fs::remove_all(root, ignored);
    }
};

// Built on the first call and destroyed at process exit, so the folders outlive every single test,
// as the cached folder and file names require.
const TREE& Tree()
{
    static TREE tree;
    return tree;
}

class StatisticsFilesTest : public testing::Test {
protected:
    // The order matters: the tree sets the environment variables before the runtime and the
    // configuration start, and the working directory changes before the relative name game.cfg is
    // used. The registry is emptied because it is shared by the whole process and may hold objects
    // of an earlier test. The export path is set again each time, since a test may have changed it
    // or destroyed the configuration.
    void SetUp() override
    {
        Tree();
        dsDataRuntimeInit();
        registry.DestroyAll();
        registry.RegisterAll();
        ASSERT_TRUE(getcwd(previousDirectory, sizeof previousDirectory));
        ASSERT_EQ(chdir((Tree().root / "work").c_str()), 0);
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apConfigSetString("Multiplayer", "StatExportPath", (Tree().root / "export").c_str());
    }
    // Goes back in the reverse order of SetUp, the configuration before the loader, and leaves the
    // temporary tree as working directory before that tree is removed at exit.
    void TearDown() override
    {
        registry.DestroyAll();
        apConfigDestroyGlobal();
        psLoaderDestroy();
        EXPECT_EQ(chdir(previousDirectory), 0);
    }

    // An int statistics object with entries (7, 3) and (-1, 1).
    dsSTATISTICS<int>* MakeSample(const char* id)
    {
        // The object belongs to the registry; the pointer is not valid after registry.DestroyAll.
        dsSTATISTICS<int>* s = registry.GetOrCreateTyped<int>(dsSTRID(id));
        s->Add(7, 3);
        s->Add(-1, 1);
        return s;
    }

    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
    char previousDirectory[4096] = {};
};

TEST_F(StatisticsFilesTest, WriterNameIsKeptForTheProcessAndShaped)
{
    // The first call fixes the name. Writers made later, and the static function called through
    // them, must all return that same name.
    const dsSTRING name = mp::STATISTICS_WRITER::MakeFileName();
    mp::STATISTICS_WRITER first;
    mp::STATISTICS_WRITER second;
    EXPECT_EQ(std::string(first.MakeFileName().CStr()), name.CStr());
    EXPECT_EQ(std::string(second.MakeFileName().CStr()), name.CStr());
    EXPECT_EQ(DiskPath(name).parent_path(), Tree().root / "export");
    ExpectNameShape(BaseName(name), ".dat");

    // The text writer's name carries a GUID of its own.
    const dsSTRING text = mp::STATISTICS_TEXT_WRITER::MakeFileName();
    EXPECT_EQ(std::string(text.CStr()), mp::STATISTICS_TEXT_WRITER::MakeFileName().CStr());
    ExpectNameShape(BaseName(text), ".ps");
    // The first 34 characters are "S_" and the 32 digits. Without the extension in the comparison,
    // a difference can only come from the GUIDs.
    EXPECT_NE(BaseName(text).substr(0, 34), BaseName(name).substr(0, 34));
}

TEST_F(StatisticsFilesTest, ExportNamesWithoutPathOrConfiguration)
{
    // An empty export path leaves the backslash first.
    apConfigSetString("Multiplayer", "StatExportPath", "");
    // Calls the helper itself, because a writer's name may already be cached and would not show
    // the changed path.
    const dsSTRING empty = mp::MakeExportFileName(".dat");
    ASSERT_GT(empty.Length(), 0);
    EXPECT_EQ(empty.CStr()[0], '\\');
    ExpectNameShape(empty.CStr() + 1, ".dat");

    // Two calls of the helper make two GUIDs; only the writers cache.
    EXPECT_NE(std::string(empty.CStr()), mp::MakeExportFileName(".dat").CStr());

    // A long export path is cut to the longest name kept.
    apConfigSetString("Multiplayer", "StatExportPath", std::string(300, 'p').c_str());
    // Uncut, the name would have 300 + 1 + 38 = 339 characters: the path, the backslash and the
    // shaped name.
    EXPECT_EQ(mp::MakeExportFileName(".dat").Length(), mpSTATISTICS_NAME_MAX);

    // TearDown destroys the configuration again, so that call has to accept that there is none.
    apConfigDestroyGlobal();
    const dsSTRING none = mp::MakeExportFileName(".ps");
    ASSERT_GT(none.Length(), 0);
    EXPECT_EQ(none.CStr()[0], '\\');
    // Without a configuration the reader has no name, and opening it must report failure.
    EXPECT_EQ(mp::STATISTICS_READER::MakeFileName().Length(), 0);
    mp::STATISTICS_READER reader;
    EXPECT_FALSE(reader.Open());
    EXPECT_FALSE(reader.IsOpened());
}

TEST_F(StatisticsFilesTest, ReaderNameComesFromTheConfiguration)
{
    EXPECT_EQ(mp::STATISTICS_READER::MakeFileName().Length(), 0);
    apConfigSetString("Multiplayer", "StatFileName", "stats.dat");
    mp::STATISTICS_READER reader;
    EXPECT_STREQ(reader.GetName().CStr(), "stats.dat");
    // The same reader now gives another name: unlike the writers, it does not keep its first one,
    // but follows the configuration.
    apConfigSetString("Multiplayer", "StatFileName", std::string(400, 'n').c_str());
    EXPECT_EQ(reader.GetName().Length(), mpSTATISTICS_NAME_MAX);
    // A missing file does not open.
    EXPECT_FALSE(reader.Open());
    EXPECT_FALSE(reader.IsOpened());
}

TEST_F(StatisticsFilesTest, WriterOpenFailsWhenTheFileCannotBeCreatedThenRoundTrips)
{
    // Since the name is kept for the process, the path blocked below is the very one both writers
    // will try to create.
    const dsSTRING name = mp::STATISTICS_WRITER::MakeFileName();
    const fs::path path = DiskPath(name);
    {
        // A folder in the way: the file cannot be created.
        fs::create_directories(path);
        mp::STATISTICS_WRITER writer;
        EXPECT_FALSE(writer.Open());
        EXPECT_FALSE(writer.IsOpened());
        // A writer has a name only while it is open; a failed Open must leave it empty just as
        // Close does.
        EXPECT_EQ(writer.GetName().Length(), 0);
        // The folder has to go, or the second writer would fail as well.
        fs::remove(path);
    }
    {
        mp::STATISTICS_WRITER writer;
        ASSERT_TRUE(writer.Open());
        EXPECT_TRUE(writer.IsOpened());
        EXPECT_EQ(DiskPath(writer.GetName()), path);
        EXPECT_TRUE(writer.WriteRecord(dsSTRID("Files.Sample"), *MakeSample("Files.Sample")));
        writer.Close();
        EXPECT_FALSE(writer.IsOpened());
        EXPECT_EQ(writer.GetName().Length(), 0);
    }
    {
        // Read after Close, so that nothing is still held in the writer's buffers.
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 4u);
        // Version 3 as a little-endian int. The explicit length is needed, because without it the
        // string would end at the first zero and hold one character.
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
    }

    // Drops the sample, so the counts checked below cannot be those that were written from memory.
    registry.DestroyAll();
    registry.RegisterAll();
    apConfigSetString("Multiplayer", "StatFileName", path.c_str());
    mp::STATISTICS_READER reader;
    ASSERT_TRUE(reader.Open());
    EXPECT_TRUE(reader.IsOpened());
    int32_t version = 0;
    // The version comes first in the file and ReadAll expects to start at a record, so it must be
    // read before.
    ASSERT_TRUE(reader.ReadCount(version));
    EXPECT_TRUE(mp::STATISTICS_READER::CheckVersion(version));
    EXPECT_TRUE(reader.ReadAll());
    reader.Close();
    EXPECT_FALSE(reader.IsOpened());

    dsSTATISTICS<int>* back = registry.GetOrCreateTyped<int>(dsSTRID("Files.Sample"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetValueCount(7), 3);
    EXPECT_EQ(back->GetValueCount(-1), 1);
    fs::remove(path);
}

// The record sections of `root` in order.
std::vector<psSECTION> Records(const psSECTION& root)
{
    // Plain values such as StatId or Size share the section with nested sections; FromData gives a
    // null section for them and they are skipped. The same helper therefore finds the records of a
    // root and the entries of a record.
    std::vector<psSECTION> out;
    for (int i = 0; i < root.Count(); ++i) {
        const psSECTION s = psSECTION::FromData(root.GetValueAt(i));
        if (!s.IsNull())
            out.push_back(s);
    }
    return out;
}

// Fits an object made by MakeSample under the id "Files.Text"; any other id fails the first
// comparison.
void ExpectSampleRecord(const psSECTION& record)
{
    dsSTRING text;
    ASSERT_TRUE(record.GetString("StatId", text));
    EXPECT_STREQ(text.CStr(), "Files.Text");
    ASSERT_TRUE(record.GetString("StatFactoryId", text));
    EXPECT_STREQ(text.CStr(), "int");
    int size = 0;
    ASSERT_TRUE(record.GetInt("Size", size));
    EXPECT_EQ(size, 2);
    // Collected into a map so that the order in which the entries were written does not matter.
    std::map<int, int> entries;
    for (const psSECTION& entry : Records(record)) {
        int value = 0;
        int count = 0;
        ASSERT_TRUE(entry.GetInt("Value", value));
        ASSERT_TRUE(entry.GetInt("Count", count));
        entries[value] = count;
    }
    EXPECT_EQ(entries, (std::map<int, int>{{-1, 1}, {7, 3}}));
}

TEST_F(StatisticsFilesTest, TextWriterNestsUnderAParent)
{
    MakeSample("Files.Text");
    psSECTION parent;
    parent.Create();
    mp::STATISTICS_TEXT_WRITER writer(&parent);
    EXPECT_STREQ(writer.GetName(), "PS");
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.WriteRecordById(dsSTRID("Files.Text")));
    // An unknown id is refused and must add nothing: the parent is checked below to hold a single
    // record.
    EXPECT_FALSE(writer.WriteRecordById(dsSTRID("Files.Missing")));
    ASSERT_TRUE(writer.Close());
    // After Close the writer no longer holds its root, so the result is reached through the
    // parent.
    EXPECT_TRUE(writer.GetRoot().IsNull());

    const std::vector<psSECTION> roots = Records(parent);
    ASSERT_EQ(roots.size(), 1u);
    // The version belongs to a standalone file. A section nested under a parent goes without it.
    EXPECT_FALSE(roots[0].HasKey("StatisticsExporterVersion"));
    const std::vector<psSECTION> records = Records(roots[0]);
    ASSERT_EQ(records.size(), 1u);
    ExpectSampleRecord(records[0]);
}

TEST_F(StatisticsFilesTest, TextWriterStandaloneWritesTheFile)
{
    MakeSample("Files.Text");
    mp::STATISTICS_TEXT_WRITER writer;
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.WriteRecordById(dsSTRID("Files.Text")));
    ASSERT_TRUE(writer.Close());

    // The writer is gone by now, but the name kept for the process still leads to the file it
    // wrote.
    const fs::path path = DiskPath(mp::STATISTICS_TEXT_WRITER::MakeFileName());
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parsing the text back checks its syntax as well as its values.
    const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), nullptr, nullptr, path.c_str());
    ASSERT_FALSE(root.IsNull()) << text;
    int version = 0;
    ASSERT_TRUE(root.GetInt("StatisticsExporterVersion", version));
    EXPECT_EQ(version, 3);
    const std::vector<psSECTION> records = Records(root);
    ASSERT_EQ(records.size(), 1u) << text;
    ExpectSampleRecord(records[0]);
    fs::remove(path);
}

TEST_F(StatisticsFilesTest, TextWriterGivesMultiplayerValuesTheirTextForms)
{
    mpPACKED_STRUCTURE_RECORD fields;
    fields.AddField(dsDATA(int(5)));
    // One int field with the value 5, which the text form below must show as length 1 and one
    // field key.
    const mpPACKED_STRUCTURE structure = mpMakePackedStructure(&fields, false);
    registry.GetOrCreateTyped<mpPACKED_STRUCTURE>(dsSTRID("Files.Structures"))->Add(structure, 2);
    registry.GetOrCreateTyped<mpDATA_TYPE_ID_EXTERNAL>(dsSTRID("Files.Types"))
        ->Add(mpDATA_TYPE_ID_EXTERNAL(dsTYPE_INDEX_INT), 4);

    psSECTION parent;
    parent.Create();
    mp::STATISTICS_TEXT_WRITER writer(&parent);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.WriteRecordById(dsSTRID("Files.Structures")));
    ASSERT_TRUE(writer.WriteRecordById(dsSTRID("Files.Types")));
    ASSERT_TRUE(writer.Close());
    // The parent holds the writer's root, which holds the two records in the order they were
    // written. The function at() throws when there is no root, so the test fails instead of
    // reading out of range.
    const std::vector<psSECTION> records = Records(Records(parent).at(0));
    ASSERT_EQ(records.size(), 2u);

    const std::vector<psSECTION> structures = Records(records[0]);
    ASSERT_EQ(structures.size(), 1u);
    const psSECTION value = structures[0].GetSectionDef("Value");
    ASSERT_FALSE(value.IsNull());
    int length = 0;
    int field = 0;
    ASSERT_TRUE(value.GetInt("Length", length));
    EXPECT_EQ(length, 1);
    // The key is the field's position and type name, padded with blanks. The trailing blanks are
    // part of the key, and trimming them would make the lookup fail.
    ASSERT_TRUE(value.GetInt("0_int                         ", field));
    EXPECT_EQ(field, 5);

    const std::vector<psSECTION> types = Records(records[1]);
    ASSERT_EQ(types.size(), 1u);
    dsSTRING text;
    ASSERT_TRUE(types[0].GetString("Value", text));
    EXPECT_STREQ(text.CStr(), "340908721 (int)");   // the CRC-32 of "int"
    int count = 0;
    ASSERT_TRUE(types[0].GetInt("Count", count));
    EXPECT_EQ(count, 4);
}

}   // namespace

TEST_F(StatisticsFilesTest, CollectedStatisticsAreExportedAsOneStandaloneFile)
{
    mp::PACKER_REGISTRY& packers = mp::PACKER_REGISTRY::Instance();
    // Collecting is a switch on a process-wide object. It is on only around the packing and is
    // turned off before the export, so it does not carry over into other tests.
    packers.SetCollecting(true);
    const dsSTRID key = mp::PackerKey("FILES_TEST::collected", "ds_statistics_files_test");
    ds::BIT_STREAM stream(256u);
    // Two distinct values: 4 is packed twice and 9 once, hence the counts of 2 and 1 at the end.
    for (int32_t v : {4, 4, 9})
        mp::PACKER_REGISTRY::Pack<int32_t>(key, stream, v);
    packers.SetCollecting(false);
    ASSERT_TRUE(mp::ExportCollectedStatistics());

    registry.DestroyAll();
    registry.RegisterAll();
    fioFILE_DISK file;
    // Opens the exported file directly and lends it to the reader, so no StatFileName has to be
    // configured.
    ASSERT_TRUE(file.Open(DiskPath(mp::STATISTICS_WRITER::MakeFileName()).c_str(), fioFLAG_READ, 0));
    mp::STATISTICS_READER reader(&file);
    int32_t version = 0;
    ASSERT_TRUE(reader.ReadCount(version));
    EXPECT_TRUE(mp::STATISTICS_READER::CheckVersion(version));
    EXPECT_TRUE(reader.ReadAll());
    // The cast gives null both for a missing object and for one of another value type, so the
    // assertion below covers the two cases.
    auto* back = dynamic_cast<dsSTATISTICS<int32_t>*>(registry.Find(dsSTATISTICS_ID(key)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetValueCount(4), 2);
    EXPECT_EQ(back->GetValueCount(9), 1);
}
