// The reader of ".gfx" movie files (platform/uikit/README.md): one item a
// line, blocks closed by "}", every size bounded.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/uikit/plt_ui_movie_data.h"

namespace {

// One word of a line. A bare word leaves key empty, and Tokenize refuses '=' with nothing before
// it, so an empty key can be tested as "not key=value". For example, text="a b" gives key text,
// text a b and quoted true.
struct TOKEN {
    std::string key;       // before the first unquoted '=' (key=value), else empty
    std::string text;      // the word, or the value of key=value, unescaped
    bool quoted = false;   // text was given in quotes
};

// The state one pass over a movie shares between the parse functions: where results go, which
// services fonts are read through, and the current line for messages. It holds references and
// borrowed pointers, so it must not outlive the call that builds it.
struct READER {
    const std::string& file;
    pltUI_MOVIE_DATA& movie;
    pltUI_FILE_OPENER* opener;
    pltUI_URL_BUILDER* urls;
    std::string* error;
    // Counted from 1. Read raises it before it looks at a line, and ParseAction and Read copy it
    // into the records they make.
    int line = 0;

    // Returns false so that a caller can report and give up in one statement. Without at, the
    // message carries the current line, as in "hud.gfx(12): ..."; checks that run after the last
    // line pass the line of the record at fault, and 0 stands for the file as a whole. A null
    // error drops the message but still fails.
    bool Fail(const std::string& problem, int at = -1)
    {
        if (error)
            *error = file + "(" + std::to_string(at < 0 ? line : at) + "): " + problem;
        return false;
    }
};

// Letters, digits and '_', not starting with a digit, 1 to 128 characters. The casts to uint8_t
// matter: the <cctype> functions are undefined for negative values, which a plain char can hold
// for bytes above 127.
bool IsName(const std::string& s)
{
    if (s.empty() || s.size() > 128 || !(std::isalpha(uint8_t(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(uint8_t(c)) || c == '_'))
            return false;
    return true;
}

// A dotted path of names ("topHUD.hud.ammo.text"), or "this" first.
bool IsPath(const std::string& s)
{
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        // On the last step dot is npos, and substr cuts the oversized count at the end of the
        // string. Empty steps fail in IsName, so "", "a..b" and "a." are not paths.
        if (!IsName(s.substr(start, dot - start)))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

// Splits a line into tokens; false with the problem on a quote left open
// or a bad escape. '#' outside quotes starts a comment.
bool Tokenize(const std::string& line, std::vector<TOKEN>& out, std::string& problem)
{
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // Tested where a token begins, so a '#' inside a word, as in a#b, stays part of that word.
        if (line[i] == '#')
            break;
        TOKEN t;
        std::string raw;
        bool seenEquals = false;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            char c = line[i];
            // Only the first '=' splits: a=b=c gives key a and text b=c. Clearing raw lets a
            // quoted value follow the '=', because a quote is accepted only while raw is empty.
            if (c == '=' && !seenEquals && !t.quoted) {
                seenEquals = true;
                t.key = raw;
                raw.clear();
                ++i;
                continue;
            }
            if (c != '"') {
                // A quoted value must be the end of its token, so "ab"c is refused rather than
                // joined.
                if (t.quoted) {
                    problem = "text after a closing quote";
                    return false;
                }
                raw += c;
                ++i;
                continue;
            }
            if (!raw.empty()) {
                problem = "a quote inside a word";
                return false;
            }
            t.quoted = true;
            ++i;
            bool closed = false;
            // Spaces, '#' and '=' are plain characters in here, which is how a value gets to hold
            // them. The loop sees one line at a time, so a quoted text cannot span lines and needs
            // \n for a line break.
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\') {
                    // A backslash as the last character leaves closed false and is reported as an
                    // open quote.
                    if (i >= line.size())
                        break;
                    char e = line[i++];
                    if (e == 'n')
                        raw += '\n';
                    else if (e == 't')
                        raw += '\t';
                    else if (e == '"' || e == '\\')
                        raw += e;
                    else {
                        problem = std::string("unknown escape \\") + e;
                        return false;
                    }
                } else {
                    raw += q;
                }
            }
            if (!closed) {
                problem = "a quote left open";
                return false;
            }
        }
        if (seenEquals && t.key.empty()) {
            problem = "'=' without a key";
            return false;
        }
        t.text = raw;
        out.push_back(std::move(t));
    }
    return true;
}

