// Stand-ins: services that later subsystems will provide, written for now
// as the least their callers need (usually: answer success, do nothing).
//
// Each is marked just ahead of its definition, at namespace scope in the
// source file that holds it (in the header for a class defined only there;
// every source including it then enters the same mark, listed once):
//
//     TVX_STAND_IN("gsInitFog", "registers the fog domains");
//     bool gsInitFog() { return true; }
//
// The mark is a static object that enters itself into one list before main
// runs, so the list is complete at start-up without calling any stand-in;
// its folder is taken from the source file's path ("engine/env"). Completing
// a stand-in removes its mark. `torvexion -stand-ins` prints the list and
// docs/stand-ins.md's table of stand-ins is written from it.
#pragma once

#include <cstdio>
#include <string_view>

class osSTAND_IN {
public:
    // Enters the mark into the list, kept in order of folder and name; a
    // second mark of the same folder and name is not entered. The texts are
    // not copied: they must live as long as the program (literals).
    osSTAND_IN(const char* sourceFile, const char* name, const char* waitsFor) noexcept;
    osSTAND_IN(const osSTAND_IN&) = delete;
    osSTAND_IN& operator=(const osSTAND_IN&) = delete;

    std::string_view Folder() const { return m_folder; }
    const char* Name() const { return m_name; }
    const char* WaitsFor() const { return m_waitsFor; }
    // The next mark in order; null after the last.
    const osSTAND_IN* Next() const { return m_next; }

private:
    std::string_view m_folder;
    const char* m_name;
    const char* m_waitsFor;
    osSTAND_IN* m_next = nullptr;
};

// The first mark in order of folder, then name (byte order); null when none.
// The list is only read after start-up, so reading needs no lock.
const osSTAND_IN* osFirstStandIn();
// The folder of a source file from its path as the compiler was given it:
// the part from the last "engine/", "game/", "platform/", "apps/" or
// "tests/" that starts a path element, up to the file name
// ("/src/tvx/engine/env/env_startup.cpp" -> "engine/env"). Without such an
// element, the whole folder part of the path; empty without one.
std::string_view osStandInFolder(const char* sourceFile);
// Writes every mark, one a line: folder, name and what it waits for,
// separated by tabs. Answers the number written.
int osPrintStandIns(std::FILE* out);

#define TVX_STAND_IN_JOIN2(a, b) a##b
#define TVX_STAND_IN_JOIN(a, b) TVX_STAND_IN_JOIN2(a, b)
// Marks the function, class or data NAME (a text: "gsInitFog",
// "gsPRELOAD_MNG::Init") as a stand-in; WAITS_FOR says what the finished one
// will do. At namespace scope, just ahead of the definition.
#define TVX_STAND_IN(NAME, WAITS_FOR)                                                                                  \
    namespace {                                                                                                        \
    const osSTAND_IN TVX_STAND_IN_JOIN(gStandIn, __COUNTER__)(__FILE__, NAME, WAITS_FOR);                              \
    }                                                                                                                  \
    static_assert(true, "")
