// Scripts in the language's own terms: every tests/ssl/scripts/*.ssl is
// compiled into a fresh class and its "main" is called. The expectations
// sit in the script as comments:
//   // expect: TEXT                   the next line print() writes
//   // expect error line N: MESSAGE   compiling fails on line N with a
//                                     message containing MESSAGE
// Adding a case is writing a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ssl/ssl_test_support.h"
#include "tests/support/source_path.h"

namespace {

// Print and Capture are passed as plain function pointers and cannot reach the fixture, so they
// collect into globals. The test clears both before each script, which keeps one script's lines
// out of the next one's comparison.
std::vector<std::string> g_printed;
std::vector<std::string> g_log;

void Print(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    // A call without arguments is recorded as an empty line, so the entries still match the calls
    // one to one.
    g_printed.push_back(count > 0 ? arguments[0].AsString().CStr() : "");
}

void Capture(int, const char* text, int) { g_log.push_back(text); }

std::filesystem::path ScriptFolder() { return tvxtest::SourcePath("tests/ssl/scripts"); }

struct EXPECTATIONS {
    std::vector<std::string> printed;
    // Zero means that the script has to compile and run.
    int errorLine = 0;
    std::string errorMessage;
};

EXPECTATIONS ReadExpectations(const std::string& text)
{
    EXPECTATIONS e;
    std::istringstream lines(text);
    std::string line;
    const std::string printTag = "// expect: ";
    const std::string errorTag = "// expect error line ";
    while (std::getline(lines, line)) {
        size_t at = line.find(printTag);
        if (at != std::string::npos) {
            // The rest of the line is taken as it stands, so trailing blanks count, and so does a
            // carriage return, since the file is read in binary mode.
            e.printed.push_back(line.substr(at + printTag.size()));
            continue;
        }
        at = line.find(errorTag);
        if (at != std::string::npos) {
            const std::string rest = line.substr(at + errorTag.size());
            e.errorLine = std::stoi(rest);
            const size_t colon = rest.find(": ");
            e.errorMessage = colon == std::string::npos ? "" : rest.substr(colon + 2);
        }
    }
    return e;
}

class SslScriptTest : public ssl_test::SslTest {};

TEST_F(SslScriptTest, EveryScriptMeetsItsExpectations)
{
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(ScriptFolder()))
        if (entry.path().extension() == ".ssl")
            scripts.push_back(entry.path());
    // The directory iterator promises no order; sorting makes runs comparable.
    std::sort(scripts.begin(), scripts.end());
    // Without this check a folder with no scripts would pass.
    ASSERT_FALSE(scripts.empty()) << ScriptFolder();
    sslSetLogCallback(Capture);
    for (const std::filesystem::path& path : scripts) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const EXPECTATIONS expected = ReadExpectations(text);
        g_printed.clear();
        g_log.clear();
        sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        ASSERT_EQ(cls.AddCbFuncEx("print(value)", Print, nullptr, nullptr).code, 0);
        const sslRESULT compiled = cls.ParseScript(text.c_str(), nullptr);
        if (expected.errorLine != 0) {
            EXPECT_NE(compiled.code, 0);
            EXPECT_EQ(compiled.line, expected.errorLine);
            // The message may be in any logged line, not just the first.
            const bool found = std::any_of(g_log.begin(), g_log.end(), [&](const std::string& line) {
                return line.find(expected.errorMessage) != std::string::npos;
            });
            EXPECT_TRUE(found) << "log: " << (g_log.empty() ? "(empty)" : g_log.front());
            // A script that is meant to fail has no main to call, so it ends here.
            continue;
        }
        ASSERT_EQ(compiled.code, 0) << (g_log.empty() ? "" : g_log.front()) << " line " << compiled.line;
        sslOBJ_REF object = system.CreateObject(cls, "script", nullptr);
        dsDATA result;
        EXPECT_EQ(object.CallFuncByName(dsSTRID("main"), nullptr, 0, &result).code, 0);
        // Comparing whole vectors also catches a missing, extra or reordered line.
        EXPECT_EQ(g_printed, expected.printed);
        system.RemoveObject(object);
    }
    sslSetLogCallback(nullptr);
}

}   // namespace
