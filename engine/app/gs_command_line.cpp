/*
 * Joins an argument vector into one line of text and looks options up in such a line. Joining and
 * look-up share one quoting scheme: what gsJoinCommandLine quotes and escapes, ReadWord undoes, so
 * an argument holding blanks stays one word. No state is kept between calls; each look-up scans
 * from the start of the line.
 */
#include "engine/app/gs_command_line.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An empty argument must be quoted or it would vanish from the line. A backslash alone needs no
// quotes, since ReadWord takes it literally outside them.
bool NeedsQuotes(const char* argument) { return *argument == '\0' || std::strpbrk(argument, " \t\"") != nullptr; }

// Reads the word at `p` into `word` and answers where reading goes on.
const char* ReadWord(const char* p, std::string& word)
{
    word.clear();
    if (*p != '"') {
        while (*p && !IsBlank(*p))
            word += *p++;
        return p;
    }
    ++p;
    while (*p && *p != '"') {
        // Before any other character a backslash stays in the word: "a\b" reads as a\b.
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\'))
            ++p;
        word += *p++;
    }
    // Without a closing quote the word runs to the terminator, which must not be stepped over.
    return *p == '"' ? p + 1 : p;
}

}   // namespace

dsSTRING gsJoinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument)
            continue;
        if (!line.empty())
            line += ' ';
        if (!NeedsQuotes(argument)) {
            line += argument;
            continue;
        }
        line += '"';
        for (const char* p = argument; *p; ++p) {
            if (*p == '"' || *p == '\\')
                line += '\\';
            line += *p;
        }
        line += '"';
    }
    return dsSTRING(line.c_str(), int32_t(line.size()));
}

namespace {

// Where reading goes on after the first word equal to `option`; null when
// there is none.
const char* FindOption(const dsSTRING& commandLine, const char* option)
{
    std::string word;
    const char* p = commandLine.CStr();
    while (*p) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        p = ReadWord(p, word);
        if (strcasecmp(word.c_str(), option) == 0)
            return p;
    }
    return nullptr;
}

}   // namespace

// Empty when the option is absent, comes last or is followed by "".
dsSTRING gsCommandLineOptionWord(const dsSTRING& commandLine, const char* option)
{
    const char* p = FindOption(commandLine, option);
    if (!p)
        return dsSTRING();
    while (IsBlank(*p))
        ++p;
    if (!*p)
        return dsSTRING();
    std::string word;
    ReadWord(p, word);
    return dsSTRING(word.c_str(), int32_t(word.size()));
}

std::vector<dsSTRING> gsCommandLineOptionWords(const dsSTRING& commandLine, const char* option)
{
    std::vector<dsSTRING> words;
    std::string word;
    const char* p = commandLine.CStr();
    bool wanted = false;
    while (*p) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        p = ReadWord(p, word);
        if (wanted)
            words.emplace_back(word.c_str(), int32_t(word.size()));
        // A word taken as a value is not tested as an option: for -x, the line -x -x a yields just
        // -x.
        wanted = !wanted && strcasecmp(word.c_str(), option) == 0;
    }
    return words;
}

bool gsCommandLineHasOption(const dsSTRING& commandLine, const char* option)
{
    return FindOption(commandLine, option) != nullptr;
}
