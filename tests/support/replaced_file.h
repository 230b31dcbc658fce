// Test support: what every writer of the engine promises, since each writes
// through a replacement (engine/os/os_file.h). Given a writer of a file,
// ExpectReplacesSafely checks that
//   - a symbolic link planted at the name of its temporary file (the open
//     hook plants it just before the temporary is created) is neither
//     followed nor replaced: the file the link leads to keeps its bytes, the
//     link stays a link, and the write still succeeds under another name;
//   - a write cut short by the file-size limit (as a full disk would) fails,
//     leaves the old file whole and leaves no temporary behind.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/os/os_file.h"
#include "tests/support/file_size_limit.h"

namespace tvxtest {

// Writes the file at `path` (more than REPLACE_CUT_AT bytes); false when it
// reports a failure.
using FILE_WRITER = std::function<bool(const std::string& path)>;

// The file-size limit of the interrupted write: every writer tried writes more.
constexpr int REPLACE_CUT_AT = 64;

namespace replaced {

inline std::string gTarget;   // the disk path whose temporary gets the planted link
inline std::string gVictim;
inline std::string gPlanted;   // where the link was planted, once

inline int PlantLink(const char* diskPath, uint32_t)
{
    const std::string path = diskPath;
    if (gPlanted.empty() && path.size() == gTarget.size() + 10 && path.compare(0, gTarget.size(), gTarget) == 0 &&
        path.compare(gTarget.size(), 4, ".tmp") == 0 && symlink(gVictim.c_str(), diskPath) == 0)
        gPlanted = path;
    return 0;
}

inline std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in folder other than those given.
inline std::string Others(const std::string& folder, std::initializer_list<std::string> known)
{
    std::string others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others += name + " ";
    }
    return others;
}

}   // namespace replaced

// Runs both checks on `write` with the file `name` in `folder`, a folder of
// the test's own (absolute, or relative to the working directory as the
// writer takes it); the folder may hold other files of the writer's, which
// are left alone.
inline void ExpectReplacesSafely(const std::string& folder, const std::string& name, const FILE_WRITER& write)
{
    namespace fs = std::filesystem;
    const std::string path = folder + "/" + name;
    const std::string victim = folder + "/victim";

    // A planted link at the temporary's name.
    {
        std::ofstream(victim, std::ios::binary) << "the victim's bytes";
        replaced::gTarget = path;
        replaced::gVictim = fs::absolute(victim).string();
        replaced::gPlanted.clear();
        const osOPEN_FAULT old = osSetOpenFault(&replaced::PlantLink);
        const bool written = write(path);
        osSetOpenFault(old);
        EXPECT_FALSE(replaced::gPlanted.empty()) << "no temporary named " << path << ".tmpXXXXXX was made";
        EXPECT_TRUE(written) << "the writer gave up on a planted link";
        EXPECT_EQ(replaced::Read(victim), "the victim's bytes");
        struct stat st;
        if (!replaced::gPlanted.empty()) {
            ASSERT_EQ(lstat(replaced::gPlanted.c_str(), &st), 0) << "the planted link was removed";
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            unlink(replaced::gPlanted.c_str());
        }
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path << " is not a file of its own";
        fs::remove(victim);
    }

    // A write cut short.
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "the old file";
        const auto before = replaced::Others(folder, {name});
        const bool written = WithFileSizeLimit(REPLACE_CUT_AT, [&] { return write(path); });
        EXPECT_FALSE(written) << "a cut write reported success";
        EXPECT_EQ(replaced::Read(path), "the old file");
        EXPECT_EQ(replaced::Others(folder, {name}), before) << "a temporary was left behind";
    }
}

}   // namespace tvxtest
