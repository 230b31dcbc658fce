/*
 * Reads the expectations a script file states in its comments and later checks a run's outcome
 * against them. The reader makes one pass over the lines: a separator line first closes the part
 * before it, then the line is searched for directives. Each item is stamped with the number of
 * parts closed so far, which becomes its index in the finished list of parts, and the comparer
 * pairs expectations with results through that index. Malformed directives are gathered as
 * problems instead of stopping the read; the comparer copies them into its report, so a file that
 * has one cannot pass.
 */
#include "apps/ssl/ssl_expect.h"

#include <cctype>
#include <cstdlib>

namespace {

const char kExpectTag[] = "// expect";
const char kTimeLimitTag[] = "// time limit:";
const char kPartTag[] = "// ---";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A whole non-negative decimal number at the start of `text`: its value and
// the characters it took; -1 when there is none or it would pass ten digits.
int ReadNumber(const std::string& text, size_t& used)
{
    used = 0;
    int value = 0;
    while (used < text.size() && std::isdigit(static_cast<unsigned char>(text[used]))) {
        // A tenth digit refuses the number. Nine digits give at most 999999999, which an int
        // holds, so the sum below cannot overflow.
        if (used == 9)
            return -1;
        value = value * 10 + (text[used] - '0');
        ++used;
    }
    return used == 0 ? -1 : value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One directive after "// expect" on file line `line`.
void ReadExpectation(const std::string& rest, int line, sslEXPECTATIONS& e)
{
    const std::string where = "line " + std::to_string(line);
    // The part being read is not in the list yet, so the count of closed parts is its index: 0
    // before the first separator takes effect.
    const int part = static_cast<int>(e.parts.size());
    if (rest == ":" || StartsWith(rest, ": ")) {
        // Both ":" and ": " expect an empty line; ": hi" expects "hi". Further spaces belong to
        // the expected text.
        e.output.push_back({line, rest.size() > 2 ? rest.substr(2) : std::string(), part});
    } else if (StartsWith(rest, " error: ")) {
        const std::string body = rest.substr(8);
        size_t used = 0;
        const int errorLine = ReadNumber(body, used);
        if (errorLine < 0 || used >= body.size() || body[used] != ' ')
            e.problems.push_back(where + ": \"expect error:\" takes a line number and the message");
        else
            e.errors.push_back({line, body, part});
    } else if (StartsWith(rest, " status: ")) {
        const std::string body = rest.substr(9);
        size_t used = 0;
        const int status = ReadNumber(body, used);
        if (status < 0 || used != body.size())
            e.problems.push_back(where + ": \"expect status:\" takes a number");
        else
            e.statuses.push_back({line, body, part});
    } else if (rest == " time-out") {
        // One flag serves the whole file, whichever part it is written in.
        e.timeOut = true;
    } else if (!rest.empty() && rest[0] == ' ' && rest.find(':') != std::string::npos) {
        // Looks like a directive but is none of them (an old or misspelt form).
        e.problems.push_back(where + ": unknown expectation " + Quoted("// expect" + rest));
    }
}

void ReadLine(const std::string& content, int line, sslEXPECTATIONS& e)
{
    // The tag is searched for anywhere in the line, so code may stand before it. An expectation
    // ends the search: a time limit on the same line is not read.
    size_t at = content.find(kExpectTag);
    if (at != std::string::npos) {
        ReadExpectation(content.substr(at + sizeof(kExpectTag) - 1), line, e);
        return;
    }
    at = content.find(kTimeLimitTag);
    if (at != std::string::npos) {
        std::string body = content.substr(at + sizeof(kTimeLimitTag) - 1);
        // With nothing but blanks the search gives npos and the erase empties the body, which is
        // then refused as having no number.
        body.erase(0, body.find_first_not_of(' '));
        size_t used = 0;
        const int seconds = ReadNumber(body, used);
        // This covers -1 for no number, a limit of 0 and trailing characters, blanks included.
        // When several limits are valid, the last one holds for the whole file.
        if (seconds <= 0 || used != body.size())
            e.problems.push_back("line " + std::to_string(line) +
                                 ": \"time limit:\" takes a number of seconds above 0");
        else
            e.timeLimitSeconds = seconds;
    }
}

bool IsPartStart(const std::string& content)
{
    // Unlike the other directives, a separator counts only when nothing but blanks and tabs
    // precede it.
    const size_t first = content.find_first_not_of(" \t");
    return first != std::string::npos && content.compare(first, sizeof(kPartTag) - 1, kPartTag) == 0;
}

void AddPart(const std::string& text, size_t begin, size_t end, int firstLine, sslEXPECTATIONS& e)
{
    sslEXPECT_PART part;
    part.firstLine = firstLine;
    part.text.assign(static_cast<size_t>(firstLine - 1), '\n');
    part.text.append(text, begin, end - begin);
    e.parts.push_back(std::move(part));
}

std::vector<sslEXPECT_ITEM> OfPart(const std::vector<sslEXPECT_ITEM>& items, int part)
{
    std::vector<sslEXPECT_ITEM> in;
    for (const sslEXPECT_ITEM& item : items)
        if (item.part == part)
            in.push_back(item);
    return in;
}

std::vector<std::string> OfPart(const std::vector<sslEXPECT_RESULT>& results, int part)
{
    std::vector<std::string> in;
    for (const sslEXPECT_RESULT& result : results)
        if (result.part == part)
            in.push_back(result.text);
    return in;
}

// Appends the differences between `expected` and `got` (named `what`);
// `all`: every item is expected, else only as many as were written down.
void CompareList(const char* what, const std::vector<sslEXPECT_ITEM>& expected, const std::vector<std::string>& got,
                 bool all, const std::string& partName, std::string& report)
{
    // Items are paired by position. With two expected and three got, `all` makes n 3 and the third
    // is reported as unexpected; without it n stays 2 and the extra one is ignored.
    const size_t n = all && got.size() > expected.size() ? got.size() : expected.size();
    for (size_t i = 0; i < n; ++i) {
        if (i < expected.size() && i < got.size()) {
            if (expected[i].text != got[i])
                report += "  line " + std::to_string(expected[i].line) + ": expected " + what + " " +
                          Quoted(expected[i].text) + ", got " + Quoted(got[i]) + "\n";
        } else if (i < expected.size()) {
            report += "  line " + std::to_string(expected[i].line) + ": expected " + what + " " +
                      Quoted(expected[i].text) + ", got none\n";
        } else {
            report += std::string("  ") + partName + ": unexpected " + what + " " + Quoted(got[i]) + "\n";
        }
    }
}

void ListRun(const char* what, const std::vector<sslEXPECT_RESULT>& got, const sslEXPECTATIONS& expected,
             std::string& report)
{
    for (const sslEXPECT_RESULT& result : got) {
        const int line = result.part < static_cast<int>(expected.parts.size())
                             ? expected.parts[static_cast<size_t>(result.part)].firstLine
                             : 0;
        report +=
            std::string("  ") + what + " " + Quoted(result.text) + " (part from line " + std::to_string(line) + ")\n";
    }
}

}   // namespace

int sslLineAt(const std::string& text, size_t offset)
{
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

sslEXPECTATIONS sslReadExpectations(const std::string& text)
{
    sslEXPECTATIONS e;
    size_t partBegin = 0;
    int partLine = 1;
    int line = 1;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = begin;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string content = text.substr(begin, end - begin);
        // This has to come before the line's directives are read, so that they fall into the new
        // part. The separator belongs to the part it opens, and one on the first line of the file
        // closes nothing.
        if (IsPartStart(content) && begin > partBegin) {
            AddPart(text, partBegin, begin, partLine, e);
            partBegin = begin;
            partLine = line;
        }
        ReadLine(content, line, e);
        size_t next = end;
        if (next < text.size())
            next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
        begin = next;
        ++line;
    }
    // The last part has no separator after it. Even an empty text gives one part here, so the list
    // is never empty.
    AddPart(text, partBegin, text.size(), partLine, e);
    // A status or a time limit alone does not count as a check.
    if (e.output.empty() && e.errors.empty() && !e.timeOut)
        e.problems.push_back("no \"// expect\" line: the file checks nothing");
    return e;
}

std::string sslCompareExpectations(const sslEXPECTATIONS& expected, const sslEXPECT_OUTCOME& outcome)
{
    std::string report;
    for (const std::string& problem : expected.problems)
        report += "  " + problem + "\n";
    for (size_t part = 0; part < expected.parts.size(); ++part) {
        const int p = static_cast<int>(part);
        const std::string name = "part from line " + std::to_string(expected.parts[part].firstLine);
        CompareList("output", OfPart(expected.output, p), OfPart(outcome.output, p), true, name, report);
        CompareList("error", OfPart(expected.errors, p), OfPart(outcome.errors, p), true, name, report);
        // Statuses are optional: only those written down are compared.
        CompareList("status", OfPart(expected.statuses, p), OfPart(outcome.statuses, p), false, name, report);
    }
    if (outcome.timedOut && !expected.timeOut)
        report += "  the script was still running when the time limit of " + std::to_string(expected.timeLimitSeconds) +
                  " s (processor time) passed\n";
    if (expected.timeOut && !outcome.timedOut)
        report += "  expected a time-out, but the script ended\n";
    // The test has to precede the listing, which would otherwise give a matching run a non-empty
    // report.
    if (report.empty())
        return report;
    report += "what ran:\n";
    ListRun("output", outcome.output, expected, report);
    ListRun("error", outcome.errors, expected, report);
    ListRun("status", outcome.statuses, expected, report);
    if (outcome.timedOut)
        report += "  (stopped at the time limit)\n";
    return report;
}
