// Event projects ("NAME.sprj"): the text format's parser and its checks.
#include "platform/audio/plt_audio_internal.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace {

// Measured on the raw line, so a trailing comment counts towards it.
constexpr size_t kMaxLine = 4096;
// Limits a whole category path, not each of its parts; for a user property it counts the name
// after "user.".
constexpr size_t kMaxName = 128;
constexpr int kMaxPlaybacks = 256;

// Allows ASCII letters, digits, "_", "-" and "."; path also allows "/" between parts. So "sfx/ui"
// passes only as a path, while "sfx//ui", "/sfx" and "sfx/.ui" fail either way.
bool ValidName(const std::string& s, bool path)
{
    if (s.empty() || s.size() > kMaxName)
        return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.' || (path && c == '/');
        if (!ok)
            return false;
    }
    // No empty part and no part starting with a dot ("." and ".." included).
    return s.front() != '.' && (!path || (s.front() != '/' && s.back() != '/' && s.find("//") == std::string::npos &&
                                          s.find("/.") == std::string::npos));
}

// Leaves out untouched on failure, but a caller's own range check comes after the store.
bool ParseFloat(const std::string& s, float* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // A character left over refuses "1.5x" and also "abc", where strtod stops at the start. strtod
    // accepts "inf" and "nan", hence the finite check, and the limit keeps the value well inside a
    // float's range.
    if (*end || !std::isfinite(v) || std::fabs(v) > 1e9)
        return false;
    *out = float(v);
    return true;
}

// Decimal only, with the whole text used up. The lower bound is -2147483647, so the smallest
// 32-bit value is refused.
bool ParseInt(const std::string& s, int* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || v < -2147483647L || v > 2147483647L)
        return false;
    *out = int(v);
    return true;
}

bool ParseBool(const std::string& s, bool* out)
{
    if (s != "0" && s != "1")
        return false;
    *out = s == "1";
    return true;
}

// Sets one key of an event; false with the problem.
bool SetKey(pltAUDIO_EVENT_DEF* d, const std::string& key, const std::string& value, std::string* problem)
{
    // Most branches store first and judge afterwards. A refused value may therefore stay in the
    // event, which is harmless because the parser then drops the whole project. A repeated key
    // overwrites the earlier value, except "user." and "param", which append.
    bool ok = true;
    int i = 0;
    if (key == "bank")
        d->bank = value, ok = ValidName(value, false);
    else if (key == "sample")
        d->sample = value, ok = !value.empty() && value.size() < 40;
    else if (key == "category")
        d->category = value, ok = ValidName(value, true);
    else if (key == "mode")
        d->is3D = value == "3d", ok = value == "2d" || value == "3d";
    else if (key == "min")
        ok = ParseFloat(value, &d->minDistance) && d->minDistance > 0;
    else if (key == "max")
        ok = ParseFloat(value, &d->maxDistance) && d->maxDistance > 0;
    else if (key == "loop")
        ok = ParseBool(value, &d->loop);
    else if (key == "sustain")
        ok = ParseBool(value, &d->sustain);
    else if (key == "volume")
        ok = ParseFloat(value, &d->volume) && d->volume >= 0;
    else if (key == "pitch")
        ok = ParseFloat(value, &d->pitch) && d->pitch > 0;
    else if (key == "maxplay")
        ok = ParseInt(value, &d->maxPlaybacks) && d->maxPlaybacks >= 1 && d->maxPlaybacks <= kMaxPlaybacks;
    else if (key == "behaviour")
        d->behaviour = value == "fail" ? 1 : 0, ok = value == "steal" || value == "fail";
    else if (key == "headrel")
        ok = ParseBool(value, &d->headRelative);
    else if (key == "pan")
        ok = ParseFloat(value, &d->panLevel) && d->panLevel >= 0 && d->panLevel <= 1;
    else if (key.compare(0, 5, "user.") == 0) {
        ok = ValidName(key.substr(5), false) && ParseInt(value, &i);
        d->userProperties.emplace_back(key.substr(5), i);
    } else if (key == "param") {
        std::stringstream list(value);
        // "a,b" gives two parameters; "a,,b" fails on the empty name in the middle.
        for (std::string p; std::getline(list, p, ',');) {
            ok = ok && ValidName(p, false);
            d->parameters.push_back(p);
        }
        // An empty value yields no pieces at all, so the loop alone would not refuse it.
        ok = ok && !d->parameters.empty();
    } else {
        *problem = "unknown key \"" + key + "\"";
        return false;
    }
    if (!ok)
        *problem = "bad value \"" + value + "\" for \"" + key + "\"";
    return ok;
}

}   // namespace

