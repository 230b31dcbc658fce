// The saves manager: its save data, the payload of "saves.dat" byte by
// byte, damaged files, and the checkpoints with the continue record.
#include "engine/user/gs_user_saves_mng.h"

#include <zlib.h>

#include <fstream>

#include "engine/fio/gts_task.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/stat_trophy_sys.h"
#include "engine/user/sys_user_storage.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

namespace fs = std::filesystem;
using BYTES = std::vector<uint8_t>;

// Three levels "1", "2", "3", each with the checkpoints "a" and "b".
constexpr char kMaps[] = "maps {\n"
                         "  sp_maps = [\n"
                         "    { id = \"1\"; checkpoints = [ { id = \"a\" }, { id = \"b\" } ] },\n"
                         "    { id = \"2\"; checkpoints = [ { id = \"a\" }, { id = \"b\" } ] },\n"
                         "    { id = \"3\"; checkpoints = [ { id = \"a\" }, { id = \"b\" } ] }\n"
                         "  ]\n"
                         "}\n";

// Counts the new checkpoint records and stamps each with "made".
constexpr char kScriptPart[] = "ssl = <<<\n"
                               "var created : int\n"
                               "override OnCreateCheckpointRec(*)\n"
                               "  created := created + 1\n"
                               "  rec.Set(\"made\", created)\n"
                               "end\n"
                               ">>>\n";

