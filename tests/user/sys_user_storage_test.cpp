// The user storage files: the container and the task that saves and loads
// them in the save folder.
#include "engine/user/sys_user_storage.h"

#include <sys/stat.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "engine/fio/gts_task.h"
#include "engine/os/os_file.h"
#include "engine/user/sys_user_storage_task.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

namespace fs = std::filesystem;
using BYTES = std::vector<uint8_t>;

BYTES ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return BYTES(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const BYTES& bytes)
{
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the next task reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Low byte first, whatever the byte order of the machine. Each byte is widened before its shift,
// since 0x80 or more moved up by 24 would not fit a signed int.
uint32_t Little32(const BYTES& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void PutLittle32(BYTES& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A file whose CRC is right for everything after it.
void Seal(BYTES& file) { PutLittle32(file, 0, uint32_t(crc32(0L, file.data() + 4, uInt(file.size() - 4)))); }

BYTES PayloadOf(fioFILE_MEM& file)
{
    const auto* start = file.GetBuffer();
    return start ? BYTES(start, start + file.GetSize()) : BYTES();
}

// The open hook is a plain function without a context argument, so a test hands it the path part
// through this global. Null refuses nothing.
const char* gFailedPart = nullptr;

// Refuses writing any file whose path holds gFailedPart.
int RefuseWrites(const char* path, uint32_t mode)
{
    // Only opens for writing fail, so reads still work while the hook is set. The part may stand
    // anywhere in the path: "saves.dat" also matches a longer name that contains it.
    return (mode & osFILE_WRITE) && gFailedPart && std::strstr(path, gFailedPart) ? EACCES : 0;
}

// Gives each test an existing save folder without the three storage files, an empty task list and
// a log of the storage events. The list and the open hook outlive a test, so they are reset here.
class StorageTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        // No save folder but the documents one: a load without it finds none.
        setenv("XDG_DATA_HOME", (fs::temp_directory_path() / "tvx_user_no_data_home").c_str(), 1);
        m_folder = SaveFolder();
        // With an empty folder the paths below would be relative, and the loop would delete files
        // of those names in the working directory.
        ASSERT_FALSE(m_folder.empty());
        fs::create_directories(m_folder);
        for (const char* name : {"user.dat", "saves.dat", "trophy.bin"}) {
            // A missing file is the normal case here, and without the error code the permissions
            // call would throw for it.
            fs::permissions(m_folder / name, fs::perms::owner_write, fs::perm_options::add, m_ignored);
            fs::remove(m_folder / name, m_ignored);
        }
        m_log.Watch({"OnTaskReady_UserStorageSave", "OnTaskReady_UserStorageLoad", "OnTaskReady_Unnamed",
                     "notifyUserWriteProfileSettings"});
        gtsGetTaskList().Clear();
    }
    void TearDown() override
    {
        osSetOpenFault(nullptr);
        gFailedPart = nullptr;
        gtsGetTaskList().Clear();
        // WithoutTheFolderALoadFailsAndASaveMakesIt removes the folder, and this puts it back even
        // if its save did not.
        fs::create_directories(m_folder);
        USER_FIXTURE::TearDown();
    }
    // Runs a task through the task list to its ready event; the task.
    static dsREF_PTR<sysUSER_STORAGE_TASK> Run(int32_t operation, int32_t kind, const BYTES& payload = {})
    {
        dsREF_PTR<sysUSER_STORAGE_TASK> task = sysCreateUserStorageTask(sysUSER::REF::Create(), operation, kind, true);
        // data() of an empty vector may be null, so an empty payload is left as the task created
        // it.
        if (!payload.empty())
            task->GetPayload().Write(payload.data(), int32_t(payload.size()));
        gtsGetTaskList().Add(task.Get(), true);
        // One update has to be enough: the checks below want the task finished and already off the
        // list.
        gtsGetTaskList().Update();
        EXPECT_TRUE(task->IsDone());
        EXPECT_EQ(gtsGetTaskList().GetCount(), 0);
        return task;
    }
    static BYTES Sample(size_t size)
    {
        std::mt19937 generator{unsigned(size)};
        BYTES bytes(size);
        for (uint8_t& byte : bytes)
            byte = uint8_t(generator() % 7);   // compressible, not trivially
        return bytes;
    }

    fs::path m_folder;
    std::error_code m_ignored;
};

// The layout on disk, with the integers low byte first: bytes 0-3 hold the CRC-32 of everything
// from byte 4 on, bytes 4-7 the payload length XORed with the mask, and the zlib stream runs from
// byte 8 to the end.
TEST_F(StorageTest, ASavedFileIsItsStreamAndEightBytesAndLoadsBackByteForByte)
{
    const struct {
        int32_t kind;
        const char* name;
    } kinds[] = {{sysUSER_STORAGE_TASK::FILE_USER, "user.dat"},
                 {sysUSER_STORAGE_TASK::FILE_SAVES, "saves.dat"},
                 {sysUSER_STORAGE_TASK::FILE_TROPHY, "trophy.bin"}};
    for (const auto& kind : kinds)
        for (const size_t size : {size_t(0), size_t(1), size_t(5000), size_t(300000)}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size));
            const BYTES payload = Sample(size);
            const auto saved = Run(sysUSER_STORAGE_TASK::OPERATION_SAVE, kind.kind, payload);
            EXPECT_EQ(saved->GetResult(), sysUSER_STORAGE_OK);
            EXPECT_TRUE(saved->IsSucceeded());
            const BYTES file = ReadBytes(m_folder / kind.name);
            ASSERT_GE(file.size(), 8u);
            EXPECT_EQ(Little32(file, 0), uint32_t(crc32(0L, file.data() + 4, uInt(file.size() - 4))));
            EXPECT_EQ(Little32(file, 4) ^ sysUSER_STORAGE_LENGTH_MASK, uint32_t(size));
            // The rest is exactly one zlib stream of the payload.
            BYTES inflated(size + 1);
            // The spare byte keeps the buffer non-empty for size 0 and lets a stream that is one
            // byte too long show up as a wrong length.
            uLongf produced = uLongf(inflated.size());
            uLong consumed = uLong(file.size() - 8);
            // uncompress2 reports in consumed how much input the stream took, so bytes left over
            // after its end are noticed too.
            ASSERT_EQ(uncompress2(inflated.data(), &produced, file.data() + 8, &consumed), Z_OK);
            EXPECT_EQ(consumed, file.size() - 8);
            inflated.resize(produced);
            EXPECT_EQ(inflated, payload);

            const auto loaded = Run(sysUSER_STORAGE_TASK::OPERATION_LOAD, kind.kind);
            EXPECT_EQ(loaded->GetResult(), sysUSER_STORAGE_OK);
            EXPECT_EQ(PayloadOf(loaded->GetPayload()), payload);
            EXPECT_EQ(loaded->GetPayload().GetPosition(), 0);
        }
}