// Works in two stages: the lines are read into desc with the checks that need one line or earlier
// duplicates, then references between entries are checked, so an event may stand before its bank,
// group or category. Only success writes out, and only failure writes error.
bool pltAudioParseProject(const std::string& fileName, const std::string& text, pltAUDIO_PROJECT_DESC* out,
                          std::string* error)
{
    pltAUDIO_PROJECT_DESC desc;
    // "master" is known from the start, so an event may name it, but it never enters
    // desc.categories, whose paths lie below it.
    std::set<std::string> categories{"master"};
    std::map<std::string, bool> banks;
    // Maps each group to its parent, empty at the top. The map sorts by name, so groupOrder keeps
    // the order of the text.
    std::map<std::string, std::string> parents;
    std::vector<std::string> groupOrder;
    std::set<std::string> events;
    // Runs parallel to desc.events, so the late checks can still name an event's line.
    std::vector<int> eventLines;
    bool header = false;
    size_t lineNumber = 0;
    auto fail = [&](size_t line, const std::string& problem) {
        *error = "project " + fileName + ": " + (line ? "line " + std::to_string(line) + ": " : "") + problem;
        return false;
    };
    // strtod and strtol stop at a NUL, so a number with one inside would otherwise pass as
    // complete.
    if (text.find('\0') != std::string::npos)
        return fail(0, "holds a NUL byte");
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        if (line.size() > kMaxLine)
            return fail(lineNumber, "longer than 4096 bytes");
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::stringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        // Blank and comment lines are skipped before this, so they may precede the header yet
        // still count in lineNumber.
        if (!header) {
            if (w.size() != 2 || w[0] != "sprj" || w[1] != "1")
                return fail(lineNumber, "not an event project (the first line must be \"sprj 1\")");
            header = true;
            continue;
        }
        const std::string& kind = w[0];
        if (kind == "category") {
            if (w.size() != 2 || !ValidName(w[1], true) || w[1] == "master")
                return fail(lineNumber, "a category line is \"category PATH\"");
            // Each prefix of the path is a category too.
            for (size_t at = 0; (at = w[1].find('/', at + 1)) != std::string::npos;)
                if (categories.insert(w[1].substr(0, at)).second)
                    desc.categories.push_back(w[1].substr(0, at));
            // Repeating a category is no error, unlike a bank or group: "sfx/ui" adds "sfx" and
            // "sfx/ui", and a later "category sfx" adds nothing. Prefixes go in first, so parents
            // precede children in desc.categories.
            if (categories.insert(w[1]).second)
                desc.categories.push_back(w[1]);
        } else if (kind == "bank") {
            if (w.size() < 2 || w.size() > 3 || !ValidName(w[1], false) || (w.size() == 3 && w[2] != "stream"))
                return fail(lineNumber, "a bank line is \"bank NAME [stream]\"");
            if (!banks.emplace(w[1], w.size() == 3).second)
                return fail(lineNumber, "the bank \"" + w[1] + "\" is given twice");
            desc.banks.emplace_back(w[1], w.size() == 3);
        } else if (kind == "group") {
            bool nested = w.size() == 4 && w[2] == "in";
            if ((w.size() != 2 && !nested) || !ValidName(w[1], false) || (nested && !ValidName(w[3], false)))
                return fail(lineNumber, "a group line is \"group NAME [in PARENT]\"");
            if (!parents.emplace(w[1], nested ? w[3] : "").second)
                return fail(lineNumber, "the group \"" + w[1] + "\" is given twice");
            groupOrder.push_back(w[1]);
        } else if (kind == "event") {
            if (w.size() < 3 || !ValidName(w[1], false) || !ValidName(w[2], false))
                return fail(lineNumber, "an event line is \"event GROUP NAME KEY=VALUE...\"");
            pltAUDIO_PROJECT_DESC::EVENT e;
            e.group = w[1];
            e.def.name = w[2];
            for (size_t i = 3; i < w.size(); ++i) {
                // Splits at the first "=", so "sample=a=b" gives the value "a=b".
                size_t eq = w[i].find('=');
                std::string problem;
                if (eq == std::string::npos)
                    return fail(lineNumber, "\"" + w[i] + "\" is not KEY=VALUE");
                if (!SetKey(&e.def, w[i].substr(0, eq), w[i].substr(eq + 1), &problem))
                    return fail(lineNumber, "event " + w[1] + "/" + w[2] + ": " + problem);
            }
            if (e.def.bank.empty() || e.def.sample.empty())
                return fail(lineNumber, "event " + w[1] + "/" + w[2] + " names no bank or sample");
            // Waits until all keys are read, so "min" and "max" may come in either order, and one
            // given alone is compared with the other's default.
            if (e.def.maxDistance < e.def.minDistance)
                return fail(lineNumber, "event " + w[1] + "/" + w[2] + ": the maximum distance is below the minimum");
            // Neither name can contain "/", so the joined key is unambiguous; two groups may each
            // have an event of the same name.
            if (!events.insert(w[1] + "/" + w[2]).second)
                return fail(lineNumber, "the event " + w[1] + "/" + w[2] + " is given twice");
            desc.events.push_back(std::move(e));
            eventLines.push_back(int(lineNumber));
        } else {
            return fail(lineNumber, "unknown line \"" + kind + "\"");
        }
    }
    if (!header)
        return fail(0, "empty (the first line must be \"sprj 1\")");
    // Groups: every parent known and no group inside itself; listed parents
    // first.
    for (const std::string& name : groupOrder) {
        std::string at = name;
        // Climbs from the group to the top. Each parent is looked up with count before it is used
        // as an index, so parents[at] never adds an entry.
        for (size_t depth = 0; !parents[at].empty(); ++depth) {
            at = parents[at];
            if (!parents.count(at))
                return fail(0, "the group \"" + name + "\" lies in the unknown group \"" + at + "\"");
            // The name test finds a loop the group is part of. The depth test ends a climb into a
            // loop further up: with a in b, b in c and c in b, the climb from a never returns to
            // a.
            if (at == name || depth > parents.size())
                return fail(0, "the group \"" + name + "\" lies inside itself");
        }
    }
    // Repeats passes over the text's order, placing groups whose parent is already placed. For
    // "group b in a" followed by "group a", the first pass places a and the second b. The climb
    // above must come first: with an unknown parent or a loop, this would never end.
    std::set<std::string> placed;
    while (placed.size() < groupOrder.size())
        for (const std::string& name : groupOrder)
            if (!placed.count(name) && (parents[name].empty() || placed.count(parents[name]))) {
                placed.insert(name);
                desc.groups.push_back({name, parents[name]});
            }
    for (size_t i = 0; i < desc.events.size(); ++i) {
        const auto& e = desc.events[i];
        std::string what = "event " + e.group + "/" + e.def.name;
        if (!parents.count(e.group))
            return fail(size_t(eventLines[i]), what + " lies in the unknown group \"" + e.group + "\"");
        if (!banks.count(e.def.bank))
            return fail(size_t(eventLines[i]), what + " names the unknown bank \"" + e.def.bank + "\"");
        if (!categories.count(e.def.category))
            return fail(size_t(eventLines[i]), what + " names the unknown category \"" + e.def.category + "\"");
    }
    *out = std::move(desc);
    return true;
}