// Reads four bytes, lowest first: 09 FF FF FF gives 0xFFFFFF09. Each byte is widened to uint32_t
// before the shift, as a top byte of 0x80 or more would otherwise reach the sign bit of an int.
// The caller makes sure that at + 3 is inside the vector.
uint32_t Word(const BYTES& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The inverse of Word, with the same byte order. It overwrites bytes in place and never grows the
// vector.
void PutWord(BYTES& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint32_t Crc(const uint8_t* bytes, size_t size) { return uint32_t(crc32(0L, bytes, uInt(size))); }

// A payload of the given savedata text (its zero not added) with every CRC
// right.
BYTES Payload(const std::string& text)
{
    // A header of six words, the CRC of the block, then the text. The 13 bytes of "Version = 9\n"
    // with its zero make a payload of 41 bytes. The words not set below stay 0, which means no
    // further blocks.
    BYTES bytes(24 + 4 + text.size());
    PutWord(bytes, 4, uint32_t(gsSAVES_TAG));
    // The length of a block counts its own CRC: 13 bytes of text are entered as 17.
    PutWord(bytes, 8, uint32_t(4 + text.size()));
    std::copy(text.begin(), text.end(), bytes.begin() + 28);
    PutWord(bytes, 24, Crc(bytes.data() + 28, text.size()));
    // Comes last, since it covers bytes 4 to 23 and so the tag and the lengths written above.
    // Whoever changes one of those words later has to compute this CRC again.
    PutWord(bytes, 0, Crc(bytes.data() + 4, 20));
    return bytes;
}

// Joins one string of each section with spaces, such as "1 2 3", so that one comparison checks
// both content and order. A section without the key adds an empty name.
std::string Names(const psARRAY& array, const char* key)
{
    std::string names;
    for (int i = 0; i < array.Count(); ++i)
        names += std::string(names.empty() ? "" : " ") + array.GetSection(i).GetStringDef(key, dsSTRING()).CStr();
    return names;
}

// Gives each test its own maps and script part and a save folder without old files. SetUp leaves
// the managers uncreated: a test first changes files or configuration if it needs to, then calls
// Start.
class SavesTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        m_data = ProcessTempFolder("tvx_user_saves_data");
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        // Written before any manager exists. A test that needs other maps overwrites the file
        // before it calls Start.
        Write("maps.ps", kMaps);
        Write("user_saves_mng.ssl", kScriptPart);
        psGetIncludePreprocessor().AddSearchDirectory(m_data.string().c_str(), true);
        sslSystem* scripts = sslGetSystem();
        scripts->Init();
        scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType());
        scripts->RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
        ASSERT_TRUE(sslCreatePSLoader());
        m_folder = SaveFolder();
        fs::create_directories(m_folder);
        // The damaged-file test expects its copy under exactly "saves.dat.bad" and no
        // "saves.dat.bad.1", so leftovers of an earlier run would break it.
        for (const char* name : {"saves.dat", "saves.dat.bad", "saves.dat.bad.1"})
            fs::remove(m_folder / name, m_ignored);
        gtsGetTaskList().Clear();
        m_log.Watch({"gsUserSavedataChanged", "uiNotifySaveFailed"});
    }
    void TearDown() override
    {
        // Several tests end with saves still pending. The manager goes first, then the task list
        // is emptied, so no storage task is carried into the next test.
        sslUserSavesMng::Destroy();
        gtsGetTaskList().Clear();
        sslDestroyPSLoader();
        sslUserMng::Destroy();
        sslGetSystem()->Term();
        // These variables belong to the event manager, not to the fixture, and the co-op test
        // leaves them set. Clearing them gives the next test the unset state.
        for (const char* name : {"IsCoop", "IsHost"})
            dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText(name, false));
        USER_FIXTURE::TearDown();
        fs::remove_all(m_data, m_ignored);
    }
    void Write(const char* name, const std::string& text) { std::ofstream(m_data / name) << text; }
    // The user layer, the script user manager and the saves manager.
    sslUserSavesMng& Start()
    {
        // The order matters: the test user is in place before the user layer starts, and the saves
        // manager comes last because it keeps its data with the users.
        pltStoreSetTestUser("Ada", 0x2Aull, pltPERSONA_ONLINE);
        StartUserLayer();
        EXPECT_TRUE(sslUserMng::Create());
        EXPECT_TRUE(sslUserSavesMng::Create());
        EXPECT_TRUE(sslUserSavesMng::Get()->IsInitialized()) << psLOADER::Get()->GetError().CStr();
        // Drops what was logged during the start, so that a later Take returns only what the test
        // itself caused.
        EVENT_LOG::Take();
        return *sslUserSavesMng::Get();
    }
    // Runs the storage tasks and their ready events until none is pending.
    static void Finish()
    {
        // The limit of ten turns makes a request that never completes fail the check below instead
        // of hanging the test. Tasks run before events, so a ready event can be handled in the
        // turn that raised it.
        for (int turn = 0; turn < 10 && sslUserSavesMng::Get()->GetPendingCount() > 0; ++turn) {
            gtsGetTaskList().Update();
            dsEVENT_MGR::ProcessEvents();
        }
        EXPECT_EQ(sslUserSavesMng::Get()->GetPendingCount(), 0);
    }
    // Goes through the script object rather than the C++ class, so it also covers the function's
    // script name and arguments. A failed call is reported by name and returns whatever result
    // holds, which is empty data if nothing was written.
    static dsDATA Call(const char* name, std::initializer_list<dsDATA> values = {})
    {
        // Room for four arguments; the loop below does not check the count.
        dsDATA arguments[4];
        int count = 0;
        for (const dsDATA& value : values)
            arguments[count++] = value;
        dsDATA result;
        const sslOBJ_REF object = sslGetSystem()->FindObject("sslUserSavesMng");
        EXPECT_EQ(object.CallFuncByName(dsSTRID(name), arguments, count, &result).code, 0) << name;
        return result;
    }
    // Reads the counter that the script part raises for each new checkpoint record.
    static int Created()
    {
        dsDATA created;
        sslGetSystem()->FindObject("sslUserSavesMng").GetVarByName(dsSTRID("created"), created);
        return created.AsInt();
    }
    BYTES SavedPayload()
    {
        std::ifstream in(m_folder / "saves.dat", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const BYTES file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fioFILE_MEM payload;
        EXPECT_EQ(sysUnpackUserStorage(file.data(), int32_t(file.size()), payload), sysUSER_STORAGE_OK);
        return BYTES(payload.GetBuffer(), payload.GetBuffer() + payload.GetSize());
    }
    // Packs the payload the regular way, so the storage layer accepts the file and any damage a
    // test put in has to be found by the payload checks.
    void StoreFile(const BYTES& payload)
    {
        dsVECTOR<uint8_t> packed;
        ASSERT_TRUE(sysPackUserStorage(payload.data(), int32_t(payload.size()), packed));
        std::ofstream(m_folder / "saves.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(packed.Data()), packed.Count());
    }
    // Puts the parsed text straight into the data of user 0, without a file or a load. From then
    // on the user has save data of its own, so changes persist and Save has something to write.
    static void StoreSaveData(const char* text)
    {
        psPARSER parser;
        psSECTION section;
        ASSERT_TRUE(parser.Parse(text, text + std::strlen(text), section));
        sslUserMng::Get()->SetData(0, dsSTRID("savedata"), dsDataFromSection(section));
    }
    static dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

    fs::path m_data;
    fs::path m_folder;
    std::error_code m_ignored;
};

TEST_F(SavesTest, GetOfAUserWithoutSaveDataIsInitialAndRaisesTheRecordEventEachTime)
{
    sslUserSavesMng& saves = Start();
    ASSERT_TRUE(saves.IsInitialized());
    // Without stored save data each Get builds the initial section anew. The script stamps the
    // record with its running count, so "made" equals the number of the call; a cached section
    // would keep showing 1.
    for (const int call : {1, 2, 3}) {
        SCOPED_TRACE(call);
        const psSECTION data = psSECTION::FromData(Call("Get", {dsDATA(0)}));
        EXPECT_STREQ(data.GetStringDef("mode", dsSTRING()).CStr(), "initial");
        const psARRAY levels = data.GetArray("OpenCheckpoints");
        EXPECT_EQ(Names(levels, "level_id"), "1");
        const psARRAY records = levels.GetSection(0).GetArray("checkpoints");
        EXPECT_EQ(Names(records, "checkpoint_id"), "a");
        EXPECT_EQ(records.GetSection(0).GetIntDef("made", 0), call);
        EXPECT_EQ(Created(), call);
    }
    // Nothing was stored, and a user outside the list reads the same.
    EXPECT_FALSE(Call("IsLoaded", {dsDATA(0)}).AsBool());
    EXPECT_STREQ(psSECTION::FromData(Call("Get", {dsDATA(5)})).GetStringDef("mode", dsSTRING()).CStr(), "initial");
    // Initial data made for a reader does not count as save data, so there is nothing to save.
    EXPECT_FALSE(Call("Save", {dsDATA(0)}).AsBool());
}

TEST_F(SavesTest, WithoutMapsInitialSaveDataIsEmpty)
{
    Write("maps.ps", "maps { sp_maps = [] }\n");
    sslUserSavesMng& saves = Start();
    ASSERT_TRUE(saves.IsInitialized());
    // Initial data opens the first checkpoint of the first level; with no level there is nothing
    // to build it from.
    EXPECT_TRUE(saves.GetSaveData(0).IsEmpty());
}

TEST_F(SavesTest, ThePayloadByteByByte)
{
    sslUserSavesMng& saves = Start();
    StoreSaveData("mode = \"campaign\"\n");
    const struct {
        int mask;
        // Whether the mask leads to a savedata block in the file. The two other masks have nothing
        // to write here, yet their save still succeeds.
        bool savedataBlock;
    } cases[] = {{gsSAVES_CONTENT_ALL, true},
                 {gsSAVES_CONTENT_SAVEDATA, true},
                 {gsSAVES_CONTENT_TROPHY_SYS, false},
                 {gsSAVES_CONTENT_PRJ_INFO, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ASSERT_TRUE(saves.Save(0, c.mask));
        Finish();
        EXPECT_EQ(saves.GetLastSaveResult(), sysUSER_STORAGE_OK);
        const BYTES payload = SavedPayload();
        ASSERT_GE(payload.size(), 24u);
        EXPECT_EQ(Word(payload, 0), Crc(payload.data() + 4, 20));
        EXPECT_EQ(Word(payload, 4), 0xFFFFFF09u);
        EXPECT_EQ(Word(payload, 12), 0u);
        // No trophy system yet: its length is 0 whatever the mask.
        EXPECT_EQ(Word(payload, 16), 0u);
        EXPECT_EQ(Word(payload, 20), 0u);
        if (!c.savedataBlock) {
            // The header alone, every length 0.
            EXPECT_EQ(payload.size(), 24u);
            EXPECT_EQ(Word(payload, 8), 0u);
            continue;
        }
        const uint32_t length = Word(payload, 8);
        ASSERT_EQ(payload.size(), 24u + length);
        // The length includes the four CRC bytes, so the text with its closing zero takes length -
        // 4 bytes from offset 28.
        EXPECT_EQ(Word(payload, 24), Crc(payload.data() + 28, length - 4));
        EXPECT_EQ(payload.back(), 0);
        // Leaves out the closing zero. The search below then proves that the text holds no other
        // zero that would cut it short for a reader.
        const std::string text(payload.begin() + 28, payload.end() - 1);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_NE(text.find("Version"), std::string::npos);
        EXPECT_NE(text.find("campaign"), std::string::npos);
    }
    // Saving set the version and changed nothing else.
    EXPECT_EQ(saves.GetSaveData(0).GetIntDef("Version", 0), 9);
    // The two keys are "mode" and "Version".
    EXPECT_EQ(saves.GetSaveData(0).Count(), 2);
}

TEST_F(SavesTest, ASavedFileLoadsBackAndAnnouncesTheNewData)
{
    sslUserSavesMng& saves = Start();
    saves.OpenCheckpoint(0, "1", "a", true);   // on the temporary initial data: lost, no save
    EXPECT_EQ(saves.GetPendingCount(), 0);
    saves.Load(0, gsSAVES_CONTENT_ALL);
    // The count of 1 below shows that the second request was dropped, unlike saves, which queue up
    // one by one.
    saves.Load(0, gsSAVES_CONTENT_ALL);   // one load pending at a time
    EXPECT_EQ(saves.GetPendingCount(), 1);
    Finish();
    // No file: the defaults, announced, and no load left to retry.
    EXPECT_EQ(EVENT_LOG::Take(), std::vector<std::string>{"gsUserSavedataChanged userID=0"});
    EXPECT_FALSE(sslUserMng::Get()->HasData(0, dsSTRID("pendingLoad")));
    // The load has stored the defaults as the user's own data, so this change lasts and is saved,
    // unlike the one at the top of the test.
    saves.OpenCheckpoint(0, "2", "b", true);
    Finish();
    // Empties the memory, so what is read after the next load can only have come from the file.
    Call("ClearUserData", {dsDATA(0)});
    EXPECT_FALSE(Call("IsLoaded", {dsDATA(0), Text("savedata")}).AsBool());
    saves.Load(0, gsSAVES_CONTENT_SAVEDATA);
    Finish();
    EXPECT_TRUE(Call("IsLoaded", {dsDATA(0), Text("savedata")}).AsBool());
    // Only the content named in the mask counts as loaded.
    EXPECT_FALSE(Call("IsLoaded", {dsDATA(0), Text("prj_info")}).AsBool());
    const psSECTION rec = saves.GetContinueRec(0);
    EXPECT_STREQ(rec.GetStringDef("level_id", dsSTRING()).CStr(), "2");
    EXPECT_STREQ(rec.GetStringDef("checkpoint_id", dsSTRING()).CStr(), "b");
    // Level "1" comes from the initial data, level "2" from the checkpoint opened before the save.
    EXPECT_EQ(Names(saves.GetSaveData(0).GetArray("OpenCheckpoints"), "level_id"), "1 2");
}

// Damaged or foreign payloads never reach the user's data: the defaults
// replace it, "pendingLoad" keeps the mask, and the file is kept as
// "saves.dat.bad" before the next save overwrites it.
TEST_F(SavesTest, AFlippedPayloadByteFallsBackToTheDefaultsAndKeepsPendingLoad)
{
    sslUserSavesMng& saves = Start();
    StoreSaveData("mode = \"campaign\"\nContinueCheckpoint { level_id = \"3\"; checkpoint_id = \"b\" }\n");
    ASSERT_TRUE(saves.Save(0, gsSAVES_CONTENT_ALL));
    Finish();
    const BYTES good = SavedPayload();
    // One position for each part of the payload: header CRC, tag, savedata length, trophy length,
    // last header word, block CRC, start of the text, its last character and the closing zero.
    for (const size_t at : {size_t(0), size_t(5), size_t(9), size_t(17), size_t(22), size_t(26), size_t(30),
                            good.size() - 2, good.size() - 1}) {
        SCOPED_TRACE(at);
        BYTES bad = good;
        // Flips a single bit, so the byte is sure to differ, and a CRC-32 detects every single-bit
        // change.
        bad[at] ^= 0x10;
        StoreFile(bad);
        saves.Load(0, gsSAVES_CONTENT_SAVEDATA);
        Finish();
        EXPECT_EQ(EVENT_LOG::Take(), std::vector<std::string>{"gsUserSavedataChanged userID=0"});
        EXPECT_STREQ(saves.GetSaveData(0).GetStringDef("mode", dsSTRING()).CStr(), "initial");
        // The value is the mask of the failed load, not that of the earlier save, so a retry knows
        // which content is still owed.
        EXPECT_EQ(sslUserMng::GetUserData(0, dsSTRID("pendingLoad")).AsInt(), gsSAVES_CONTENT_SAVEDATA);
        EXPECT_TRUE(saves.IsSavesFileDamaged());
    }
    // The next save keeps the damaged file first; the one after finds
    // nothing to keep.
    std::ifstream in(m_folder / "saves.dat", std::ios::binary);
    // The last damaged file as it lies on disk, in packed form. The kept copy is compared with
    // these bytes, not with the payload.
    const BYTES damaged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The notice about the kept file goes to stderr and is written during the call to Save, before
    // any task has run.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(saves.Save(0, gsSAVES_CONTENT_ALL));
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("saves.dat was kept as " + (m_folder / "saves.dat.bad").string()),
        std::string::npos);
    Finish();
    std::ifstream kept(m_folder / "saves.dat.bad", std::ios::binary);
    EXPECT_EQ(BYTES((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), damaged);
    EXPECT_FALSE(saves.IsSavesFileDamaged());
    EXPECT_FALSE(sslUserMng::Get()->HasData(0, dsSTRID("pendingLoad")));
    // The file on disk is sound by now, so this save overwrites it without keeping a second copy.
    ASSERT_TRUE(saves.Save(0, gsSAVES_CONTENT_ALL));
    Finish();
    EXPECT_FALSE(fs::exists(m_folder / "saves.dat.bad.1"));
}

// The savedata text is the user's own file: read as data only and never
// past its block.
TEST_F(SavesTest, PayloadsWithSoundCrcsThatAreNotPlainSaveDataAreRefused)
{
    // The zero is appended as a char because a zero inside the literal would end its conversion to
    // std::string. Every payload has correct CRCs, so a refusal comes from the text alone.
    const struct {
        const char* name;
        BYTES payload;
        bool read;
    } cases[] = {
        {"plain data", Payload(std::string("Version = 9\nmode = \"x\"\n") + '\0'), true},
        {"another version", Payload(std::string("Version = 8\n") + '\0'), false},
        {"no version", Payload(std::string("mode = \"x\"\n") + '\0'), false},
        {"a script block", Payload(std::string("Version = 9\n#ssl\nfunc OnInit\nend\n") + '\0'), false},
        {"a parent link", Payload(std::string("Version = 9\na { x = 1 }\nb {\n#parent a\n}\n") + '\0'), false},
        {"a macro", Payload(std::string("Version = 9\nmode = #CONFIG.x\n") + '\0'), false},
        {"a directive", Payload(std::string("Version = 9\n#ifdef PC\nmode = 1\n#endif\n") + '\0'), false},
        {"no terminating zero", Payload("Version = 9\n"), false},
        {"text past the zero", Payload(std::string("Version = 9\n") + '\0' + "mode = 1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gsSAVES_PAYLOAD out;
        dsSTRING error;
        EXPECT_EQ(gsReadSavesPayload(c.payload.data(), int32_t(c.payload.size()), gsSAVES_CONTENT_ALL, out, error),
                  c.read)
            << error.CStr();
        if (c.read) {
            // In "text past the zero" the second "mode" lies inside the block and under its CRC,
            // but reading stops at the zero, so the key must be absent.
            EXPECT_EQ(out.savedata.HasKey("mode"), std::strcmp(c.name, "plain data") == 0);
        }
    }
    // Lengths that run past the bytes, and a header alone.
    BYTES header = Payload(std::string("Version = 9\n") + '\0');
    // The payload has 41 bytes, 17 of them after the header. A length of 41 runs past the end,
    // 0x7FFFFFFF overflows a signed 32-bit sum with the header size, 0x80000000 is negative as an
    // int32_t, and 2 has no room for the block's CRC.
    for (const uint32_t length : {uint32_t(header.size()), 0x7FFFFFFFu, 0x80000000u, 2u}) {
        SCOPED_TRACE(length);
        BYTES bytes = header;
        PutWord(bytes, 8, length);
        // The header CRC is made right again, so the reader gets as far as the length and refuses
        // that.
        PutWord(bytes, 0, Crc(bytes.data() + 4, 20));
        gsSAVES_PAYLOAD out;
        dsSTRING error;
        EXPECT_FALSE(gsReadSavesPayload(bytes.data(), int32_t(bytes.size()), gsSAVES_CONTENT_ALL, out, error));
    }
    // A header whose block is cut off, then one without blocks.
    gsSAVES_PAYLOAD out;
    dsSTRING error;
    // The mask asks only for the trophy block, but the header still promises 17 bytes of savedata
    // that are not there. Lengths are checked for blocks the caller did not ask for too.
    EXPECT_FALSE(gsReadSavesPayload(header.data(), 24, gsSAVES_CONTENT_TROPHY_SYS, out, error));
    BYTES empty(24, 0);
    PutWord(empty, 4, uint32_t(gsSAVES_TAG));
    PutWord(empty, 0, Crc(empty.data() + 4, 20));
    // A header whose lengths are all 0 is a sound payload with no content, the same form a save
    // without any block writes.
    ASSERT_TRUE(gsReadSavesPayload(empty.data(), 24, gsSAVES_CONTENT_ALL, out, error)) << error.CStr();
    EXPECT_TRUE(out.savedata.IsEmpty());
    // One byte short of a header.
    EXPECT_FALSE(gsReadSavesPayload(empty.data(), 23, gsSAVES_CONTENT_ALL, out, error));
}

TEST_F(SavesTest, OpeningLevel3AfterLevel1ThenLevel2OrdersThemInCampaignOrder)
{
    sslUserSavesMng& saves = Start();
    StoreSaveData("mode = \"checkpoints\"\n");
    // The last argument tells whether the continue point moves along; false leaves it alone
    // throughout this test.
    saves.OpenCheckpoint(0, "1", "b", false);
    saves.OpenCheckpoint(0, "3", "b", false);
    EXPECT_EQ(Names(saves.GetSaveData(0).GetArray("OpenCheckpoints"), "level_id"), "1 3");
    // Level "2" is opened last but belongs between the two existing records: the order follows the
    // maps, not the time of opening. The same holds for checkpoint "a" of level "1", which goes in
    // front of "b".
    saves.OpenCheckpoint(0, "2", "a", false);
    saves.OpenCheckpoint(0, "1", "a", false);
    saves.OpenCheckpoint(0, "4", "a", false);   // not in the maps: ignored
    // The level is known, but it has no checkpoint "c", so no record is made.
    saves.OpenCheckpoint(0, "2", "c", false);
    const psARRAY levels = saves.GetSaveData(0).GetArray("OpenCheckpoints");
    EXPECT_EQ(Names(levels, "level_id"), "1 2 3");
    EXPECT_EQ(Names(levels.GetSection(0).GetArray("checkpoints"), "checkpoint_id"), "a b");
    EXPECT_EQ(Names(levels.GetSection(1).GetArray("checkpoints"), "checkpoint_id"), "a");
    EXPECT_TRUE(saves.IsCheckpointOpened(0, "3", "b"));
    EXPECT_FALSE(saves.IsCheckpointOpened(0, "3", "a"));
    // Four new records, each saved; the continue record was not touched.
    EXPECT_EQ(Created(), 4);
    // The four are "1 b", "3 b", "2 a" and "1 a". Each asked for a save of its own, and none has
    // run because the test does not call Finish.
    EXPECT_EQ(saves.GetPendingCount(), 4);
    EXPECT_TRUE(saves.GetContinueRec(0).IsEmpty());
}

TEST_F(SavesTest, ALevelRecordOutsideTheMapsKeepsItsPlace)
{
    sslUserSavesMng& saves = Start();
    StoreSaveData("OpenCheckpoints = [ { level_id = \"x\" }, { level_id = \"3\" } ]\n");
    saves.OpenCheckpoint(0, "2", "a", false);
    // "x" has no position in the campaign. The new record goes in front of it rather than directly
    // before "3", and the two old records keep their order.
    EXPECT_EQ(Names(saves.GetSaveData(0).GetArray("OpenCheckpoints"), "level_id"), "2 x 3");
}

TEST_F(SavesTest, TheContinuePointChangesOnlyWhenItMoves)
{
    sslUserSavesMng& saves = Start();
    StoreSaveData("mode = \"initial\"\n");
    // A new checkpoint record and a new continue point together cost one save.
    saves.OpenCheckpoint(0, "1", "a", true);
    EXPECT_EQ(saves.GetPendingCount(), 1);
    saves.OpenCheckpoint(0, "1", "a", true);   // the continue point already: nothing, no save
    EXPECT_EQ(saves.GetPendingCount(), 1);
    saves.OpenCheckpoint(0, "9", "z", true);   // unknown: the record moves, unsaved
    EXPECT_EQ(saves.GetPendingCount(), 1);
    EXPECT_STREQ(saves.GetContinueRec(0).GetStringDef("level_id", dsSTRING()).CStr(), "9");
    EXPECT_TRUE(saves.RemoveContinueRec(0));
    // The return value tells whether there was a record to remove.
    EXPECT_FALSE(saves.RemoveContinueRec(0));
    saves.SetCampaignMode(0, true);
    EXPECT_TRUE(saves.IsCampaignMode(0));
    saves.SetCampaignMode(0, false);
    // Leaving campaign mode gives "checkpoints", not the "initial" the data started with.
    EXPECT_STREQ(saves.GetSaveData(0).GetStringDef("mode", dsSTRING()).CStr(), "checkpoints");
}

TEST_F(SavesTest, ACoopClientKeepsItsContinueRecordInMemory)
{
    sslUserSavesMng& saves = Start();
    StoreSaveData("mode = \"campaign\"\n");
    const struct {
        const char* coop;
        const char* host;
        bool client;
    } cases[] = {
        {nullptr, nullptr, false}, {"1", nullptr, false}, {"1", "1", false}, {"0", "0", false}, {"1", "0", true}};
    // The order of the cases matters: the last one leaves the variables set to a co-op client, and
    // the rest of the test relies on that.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.coop ? c.coop : "unset") + " " + (c.host ? c.host : "unset"));
        for (const char* name : {"IsCoop", "IsHost"}) {
            // The third letter tells the names apart: 'C' in "IsCoop", 'H' in "IsHost".
            const char* value = name[2] == 'C' ? c.coop : c.host;
            const int32_t var = dsEVENT_MGR::RegisterVarByText(name, false);
            if (value)
                dsEVENT_MGR::SetVar(var, dsDATA::FromBool(value[0] == '1'));
            else
                dsEVENT_MGR::ClearVarSlot(var);
        }
        // Unset is not the same as false: in co-op, a client is recognised only when "IsHost" is
        // set and false, so "1 unset" gives no client but "1 0" does.
        EXPECT_EQ(sslUserSavesMng::IsCoopClient(), c.client);
    }
    saves.OpenCheckpoint(0, "2", "b", true);
    const psSECTION rec = saves.GetContinueRec(0);
    EXPECT_STREQ(rec.GetStringDef("level_id", dsSTRING()).CStr(), "2");
    EXPECT_STREQ(rec.GetStringDef("checkpoint_id", dsSTRING()).CStr(), "b");
    // The checkpoint is the client's own; the continue record is not.
    EXPECT_TRUE(saves.IsCheckpointOpened(0, "2", "b"));
    EXPECT_FALSE(saves.GetSaveData(0).HasKey("ContinueCheckpoint"));
    // There is a record in memory, but a client has none in its save data to remove.
    EXPECT_FALSE(saves.RemoveContinueRec(0));
    dsREF_VECTOR classes;
    classes.Push(Text("pistol"));
    saves.SetWpnInfo(&classes);
    EXPECT_EQ(saves.GetContinueRec(0).GetArray("wpnClassesPreload").Count(), 1);
    // As host the user reads the continue record from the save data again, where none was ever
    // written, so the one kept in memory no longer shows.
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsHost", false), dsDATA::FromBool(true));
    EXPECT_TRUE(saves.GetContinueRec(0).IsEmpty());
}

TEST_F(SavesTest, WithCheckUserSavesOffEveryCheckpointCountsAsOpened)
{
    // Switched off before Start, so the setting already holds when the manager is created.
    apConfigGetGlobal()->SetBool("Debug.CheckUserSaves", false, false);
    sslUserSavesMng& saves = Start();
    StoreSaveData("mode = \"campaign\"\n");
    EXPECT_FALSE(Call("Enabled").AsBool());
    EXPECT_TRUE(Call("IsCheckpointOpened", {dsDATA(0), Text("3"), Text("b")}).AsBool());
    Call("LoadCheckpointRec", {dsDATA(0), Text("3"), Text("b")});
    // Preloading must leave the continue point alone. If it moved the point, the level read below
    // would be "2", and there would be a second save.
    Call("PreloadCheckpointRec", {dsDATA(0), Text("2"), Text("a")});
    EXPECT_FALSE(saves.GetSaveData(0).HasKey("OpenCheckpoints"));
    // The continue point moved to the loaded checkpoint, and was saved.
    EXPECT_STREQ(saves.GetContinueRec(0).GetStringDef("level_id", dsSTRING()).CStr(), "3");
    EXPECT_EQ(saves.GetPendingCount(), 1);
}

TEST_F(SavesTest, ContentMasksComeFromTheNamesOfAVector)
{
    sslUserSavesMng& saves = Start();
    dsREF_VECTOR::REF names = dsREF_VECTOR::REF::Create();
    EXPECT_FALSE(Call("SaveContent", {dsDATA(0), dsMakeRefVectorData(names)}).AsBool());
    names->Push(Text("trophy_sys"));
    // A value that is not a string and an unknown name add no bit to the mask, and neither spoils
    // the valid name beside them.
    names->Push(dsDATA(3));
    names->Push(Text("other"));
    EXPECT_EQ(sslUserSavesMng::MaskFromNames(names.Get()), gsSAVES_CONTENT_TROPHY_SYS);
    // No save data: refused whatever the mask.
    EXPECT_FALSE(Call("SaveContent", {dsDATA(0), dsMakeRefVectorData(names)}).AsBool());
    names->Push(Text("savedata"));
    names->Push(Text("prj_info"));
    EXPECT_EQ(sslUserSavesMng::MaskFromNames(names.Get()), gsSAVES_CONTENT_ALL);
    // "SetPendingContent" marks the primary user whatever index it is given.
    Call("SetPendingContent", {dsDATA(1), dsMakeRefVectorData(names)});
    EXPECT_EQ(sslUserMng::GetUserData(0, dsSTRID("pendingLoad")).AsInt(), gsSAVES_CONTENT_ALL);
    // Disabling also drops the load that was still owed.
    Call("DisableUserSaving", {dsDATA(0)});
    EXPECT_FALSE(sslUserMng::Get()->HasData(0, dsSTRID("pendingLoad")));
    StoreSaveData("mode = \"campaign\"\n");
    // The user has save data now, so the refusal comes from the disabling alone.
    EXPECT_FALSE(saves.Save(0, gsSAVES_CONTENT_ALL));
}

}   // namespace
}   // namespace usertest

namespace usertest {
namespace {

TEST_F(SavesTest, TheTrophyBlockCarriesTheTrophySystemAcrossALoad)
{
    // Has to exist before the managers start. The unlock values are chosen for their size: 2 fits
    // one byte, 300 needs two.
    Write("trophies.ps", "Version = 3\nTrophies = [ { id = done; unlock = 2 }, { id = more; unlock = 300 } ]\n");
    sslUserSavesMng& saves = Start();
    saves.Load(0, gsSAVES_CONTENT_ALL);
    Finish();
    // No file: a fresh trophy system for the user.
    ASSERT_TRUE(saves.IsLoaded(0, dsSTRID("trophy_sys")));
    statTROPHY_SYS::REF trophies = sslUserMng::GetUserDataObject<statTROPHY_SYS>(0, statTrophySysKey());
    ASSERT_TRUE(trophies.Get());
    EXPECT_TRUE(trophies->IsLoaded());
    trophies->DBG_Unlock(dsSTRID("done"));
    // Below the 300 needed to unlock, and 0x0102 in hex, so its two bytes differ and a swapped
    // order would show.
    trophies->DBG_SetValue(dsSTRID("more"), 258);
    ASSERT_TRUE(saves.Save(0, gsSAVES_CONTENT_ALL));
    Finish();
    const BYTES payload = SavedPayload();
    const uint32_t savedata = Word(payload, 8);
    // The block's CRC, 12 bytes ahead of the values, one byte for "done" and two for "more": 19 in
    // all.
    ASSERT_EQ(Word(payload, 16), 4u + 12u + 1u + 2u);
    // The savedata length already counts its CRC, so the trophy block starts right after it.
    const size_t block = 24 + savedata;
    ASSERT_EQ(payload.size(), block + 19);
    EXPECT_EQ(Word(payload, block), Crc(payload.data() + block + 4, 15));
    // The last three bytes are the values: 02 for "done", which unlocking raised to its limit,
    // then 02 01 for 258, low byte first.
    EXPECT_EQ(BYTES(payload.begin() + long(block) + 4, payload.end()),
              (BYTES{0x0E, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0x01}));

    saves.ClearUserData(0);
    // Lets go of the old object as well, so the values checked at the end can only have come
    // through the file.
    trophies = statTROPHY_SYS::REF();
    saves.Load(0, gsSAVES_CONTENT_ALL);
    Finish();
    trophies = sslUserMng::GetUserDataObject<statTROPHY_SYS>(0, statTrophySysKey());
    ASSERT_TRUE(trophies.Get());
    EXPECT_TRUE(trophies->FindTrophy(dsSTRID("done"))->IsUnlocked());
    EXPECT_EQ(trophies->FindTrophy(dsSTRID("more"))->GetValue().AsInt(), 258);
}

}   // namespace
}   // namespace usertest
