// Fuzz target for destination expressions: the input (up to its first zero,
// as a script's text ends) is parsed. Every answer is either tokens that
// cover the text's non-separators in order, each of its kind's form, or one
// of the three error texts with a position inside the text where such a
// token starts (what comes before it parsing cleanly). Each token then goes
// through the candidate lookup and the filter of a small level: a false
// answer always carries a reason, every candidate names a waypoint.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/nav/nav_destination.h"
#include "engine/nav/nav_manager.h"
#include "fuzz/fuzz_check.h"

namespace {

// The manager pointer can be changed while the host stays installed.
class HOST : public navAI_HOST {
public:
    navMANAGER* GetNavManager() const override { return manager; }
    navMANAGER* manager = nullptr;
};

class AGENT : public navDEST_AGENT {
public:
    bool UsesNavSystems() const override { return navSystems; }
    uint32_t GetNodeMask() const override { return 0x8; }
    int32_t GetOwnerId() const override { return 1; }
    // Ids give 0, 30 or 60 by their remainder modulo 3, and the comparison is strict: a limit of
    // 30 keeps only ids divisible by 3, a limit of 0 keeps none.
    void FilterByCover(float limit, const dsVECTOR<navCANDIDATE_COST>& candidates,
                       dsVECTOR<navCANDIDATE_COST>& kept) const override
    {
        for (const navCANDIDATE_COST& pair : candidates)
            if (float(pair.id % 3) * 30.0f < limit)
                kept.Push(pair);
    }
    bool navSystems = true;
};

bool IsSeparator(char c) { return c == ' ' || c == ','; }

// The token has its kind's form.
bool WellFormed(const std::string& token)
{
    // front() on an empty string is undefined, so this test comes first.
    if (token.empty())
        return false;
    const char first = token.front();
    if (first == '(' || first == '{') {
        const char close = first == '(' ? ')' : '}';
        // The first closing character must also be the last one: "(a b)" passes, "(a)b)" does not.
        return token.size() >= 2 && token.back() == close && token.find(close) == token.size() - 1;
    }
    // An opening bracket after the first character is accepted, so "a(b" passes and "a)" fails.
    return token.find_first_of(" ,)") == std::string::npos;
}

// Walks the text with one cursor. For "a, (b c)" it matches "a" at 0, skips two separators,
// matches "(b c)" at 3 and ends at 8, the text's size.
void CheckTokens(const std::string& text, const dsVECTOR<dsSTRING>& tokens)
{
    size_t at = 0;
    for (const dsSTRING& token : tokens) {
        const std::string piece(token.CStr(), size_t(token.Length()));
        tvxfuzz::Check(WellFormed(piece));
        while (at < text.size() && IsSeparator(text[at]))
            ++at;
        tvxfuzz::Check(text.compare(at, piece.size(), piece) == 0);
        at += piece.size();
    }
    // Catches a dropped last token: "a b" answered with only "a" leaves the "b" here.
    for (; at < text.size(); ++at)
        tvxfuzz::Check(IsSeparator(text[at]));
}

void CheckError(const std::string& text, const dsVECTOR<dsSTRING>& tokens, const dsSTRING& error)
{
    tvxfuzz::Check(tokens.IsEmpty());
    struct FORM {
        const char* format;
        // The character the text must have at the reported position.
        char opens;
    };
    const FORM forms[] = {
        {"incorrect wp set at %d", '('}, {"incorrect nav system name %d", '{'}, {"incorrect wp name at %d", ')'}};
    int matched = 0;
    for (const FORM& form : forms) {
        int position = -1;
        int length = 0;
        // %n stores how many characters were read and is not counted in sscanf's result, so
        // comparing it with the error's length rejects trailing text.
        const std::string pattern = std::string(form.format) + "%n";
        if (std::sscanf(error.CStr(), pattern.c_str(), &position, &length) != 1 || length != error.Length())
            continue;
        // Printing the number again rejects spellings sscanf tolerates, such as "+5", "05" or
        // extra spaces.
        tvxfuzz::Check(dsStrFormat(form.format, position) == error);
        tvxfuzz::Check(position >= 0 && size_t(position) < text.size() && text[size_t(position)] == form.opens);
        dsVECTOR<dsSTRING> before;
        dsSTRING beforeError;
        // For "a )b" the position is 2, and "a " must parse.
        tvxfuzz::Check(navParseDestination(text.substr(0, size_t(position)).c_str(), before, beforeError));
        ++matched;
    }
    tvxfuzz::Check(matched == 1);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The bounded copy above supplies the terminating zero that this cut relies on.
    const std::string text(bytes.c_str());
    dsVECTOR<dsSTRING> tokens;
    // A marker value: a successful parse must leave it untouched.
    dsSTRING error("unknown error");
    if (!navParseDestination(text.c_str(), tokens, error)) {
        CheckError(text, tokens, error);
        return 0;
    }
    tvxfuzz::Check(error == "unknown error");
    CheckTokens(text, tokens);

    navMANAGER manager;
    HOST host;
    host.manager = &manager;
    navSetAiHost(&host);
    manager.Reset();
    navSYSTEM* system = manager.AddSystem("ns");
    for (const char* name : {"a", "ab", "b", "c"}) {
        navNODE node{dsSTRING(name)};
        node.flags = name[0] == 'c' ? navNODE_BLOCKED_B : navNODE_ACTIVE;
        const int32_t id = manager.AddWaypoint(node);
        // "a", "ab" and the blocked "c" join the system; "b" stays outside it.
        if (name[0] != 'b')
            system->AddNode(uint16_t(id));
    }
    system->FindOrCreateNodeSet("a");
    AGENT agent;
    for (const bool navSystems : {true, false}) {
        // Keeps the agent's answer in step with the flag passed to the lookup.
        agent.navSystems = navSystems;
        for (const dsSTRING& token : tokens) {
            if (navIsSystemToken(token))
                continue;
            dsVECTOR<uint16_t> ids;
            dsSTRING reason;
            if (!navCollectDestinationToken(token, system, navSystems, ids, reason))
                tvxfuzz::Check(!reason.IsEmpty());
            for (const uint16_t id : ids)
                tvxfuzz::Check(id < manager.WaypointCount());
            for (const bool hideouts : {false, true}) {
                // The filter edits its list in place, so each pass starts from a fresh copy.
                dsVECTOR<uint16_t> kept = ids;
                dsSTRING why;
                const bool any = navFilterDestinationNodes(agent, kept, hideouts, token, why);
                // Holds for an empty candidate list too: the answer must be false, with a reason.
                tvxfuzz::Check(any == !kept.IsEmpty() && any == why.IsEmpty());
                tvxfuzz::Check(kept.Count() <= ids.Count());
            }
        }
    }
    // The host is a local, so its pointer must not stay installed after the return.
    navSetAiHost(nullptr);
    return 0;
}