TEST_F(StorageTest, LoadResults)
{
    const BYTES payload = Sample(2000);
    ASSERT_EQ(Run(sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_SAVES, payload)->GetResult(), 0);
    const BYTES good = ReadBytes(m_folder / "saves.dat");
    BYTES longer = good;   // a valid CRC but a length the stream does not fill
    PutLittle32(longer, 4, uint32_t(payload.size() + 1) ^ sysUSER_STORAGE_LENGTH_MASK);
    // The CRC covers the length field, so each changed file is sealed again. Otherwise the stale
    // CRC alone would explain the damaged result and the later checks would go untested.
    Seal(longer);
    BYTES shorter = good;   // a stream that gives more than the length
    PutLittle32(shorter, 4, uint32_t(payload.size() - 1) ^ sysUSER_STORAGE_LENGTH_MASK);
    Seal(shorter);
    BYTES huge = good;   // above the cap: refused before any allocation
    PutLittle32(huge, 4, uint32_t(sysUSER_STORAGE_MAX_PAYLOAD + 1) ^ sysUSER_STORAGE_LENGTH_MASK);
    Seal(huge);
    BYTES notStream(40, 0x55);   // a valid CRC over bytes that do not inflate
    Seal(notStream);
    struct CASE {
        const char* what;
        const BYTES* file;   // null: no file
        int32_t result;
    };
    const BYTES seven(good.begin(), good.begin() + 7);
    // A missing file has its own result, while unusable content counts as damaged. The good file
    // shows that the same steps can succeed.
    const CASE cases[] = {
        {"7 bytes", &seven, sysUSER_STORAGE_DAMAGED}, {"missing", nullptr, sysUSER_STORAGE_UNREADABLE},
        {"longer", &longer, sysUSER_STORAGE_DAMAGED}, {"shorter", &shorter, sysUSER_STORAGE_DAMAGED},
        {"huge", &huge, sysUSER_STORAGE_DAMAGED},     {"not a stream", &notStream, sysUSER_STORAGE_DAMAGED},
        {"good", &good, sysUSER_STORAGE_OK},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_folder / "saves.dat", m_ignored);
        if (c.file)
            WriteBytes(m_folder / "saves.dat", *c.file);
        const auto task = Run(sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_SAVES);
        EXPECT_EQ(task->GetResult(), c.result);
        EXPECT_EQ(task->IsSucceeded(), c.result == sysUSER_STORAGE_OK);
        EXPECT_EQ(PayloadOf(task->GetPayload()), c.result == sysUSER_STORAGE_OK ? payload : BYTES());
        // The limit is 2001 bytes, the length that the "longer" case claims. A buffer sized from
        // the huge length would exceed it.
        EXPECT_LE(task->GetPayload().GetCapacity(), int32_t(payload.size() + 1));
    }
    // Any changed byte, the CRC's included.
    for (size_t at = 0; at < good.size(); ++at) {
        BYTES changed = good;
        // One flipped bit is enough: a CRC-32 detects every single-bit error, and in bytes 0-3 the
        // flip spoils the stored value itself.
        changed[at] ^= 0x01;
        WriteBytes(m_folder / "saves.dat", changed);
        const auto task = Run(sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_SAVES);
        EXPECT_EQ(task->GetResult(), sysUSER_STORAGE_DAMAGED) << at;
        EXPECT_EQ(task->GetPayload().GetSize(), 0) << at;
    }
    // A folder in the file's place cannot be read.
    fs::remove(m_folder / "saves.dat");
    fs::create_directory(m_folder / "saves.dat");
    EXPECT_EQ(Run(sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_SAVES)->GetResult(),
              sysUSER_STORAGE_UNREADABLE);
    fs::remove(m_folder / "saves.dat");
}

