/*
 * Checks how the user id kept in a file of the save folder is made, read back and replaced. Each
 * test prepares the file's path, calls sysGetKeptUserId, and compares the returned id, the file's
 * bytes or the error lines. The lines arrive through an output hook, which the fixture installs
 * after the base set-up and gives back before the base tear-down.
 */
#include "engine/user/sys_user_id.h"

#include <fstream>
#include <sstream>

#include "engine/os/ds_guid.h"
#include "engine/os/os_log_output.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

std::vector<std::string>& ErrorLines()
{
    // The hook is a plain function without an object, so the lines it keeps live in a static that
    // has to be cleared between checks.
    static std::vector<std::string> lines;
    return lines;
}

void KeepError(const char* text) { ErrorLines().push_back(text ? text : ""); }

class UserIdTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        m_previous = osSetErrorOutputHook(&KeepError);
        ErrorLines().clear();
        m_path = SaveFolder() / sysUSER_ID_FILE_NAME;
        std::filesystem::remove(m_path);
    }
    void TearDown() override
    {
        osSetErrorOutputHook(m_previous);
        USER_FIXTURE::TearDown();
    }
    void Write(const std::string& text) const { std::ofstream(m_path, std::ios::binary) << text; }
    std::string Read() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    osOUTPUT_HOOK m_previous = nullptr;
    std::filesystem::path m_path;
};

TEST_F(UserIdTest, AMissingIdIsMadeAndKept)
{
    const dsSTRING made = sysGetKeptUserId();
    ASSERT_EQ(made.Length(), dsGUID_TEXT_SIZE - 1);
    EXPECT_EQ(Read(), std::string(made.CStr()) + "\n");
    EXPECT_TRUE(ErrorLines().empty());
    EXPECT_STREQ(sysGetKeptUserId().CStr(), made.CStr());
    // Without its line end it is the same id.
    Write(made.CStr());
    EXPECT_STREQ(sysGetKeptUserId().CStr(), made.CStr());
}

TEST_F(UserIdTest, AMalformedIdIsReplacedAndNamed)
{
    const std::string good = "{0123ABCD-4567-89ab-CDEF-0123456789AB}";
    // The 37-character cut drops the closing brace. The last text is given its length, 40, because
    // the zero byte before its brace would otherwise end the string there.
    const std::string cases[] = {
        "",
        "garbage\n",
        "{0123ABCD-4567-89AB-CDEF-0123456789AB}\n",   // upper-case third group
        "{0123abcd-4567-89ab-CDEF-0123456789AB}\n",   // lower-case first group
        good + "\n\n",
        good + " ",
        good.substr(0, 37) + "\n",
        std::string("{0123ABCD-4567-89ab-CDEF-0123456789AB\0}\n", 40),
    };
    Write(good + "\n");
    EXPECT_EQ(sysGetKeptUserId().CStr(), good);
    EXPECT_TRUE(ErrorLines().empty());
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        Write(text);
        ErrorLines().clear();
        const std::string made = sysGetKeptUserId().CStr();
        EXPECT_NE(made, good);
        EXPECT_EQ(Read(), made + "\n");
        ASSERT_EQ(ErrorLines().size(), 1u);
        EXPECT_NE(ErrorLines()[0].find("user.id: not a user id; the new id " + made), std::string::npos)
            << ErrorLines()[0];
        EXPECT_EQ(sysGetKeptUserId().CStr(), made);
    }
}

TEST_F(UserIdTest, AnIdThatCannotBeReadLastsTheRunAndIsNamed)
{
    // A directory under the file's name makes the read fail. Nothing can be kept, so each call
    // returns a new id and logs one line naming it.
    std::filesystem::create_directory(m_path);
    const std::string first = sysGetKeptUserId().CStr();
    const std::string second = sysGetKeptUserId().CStr();
    EXPECT_NE(first, second);
    ASSERT_EQ(ErrorLines().size(), 2u);
    EXPECT_NE(ErrorLines()[0].find("cannot read: Is a directory; the user's id " + first), std::string::npos)
        << ErrorLines()[0];
    std::filesystem::remove(m_path);
}

}   // namespace
}   // namespace usertest