// The whole string must be consumed, so "12px" fails. The isfinite test turns away "inf", "nan"
// and values that overflow, such as 1e999. out may be written even when the result is false.
bool ParseNumber(const std::string& s, double& out)
{
    if (s.empty() || s.size() > 64)
        return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// Goes through double, so "3.0" and "1e2" are accepted as 3 and 100 while "2.5" is not. The range
// test comes before the cast because converting an out-of-range double to int is undefined.
bool ParseInt(const std::string& s, int low, int high, int& out)
{
    double d;
    if (!ParseNumber(s, d) || d < low || d > high || d != std::trunc(d))
        return false;
    out = int(d);
    return true;
}

bool ParseColor(const std::string& s, uint32_t& out)
{
    // Exactly eight digits, two a channel with red highest: FF8000FF becomes 0xFF8000FF. The
    // digits are checked first because strtoul by itself would also take a sign, leading spaces or
    // a "0x" prefix.
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (!std::isxdigit(uint8_t(c)))
            return false;
    out = uint32_t(std::strtoul(s.c_str(), nullptr, 16));
    return true;
}

// Turns one token into an operand. The order of the tests decides the meaning: quoted text is a
// string whatever it spells, so "true" in quotes is not a boolean, and the reserved words come
// before IsPath, which would accept them as names. e must arrive freshly built, as the literal
// branches leave its kind at LITERAL.
bool ParseExpr(READER& r, const TOKEN& t, pltUI_EXPR& e)
{
    if (!t.key.empty())
        return r.Fail("an operand cannot be key=value: '" + t.key + "='");
    const std::string& s = t.text;
    if (t.quoted) {
        e.literal = pltUI_VALUE(s);
        return true;
    }
    double number;
    if (s == "true" || s == "false") {
        e.literal = pltUI_VALUE(s == "true");
    } else if (s == "null") {
        e.literal = pltUI_VALUE::Null();
    } else if (s == "undefined") {
        e.literal = pltUI_VALUE();
    } else if (s == "this") {
        e.kind = pltUI_EXPR::THIS;
    } else if (s == "[]") {
        e.kind = pltUI_EXPR::NEW_ARRAY;
    } else if (!s.empty() && s[0] == '$') {
        // For "$0.num1" dot is 2, so index is "0" and the path is "num1". For "$1" there is no dot
        // and the path stays empty, meaning the argument itself.
        size_t dot = s.find('.');
        std::string index = s.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
        if (!ParseInt(index, 0, 255, e.arg) || (dot != std::string::npos && !IsPath(s.substr(dot + 1))))
            return r.Fail("bad argument '" + s + "' (\"$N\" or \"$N.member\")");
        e.kind = pltUI_EXPR::ARG;
        if (dot != std::string::npos)
            e.path = s.substr(dot + 1);
    } else if (ParseNumber(s, number)) {
        e.literal = pltUI_VALUE(number);
    } else if (IsPath(s)) {
        e.kind = pltUI_EXPR::PATH;
        e.path = s;
    } else {
        return r.Fail("bad operand '" + s + "'");
    }
    return true;
}

// One action line into list.
bool ParseAction(READER& r, const std::vector<TOKEN>& tokens, pltUI_ACTION_LIST& list)
{
    // Counts one list, not the movie: each function and each frame block has its own allowance.
    if (list.size() >= pltUI_MOVIE_MAX_ACTIONS)
        return r.Fail("more than " + std::to_string(pltUI_MOVIE_MAX_ACTIONS) + " actions in one list");
    const std::string& word = tokens[0].text;
    // One row an action: its word, its code and how many operands may follow the target. A new
    // action needs a row here as well as its OP value.
    struct OP_ROW {
        const char* word;
        pltUI_ACTION::OP op;
        size_t minArgs, maxArgs;
    };
    static const OP_ROW kOps[] = {
        {"set", pltUI_ACTION::SET, 1, 1},
        {"goto", pltUI_ACTION::GOTO, 1, 1},
        {"stop", pltUI_ACTION::STOP, 0, 0},
        {"play", pltUI_ACTION::PLAY, 0, 0},
        {"external", pltUI_ACTION::EXTERNAL, 0, 64},
        {"call", pltUI_ACTION::CALL, 0, 64},
    };
    const OP_ROW* row = nullptr;
    for (const OP_ROW& o : kOps)
        if (word == o.word && !tokens[0].quoted && tokens[0].key.empty())
            row = &o;
    if (!row)
        return r.Fail("unknown action '" + word + "'");
    // The target must be a bare word; a quoted one is refused even if its text would be a valid
    // path.
    if (tokens.size() < 2 || tokens[1].quoted || !tokens[1].key.empty())
        return r.Fail(word + ": a target is missing");
    // The action word and the target are not operands: "set hud.ammo.text $0" has three tokens and
    // one operand.
    size_t argCount = tokens.size() - 2;
    if (argCount < row->minArgs || argCount > row->maxArgs)
        return r.Fail(word + ": " + std::to_string(argCount) + " operands (" + std::to_string(row->minArgs) + " to " +
                      std::to_string(row->maxArgs) + " expected)");
    pltUI_ACTION action(&r.movie.heap);
    action.op = row->op;
    action.line = r.line;
    const std::string& target = tokens[1].text;
    // "." stands alone as a target for the actions that work on a clip or function. SET cannot
    // take it, because the last step of its path has to name the member that is written.
    bool targetOk = IsPath(target) || (target == "." && row->op != pltUI_ACTION::SET);
    // Replaces the path test for external calls, so characters that IsPath refuses, such as '-' or
    // ':', may appear in the method name.
    if (row->op == pltUI_ACTION::EXTERNAL)   // any method name the program knows
        targetOk = !target.empty() && target.size() <= 128 && target.find_first_of("\"\\") == std::string::npos;
    if (!targetOk)
        return r.Fail(word + ": bad target '" + target + "'");
    action.target = target;
    // The action is built apart and joins the list only after all of its operands parse, so a
    // failing line leaves the list as it was.
    for (size_t i = 2; i < tokens.size(); ++i) {
        pltUI_EXPR e(&r.movie.heap);
        if (!ParseExpr(r, tokens[i], e))
            return false;
        action.args.push_back(std::move(e));
    }
    list.push_back(std::move(action));
    return true;
}

bool ParseBlendMode(std::string_view word, pltUI_BLEND_MODE& out)
{
    // The position gives the value: the first word becomes 1 and "multiply", the third, becomes 3.
    // The order must therefore follow pltUI_BLEND_MODE, and a word put in the middle shifts the
    // ones after it.
    static const char* const kModes[] = {"normal", "layer",    "multiply", "screen", "lighten", "darken",  "difference",
                                         "add",    "subtract", "invert",   "alpha",  "erase",   "overlay", "hardlight"};
    for (size_t i = 0; i < std::size(kModes); ++i)
        if (word == kModes[i]) {
            out = pltUI_BLEND_MODE(i + 1);
            return true;
        }
    return false;
}

// The attributes of a clip line (x= y= w= h= ...) onto node.
bool ParseAttributes(READER& r, const std::vector<TOKEN>& tokens, size_t first, size_t end, pltUI_NODE& node)
{
    for (size_t i = first; i < end; ++i) {
        const TOKEN& t = tokens[i];
        if (t.key.empty())
            return r.Fail("'" + t.text + "' is not key=value");
        double n = 0.0;
        // Worked out for each attribute but enforced only by needNumber, so a text value that is
        // no number does no harm here. Quoted numbers and magnitudes above 1e7 do not count as
        // numbers.
        bool number = !t.quoted && ParseNumber(t.text, n) && std::abs(n) <= 1e7;
        auto needNumber = [&](float& out) {
            if (!number)
                return r.Fail(t.key + ": a number is expected, not '" + t.text + "'");
            out = float(n);
            return true;
        };
        bool ok = true;
        if (t.key == "x")
            ok = needNumber(node.rect.left);
        else if (t.key == "y")
            ok = needNumber(node.rect.top);
        else if (t.key == "w")
            ok = needNumber(node.rect.width);
        else if (t.key == "h")
            ok = needNumber(node.rect.height);
        else if (t.key == "alpha")
            ok = needNumber(node.alpha);
        else if (t.key == "visible") {
            if (t.text != "0" && t.text != "1")
                return r.Fail("visible: 0 or 1 is expected");
            node.visible = t.text == "1";
        } else if (t.key == "color") {
            if (!ParseColor(t.text, node.color))
                return r.Fail("color: RRGGBBAA in hexadecimal is expected, not '" + t.text + "'");
        } else if (t.key == "blend") {
            if (!ParseBlendMode(t.text, node.blend))
                return r.Fail("blend: a blend mode is expected, not '" + t.text + "'");
        } else if (t.key == "src" && (node.kind == pltUI_NODE_IMAGE || node.kind == pltUI_NODE_VIDEO)) {
            node.image = t.text;
        } else if (t.key == "loop" && node.kind == pltUI_NODE_VIDEO) {
            if (t.text != "0" && t.text != "1")
                return r.Fail("loop: 0 or 1 is expected");
            node.loop = t.text == "1";
        } else if (t.key == "font" && node.kind == pltUI_NODE_TEXT) {
            node.font = t.text;
        } else if (t.key == "size" && node.kind == pltUI_NODE_TEXT) {
            ok = needNumber(node.size);
            // ok is tested first so that a value that was no number keeps the message needNumber
            // gave.
            if (ok && (node.size < 1.0f || node.size > 1024.0f))
                return r.Fail("size: 1 to 1024 pixels");
        } else if (t.key == "text" && node.kind == pltUI_NODE_TEXT) {
            node.text = t.text;
        } else {
            return r.Fail("unknown attribute '" + t.key + "'");
        }
        if (!ok)
            return false;
    }
    return true;
}

// Loads a font while the movie is being read, so a missing or unusable font file fails the whole
// movie. Names must be unique within the movie.
bool ReadFont(READER& r, const std::vector<TOKEN>& tokens)
{
    if (tokens.size() != 3 || !IsName(tokens[1].text) || !tokens[2].quoted)
        return r.Fail("font: NAME \"FILE\" is expected");
    if (r.movie.fonts.size() >= pltUI_MOVIE_MAX_FONTS)
        return r.Fail("more than " + std::to_string(pltUI_MOVIE_MAX_FONTS) + " fonts");
    for (auto& f : r.movie.fonts)
        if (f->GetName() == tokens[1].text)
            return r.Fail("a second font '" + tokens[1].text + "'");
    // A font file beside the movie unless it names its own folder.
    std::string path = tokens[2].text;
    // Whatever does not start with '/' is taken relative to the movie's folder: in "ui/hud.gfx",
    // "a.ttf" becomes "ui/a.ttf" and "fonts/a.ttf" becomes "ui/fonts/a.ttf". A movie name without
    // a slash leaves the path unchanged.
    size_t slash = r.file.find_last_of("/\\");
    if (slash != std::string::npos && !path.empty() && path[0] != '/')
        path = r.file.substr(0, slash + 1) + path;
    // Runs after the folder is added, so the builder receives the joined path, and the messages
    // below show its result.
    if (r.urls)
        path = r.urls->BuildUrl(path);
    std::vector<uint8_t> bytes;
    // Without an opener a font counts as missing, so a movie with a font line cannot be read then.
    pltUI_OPEN_RESULT opened = r.opener ? r.opener->Read(path, pltUI_FONT_MAX_BYTES, bytes) : pltUI_OPEN_MISSING;
    if (opened == pltUI_OPEN_MISSING)
        return r.Fail("font '" + tokens[1].text + "': cannot read " + path);
    if (opened == pltUI_OPEN_TOO_LARGE)
        return r.Fail("font '" + tokens[1].text + "': " + path + " is larger than " +
                      std::to_string(pltUI_FONT_MAX_BYTES) + " bytes");
    std::string reason;
    auto font = pltUI_FONT::Create(tokens[1].text, std::move(bytes), &reason);
    if (!font)
        return r.Fail("font '" + tokens[1].text + "': FreeType refuses " + path + ": " + reason);
    r.movie.fonts.push_back(std::move(font));
    return true;
}

// One open block: a clip (node) or an action list of a function or frame.
struct BLOCK {
    int node;
    // Points into a function or frame record of the node. It stays valid because an open action
    // list takes nothing but actions until its '}', so neither the nodes nor the vectors holding
    // the list can grow meanwhile.
    pltUI_ACTION_LIST* actions;   // null for a clip
    int line;
};

// Goes through the text once, with a stack of open blocks: the top block decides whether a line is
// an action or an item of a clip. The first problem ends the read. Checks that need the whole
// timeline wait until the last line has been read.
bool Read(READER& r, std::string_view text)
{
    pltUI_MOVIE_DATA& m = r.movie;
    if (text.size() > pltUI_MOVIE_MAX_BYTES)
        return r.Fail("larger than " + std::to_string(pltUI_MOVIE_MAX_BYTES) + " bytes", 0);
    if (text.find('\0') != std::string_view::npos)
        return r.Fail("a NUL byte", 1 + int(std::count(text.begin(), text.begin() + long(text.find('\0')), '\n')));
    // The heap is passed by hand here and wherever a record is made: the node types declare no
    // allocator_type, so a pmr vector does not hand its own resource on to their strings and
    // lists.
    m.nodes.emplace_back(&m.heap);
    m.nodes[0].name = "_level0";
    // _level0 is the bottom block and is never popped, so open.back() is valid on every line and a
    // size of 1 means that nothing is left to close.
    std::vector<BLOCK> open{{0, nullptr, 1}};
    std::vector<TOKEN> tokens;
    std::string problem;
    bool header = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        ++r.line;
        // Tested before the line is copied, which bounds both the copy and the tokens made from
        // it.
        if (end - at > pltUI_MOVIE_MAX_LINE)
            return r.Fail("a line longer than " + std::to_string(pltUI_MOVIE_MAX_LINE) + " bytes");
        std::string line(text.substr(at, end - at));
        // Steps over the line break. For a last line without one, at ends up past the size and the
        // loop stops.
        at = end + 1;
        if (!Tokenize(line, tokens, problem))
            return r.Fail(problem);
        if (tokens.empty())
            continue;
        const std::string& word = tokens[0].text;
        // Blank lines and comments have been skipped by now, so they may stand above "gfx 1".
        if (!header) {
            if (tokens.size() != 2 || word != "gfx" || tokens[1].text != "1")
                return r.Fail("not a movie: the first line must be \"gfx 1\"");
            header = true;
            continue;
        }
        // A reference into open, which a push_back may leave dangling. The node index is therefore
        // copied out before any block is opened.
        BLOCK& top = open.back();
        if (word == "}" && tokens.size() == 1 && !tokens[0].quoted) {
            if (open.size() == 1)
                return r.Fail("'}' closes nothing");
            open.pop_back();
            continue;
        }
        // Must come before the item words below: inside an action list, words such as "frame" or
        // "clip" are unknown actions.
        if (top.actions) {
            if (!ParseAction(r, tokens, *top.actions))
                return false;
            continue;
        }
        // For "clip hud x=10 {" there are four tokens and argEnd is 3, so x=10 is the one
        // attribute. A quoted "{" is ordinary text and opens nothing.
        bool opensBlock = tokens.size() > 1 && tokens.back().text == "{" && !tokens.back().quoted;
        size_t argEnd = tokens.size() - (opensBlock ? 1 : 0);
        // open counts _level0 too, so the limit includes it. Function and frame blocks count as
        // levels as well.
        if (opensBlock && int(open.size()) >= pltUI_MOVIE_MAX_DEPTH)
            return r.Fail("nested deeper than " + std::to_string(pltUI_MOVIE_MAX_DEPTH));
        int nodeIndex = top.node;
        if (word == "stage") {
            double w, h, rate;
            // The order matters: each number is parsed before the range tests read it, and ||
            // stops at the first failure, so w, h and rate are never read unset.
            if (nodeIndex != 0 || tokens.size() != 4 || !ParseNumber(tokens[1].text, w) ||
                !ParseNumber(tokens[2].text, h) || !ParseNumber(tokens[3].text, rate) || w < 1 || h < 1 || w > 16384 ||
                h > 16384 || rate <= 0 || rate > 1000)
                return r.Fail("stage: WIDTH HEIGHT RATE at the top is expected (1-16384 pixels, up to 1000 frames/s)");
            m.width = float(w);
            m.height = float(h);
            m.frameRate = float(rate);
        } else if (word == "font") {
            if (nodeIndex != 0 || opensBlock)
                return r.Fail("font: only at the top");
            if (!ReadFont(r, tokens))
                return false;
        } else if (word == "frames") {
            int n;
            if (tokens.size() != 2 || opensBlock || !ParseInt(tokens[1].text, 1, pltUI_MOVIE_MAX_FRAMES, n))
                return r.Fail("frames: a count of 1 to " + std::to_string(pltUI_MOVIE_MAX_FRAMES) + " is expected");
            m.nodes[size_t(nodeIndex)].frames = n;
        } else if (word == "label") {
            int n;
            // Only the general bound is checked here, since the frames line of this clip may still
            // follow. The comparison with the real count is at the end of Read.
            if (tokens.size() != 3 || opensBlock || !IsName(tokens[1].text) ||
                !ParseInt(tokens[2].text, 1, pltUI_MOVIE_MAX_FRAMES, n))
                return r.Fail("label: NAME FRAME is expected");
            m.nodes[size_t(nodeIndex)].labels.push_back({std::pmr::string(tokens[1].text, &m.heap), n, r.line});
        } else if (word == "function") {
            if (tokens.size() != 3 || !opensBlock || !IsName(tokens[1].text))
                return r.Fail("function: NAME { is expected");
            auto& functions = m.nodes[size_t(nodeIndex)].functions;
            for (auto& f : functions)
                if (std::string_view(f.name) == tokens[1].text)
                    return r.Fail("a second function '" + tokens[1].text + "' in one clip");
            functions.push_back({std::pmr::string(tokens[1].text, &m.heap), pltUI_ACTION_LIST(&m.heap)});
            // The address is taken after the push_back, which may have moved the earlier
            // functions.
            open.push_back({nodeIndex, &functions.back().actions, r.line});
        } else if (word == "frame") {
            int n;
            if (tokens.size() != 3 || !opensBlock || !ParseInt(tokens[1].text, 1, pltUI_MOVIE_MAX_FRAMES, n))
                return r.Fail("frame: NUMBER { is expected");
            auto& frames = m.nodes[size_t(nodeIndex)].frameActions;
            // Unlike functions, a second block for the same frame is accepted and kept as its own
            // record, in file order.
            frames.push_back({n, r.line, pltUI_ACTION_LIST(&m.heap)});
            open.push_back({nodeIndex, &frames.back().actions, r.line});
        } else {
            static const std::pair<const char*, pltUI_NODE_KIND> kKinds[] = {
                {"clip", pltUI_NODE_CLIP}, {"rect", pltUI_NODE_RECT}, {"image", pltUI_NODE_IMAGE},
                {"text", pltUI_NODE_TEXT}, {"mask", pltUI_NODE_MASK}, {"video", pltUI_NODE_VIDEO}};
            const pltUI_NODE_KIND* kind = nullptr;
            for (auto& k : kKinds)
                if (word == k.first && !tokens[0].quoted && tokens[0].key.empty())
                    kind = &k.second;
            if (!kind)
                return r.Fail("unknown clip kind '" + word + "'");
            if (tokens.size() < 2 || !tokens[1].key.empty() || !IsName(tokens[1].text))
                return r.Fail(word + ": a name is expected");
            const bool holder = *kind == pltUI_NODE_CLIP || *kind == pltUI_NODE_MASK;
            // Both directions are errors: a clip or mask without '{', and a rect, image, text or
            // video with one.
            if (holder != opensBlock)
                return r.Fail(holder ? word + ": the line must end with '{'"
                                     : word + ": only a clip or a mask opens a block");
            // Masks do not nest: none in a clip that holds one, inside one,
            // or inside what one masks.
            if (*kind == pltUI_NODE_MASK)
                for (int a = nodeIndex; a >= 0; a = m.nodes[size_t(a)].parent)
                    if (m.nodes[size_t(a)].holdsMask)
                        return r.Fail("mask: a second mask in a clip, or one inside a mask or what it masks");
            if (m.nodes.size() >= pltUI_MOVIE_MAX_CLIPS)
                return r.Fail("more than " + std::to_string(pltUI_MOVIE_MAX_CLIPS) + " clips");
            // Names are unique among siblings, so a path finds at most one child at each step; the
            // same name may be used again under another clip.
            for (int child : m.nodes[size_t(nodeIndex)].children)
                if (std::string_view(m.nodes[size_t(child)].name) == tokens[1].text)
                    return r.Fail("a second clip '" + tokens[1].text + "' in '" +
                                  std::string(m.nodes[size_t(nodeIndex)].name) + "'");
            pltUI_NODE node(&m.heap);
            node.kind = *kind;
            node.line = r.line;
            node.parent = nodeIndex;
            node.name = tokens[1].text;
            if (!ParseAttributes(r, tokens, 2, argEnd, node))
                return false;
            // The index the node is about to get. Nodes are appended in file order, so a parent
            // has a lower index than its children, and children keep the order of the file.
            int index = int(m.nodes.size());
            m.nodes.push_back(std::move(node));
            // The parent is looked up again by index because the push_back above may have moved
            // all nodes.
            m.nodes[size_t(nodeIndex)].children.push_back(index);
            m.nodes[size_t(nodeIndex)].holdsMask |= *kind == pltUI_NODE_MASK;
            m.hasVideo |= *kind == pltUI_NODE_VIDEO;
            if (opensBlock)
                open.push_back({index, nullptr, r.line});
        }
    }
    if (!header)
        return r.Fail("not a movie: the first line must be \"gfx 1\"", 1);
    // Names the innermost open block and the line that opened it, usually the one that lacks its
    // '}'.
    if (open.size() > 1) {
        const BLOCK& b = open.back();
        std::string what = b.actions ? "an action list" : "clip '" + std::string(m.nodes[size_t(b.node)].name) + "'";
        return r.Fail("the file ends inside " + what + " opened on line " + std::to_string(b.line));
    }
    // Labels name frames of their timeline.
    for (const pltUI_NODE& n : m.nodes) {
        for (const auto& l : n.labels)
            if (l.frame > n.frames)
                return r.Fail("label '" + std::string(l.name) + "' is past the last frame of '" + std::string(n.name) +
                                  "'",
                              l.line);
        for (const auto& f : n.frameActions)
            if (f.frame > n.frames)
                return r.Fail("frame " + std::to_string(f.frame) + " is past the last frame of '" +
                                  std::string(n.name) + "'",
                              f.line);
    }
    return true;
}

}   // namespace

// Returns the whole movie or null, never a partial one; on failure error, if given, holds the
// message. The movie keeps a reference to heap and allocates its nodes there, so heap must outlive
// it. opener and urls may be null and are used only during the call.
std::unique_ptr<pltUI_MOVIE_DATA> pltUiReadMovie(const std::string& name, std::string_view text, pltUI_HEAP& heap,
                                                 pltUI_FILE_OPENER* opener, pltUI_URL_BUILDER* urls, std::string* error)
{
    auto movie = std::make_unique<pltUI_MOVIE_DATA>(heap);
    movie->fileName = name;
    READER r{name, *movie, opener, urls, error};
    if (!Read(r, text))
        return nullptr;
    return movie;
}