TEST_F(StorageTest, WithoutTheFolderALoadFailsAndASaveMakesIt)
{
    fs::remove_all(m_folder);
    const auto load = Run(sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_USER);
    // No folder is reported differently from a folder without the file, which gives
    // sysUSER_STORAGE_UNREADABLE.
    EXPECT_EQ(load->GetResult(), sysUSER_STORAGE_FAILED);
    EXPECT_FALSE(fs::exists(m_folder));
    const auto save = Run(sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_USER, Sample(10));
    EXPECT_EQ(save->GetResult(), sysUSER_STORAGE_OK);
    EXPECT_TRUE(fs::exists(m_folder / "user.dat"));
}

TEST_F(StorageTest, SavesTellTheirFileAndEveryTaskFiresItsReadyEvent)
{
    struct CASE {
        int32_t operation;
        int32_t kind;
        int32_t result;
        bool stamped;
        std::vector<std::string> events;
    };
    // Kinds 3 and -1 fail with -1 yet still fire the ready event. A save of kind 0 fires the
    // profile event first, and only a save of kind 1 leaves the saving stamp. The order of the
    // rows matters: the two good loads read the files that the first two saves wrote.
    const CASE cases[] = {
        {0, 0, 0, false, {"notifyUserWriteProfileSettings", "OnTaskReady_UserStorageSave"}},
        {0, 1, 0, true, {"OnTaskReady_UserStorageSave"}},
        {0, 2, 0, false, {"OnTaskReady_UserStorageSave"}},
        {1, 0, 0, false, {"OnTaskReady_UserStorageLoad"}},
        {1, 1, 0, false, {"OnTaskReady_UserStorageLoad"}},
        {0, 3, -1, false, {"OnTaskReady_UserStorageSave"}},
        {1, -1, -1, false, {"OnTaskReady_UserStorageLoad"}},
        {2, 1, 0, false, {"OnTaskReady_Unnamed"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + " " + std::to_string(c.kind));
        gtsGetTaskList().UpdateAt(~uint64_t(0) >> 1, 1);   // clears an earlier stamp
        // Drops what earlier rows fired, so the comparison below sees just this run.
        EVENT_LOG::Take();
        const auto task = Run(c.operation, c.kind, Sample(100));
        EXPECT_EQ(task->GetResult(), c.result);
        EXPECT_EQ(gtsIsSavingStamped(), c.stamped);
        EXPECT_EQ(EVENT_LOG::Take(), c.events);
    }
}

TEST_F(StorageTest, AFailedSaveKeepsTheOldFileAndStillFiresItsEvent)
{
    const BYTES old = Sample(50);
    ASSERT_EQ(Run(sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_SAVES, old)->GetResult(), 0);
    const BYTES oldFile = ReadBytes(m_folder / "saves.dat");
    gFailedPart = "saves.dat";
    osSetOpenFault(&RefuseWrites);
    EVENT_LOG::Take();
    const auto failed = Run(sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_SAVES, Sample(80));
    EXPECT_EQ(failed->GetResult(), sysUSER_STORAGE_FAILED);
    EXPECT_FALSE(failed->IsSucceeded());
    EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"OnTaskReady_UserStorageSave"}));
    osSetOpenFault(nullptr);
    // The refused open must not have truncated or replaced the file; the load afterwards shows
    // that it still unpacks to the old payload.
    EXPECT_EQ(ReadBytes(m_folder / "saves.dat"), oldFile);
    const auto loaded = Run(sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_SAVES);
    EXPECT_EQ(PayloadOf(loaded->GetPayload()), old);
}

