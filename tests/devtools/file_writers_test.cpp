// Every writer of the engine replaces its file safely (tests/support/
// replaced_file.h): a link planted at its temporary's name is neither
// followed nor replaced, and a write cut short leaves the old file whole.
// One row per writer; each writes more than the cut allows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/archive/obj_packed_writer.h"
#include "engine/devtools/ap_data_export.h"
#include "engine/devtools/ap_log_store.h"
#include "engine/ds/ds_data.h"
#include "engine/filelist/fnm_hdd_cache.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/os/os_file.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_picture.h"
#include "engine/picture/png_file.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/support/data_runtime.h"
#include "tests/support/replaced_file.h"

namespace {

const std::string kBytes(1000, 'b');   // what the plain writers write

bool WriteWhole(const std::string& path) { return osWriteWholeFile(path.c_str(), kBytes.data(), 1000); }

bool WriteWholeWide(const std::string& path)
{
    char16_t wide[osMAX_PATH];
    return osUtf8ToWide(path.c_str(), wide, osMAX_PATH) && osWriteWholeFile(wide, kBytes.data(), 1000);
}

// A disk file streamed in pieces, as the object and picture savers write.
bool StreamDiskFile(const std::string& path)
{
    fioFILE_DISK file;
    if (!file.Open(path.c_str(), fioFLAG_WRITE, 0))
        return false;
    for (int i = 0; i < 10; ++i)
        file.Write(kBytes.data(), 100);
    return file.Close();
}

bool SaveParameterScript(const std::string& path)
{
    psSECTION section;
    section.Create();
    section.SetValue("text", dsDATA::FromString(dsSTRING(kBytes.c_str())));
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    const bool saved = psLOADER::Get()->SaveFile(section, path.c_str());
    if (ownLoader)
        psLoaderDestroy();
    return saved;
}

bool SaveMemoryFile(const std::string& path, bool wide, bool async)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE);
    file.Write(kBytes.data(), 1000);
    if (async)
        return file.SaveFileAsync(path.c_str()) && file.PollAsync();
    if (!wide)
        return file.SaveFile(path.c_str());
    char16_t name[osMAX_PATH];
    return osUtf8ToWide(path.c_str(), name, osMAX_PATH) && file.SaveFileW(name);
}

// A 16 x 16 picture through the picture-file table's saver of `extension`.
bool SavePicture(const std::string& path, const char* extension)
{
    pngRegisterFileType();
    const pctFILE_TYPE* type = pctFindFileType(extension);
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(pctFindFormat("ARGB8888"), 16, 16);
    if (!type || !type->save || !picture)
        return false;
    std::memset(picture->images[0], 0x5A, size_t(pctPICTURE::ImageSize(picture)));
    const bool saved = type->save(path.c_str(), picture);
    pctPICTURE::Delete(picture);
    return saved;
}

bool WritePackedStream(const std::string& path)
{
    // Stored (level 0), so that the file is larger than the cut.
    return fioWritePackedStream(path.c_str(), kBytes.data(), 1000, 0);
}

bool ExportLog(const std::string& path)
{
    apLOG_STORE store;
    store.SetAcceptLines(true);
    for (int i = 0; i < 20; ++i)
        store.AddLine("a line of the log that is kept");
    return store.SaveLog(path.c_str());
}

// A source beside the target, copied as the disk cache and the data export
// copy; made on the first write, while no limit cuts it.
std::string CopySource(const std::string& path)
{
    const std::string source = (std::filesystem::path(path).parent_path() / "source.bin").string();
    if (!std::filesystem::exists(source))
        std::ofstream(source, std::ios::binary) << kBytes;
    return source;
}

bool CopyToDiskCache(const std::string& path)
{
    fnmHDD_RECORD record;
    record.fileName = "copy";
    record.sourcePath = CopySource(path).c_str();
    record.cachedPath = path.c_str();
    record.size = 1000;
    dsVECTOR<fnmHDD_FILE_ENTRY> list;
    fnmHDD_COPY job(record);
    int32_t copied = 0;
    return job.Open(dsSTRING(".")) && job.Transfer(&copied) && job.Finish(list) && list.Count() == 1;
}

bool ExportCopy(const std::string& path) { return apExportCopyFile(CopySource(path).c_str(), path.c_str()); }

struct WRITER {
    const char* name;
    bool (*write)(const std::string& path);
};

const WRITER kWriters[] = {
    {"osWriteWholeFile", WriteWhole},
    {"osWriteWholeFile (wide name)", WriteWholeWide},
    {"fioFILE_DISK opened for writing", StreamDiskFile},
    {"psLOADER::SaveFile", SaveParameterScript},
    {"fioFILE_MEM::SaveFile", [](const std::string& p) { return SaveMemoryFile(p, false, false); }},
    {"fioFILE_MEM::SaveFileW", [](const std::string& p) { return SaveMemoryFile(p, true, false); }},
    {"fioFILE_MEM::SaveFileAsync", [](const std::string& p) { return SaveMemoryFile(p, false, true); }},
    {"pctSavePicture (.pct)", [](const std::string& p) { return SavePicture(p, "pct"); }},
    {"picture saver .pic", [](const std::string& p) { return SavePicture(p, "pic"); }},
    {"picture saver .bmp", [](const std::string& p) { return SavePicture(p, "bmp"); }},
    {"picture saver .png", [](const std::string& p) { return SavePicture(p, "png"); }},
    {"packed-stream writer", WritePackedStream},
    {"log export", ExportLog},
    {"disk cache copy", CopyToDiskCache},
    {"data export copy", ExportCopy},
};

class FileWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_writers"));
        char pattern[] = "/tmp/tvx_writers_case_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string m_folder;
};

}   // namespace

TEST_F(FileWriters, EveryWriterReplacesItsFileSafely)
{
    for (const WRITER& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string folder = m_folder + "/" + std::to_string(&writer - kWriters);
        std::filesystem::create_directories(folder);
        tvxtest::ExpectReplacesSafely(folder, "written.out", writer.write);
    }
}

// The old file stays in place while a disk file is being written, and keeps
// its permissions (more than the umask would give a new one) once replaced.
TEST_F(FileWriters, DiskFileReplacesTheOldOneAtCloseKeepingItsPermissions)
{
    const std::string path = m_folder + "/kept.cfg";
    std::ofstream(path) << "old";
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    const mode_t oldMask = umask(077);
    fioFILE_DISK file;
    ASSERT_TRUE(file.Open(path.c_str(), fioFLAG_WRITE, 0));
    file.Write("new bytes", 9);
    file.Flush();
    EXPECT_EQ(tvxtest::replaced::Read(path), "old");
    ASSERT_TRUE(file.Close());
    umask(oldMask);
    EXPECT_EQ(tvxtest::replaced::Read(path), "new bytes");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    // A writer that gives up leaves the old file.
    ASSERT_TRUE(file.Open(path.c_str(), fioFLAG_WRITE, 0));
    file.Write("half", 4);
    file.Discard();
    EXPECT_EQ(tvxtest::replaced::Read(path), "new bytes");
    EXPECT_EQ(tvxtest::replaced::Others(m_folder, {"kept.cfg"}), "");
}