TEST_F(StorageTest, AReadOnlyFileIsReplacedAndLeftWritable)
{
    ASSERT_EQ(Run(sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_SAVES, Sample(30))->GetResult(), 0);
    const fs::path path = m_folder / "saves.dat";
    fs::permissions(path, fs::perms::owner_read);
    const BYTES payload = Sample(60);
    EXPECT_EQ(Run(sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_SAVES, payload)->GetResult(), 0);
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(PayloadOf(Run(sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_SAVES)->GetPayload()),
              payload);
}

TEST_F(StorageTest, ACancelledTaskEndsCancelledAndDoesNothing)
{
    // The task is driven by hand instead of through Run, because it has to be cancelled before any
    // update starts it.
    dsREF_PTR<sysUSER_STORAGE_TASK> task = sysCreateUserStorageTask(
        sysUSER::REF::Create(), sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_TROPHY, true);
    EXPECT_FALSE(task->IsDone());
    // The result reads OK even before the task has run, so it means something only together with
    // IsDone.
    EXPECT_EQ(task->GetResult(), sysUSER_STORAGE_OK);
    EXPECT_EQ(task->GetPayload().GetCapacity(), 1024);
    EXPECT_TRUE(task->GetCallerFlag());
    task->Cancel();
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(task->GetResult(), sysUSER_STORAGE_CANCELLED);
    // Start on a cancelled task must not save. The file check below relies on SetUp having removed
    // trophy.bin.
    task->Start();
    EXPECT_EQ(task->GetResult(), sysUSER_STORAGE_CANCELLED);
    EXPECT_FALSE(fs::exists(m_folder / "trophy.bin"));
}

TEST_F(StorageTest, TheContainerRefusesWhatItCouldNotReadBack)
{
    dsVECTOR<uint8_t> out;
    const uint8_t byte = 1;
    EXPECT_FALSE(sysPackUserStorage(&byte, -1, out));
    EXPECT_FALSE(sysPackUserStorage(nullptr, 4, out));
    // Just one byte stands behind the pointer, so the length has to be refused before the data is
    // read.
    EXPECT_FALSE(sysPackUserStorage(&byte, sysUSER_STORAGE_MAX_PAYLOAD + 1, out));
    EXPECT_EQ(out.Count(), 0);
    EXPECT_TRUE(sysPackUserStorage(nullptr, 0, out));
    fioFILE_MEM payload;
    // An empty payload still packs to a readable container, whereas a file of no bytes has no
    // header and counts as damaged.
    EXPECT_EQ(sysUnpackUserStorage(out.Data(), out.Count(), payload), sysUSER_STORAGE_OK);
    EXPECT_EQ(payload.GetSize(), 0);
    EXPECT_EQ(sysUnpackUserStorage(nullptr, 0, payload), sysUSER_STORAGE_DAMAGED);
}

}   // namespace
}   // namespace usertest
