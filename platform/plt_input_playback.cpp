/*
 * Parses a text of input events stamped with frame numbers and replays them, frame by frame, onto
 * the fake devices. Read cuts the text into lines and words, and ParseEvent turns each line into
 * an event, first settling which form it has and how many words that takes, then converting the
 * values. PlayUpTo later walks the stored events with a cursor and PlayEvent makes the matching
 * change to the fake. Ranges and names are checked while reading, so playing uses the stored
 * numbers as array indexes without looking again. A new Read drops the old events and rewinds the
 * cursor.
 */
#include "platform/plt_input_playback.h"

#include <SDL.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/plt_input.h"
#include "platform/plt_input_fake.h"
#include "platform/plt_input_keys.h"

namespace {

// Words of a line looked at: one more than the longest event has, to
// report an extra one.
constexpr int kMaxWords = 6;

// The error texts in ParseEvent spell out this limit and the next as digits, so a change here
// needs the same change there.
constexpr int32_t kMaxMotion = 1000000;
constexpr int32_t kMaxNotches = 1000;

// Short key names and the keyboard's names they stand for.
constexpr const char* kShortKeyNames[][2] = {
    {"Enter", "Return"},     {"LShift", "Left Shift"}, {"RShift", "Right Shift"}, {"LCtrl", "Left Ctrl"},
    {"RCtrl", "Right Ctrl"}, {"LAlt", "Left Alt"},     {"RAlt", "Right Alt"},
};

// In the order of pltPAD_BUTTON.
constexpr const char* kPadButtonNames[] = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "left_stick",
    "right_stick",
    "left_shoulder",
    "right_shoulder",
    "dpad_up",
    "dpad_down",
    "dpad_left",
    "dpad_right",
};
// Catches a missing or extra name, but not two names swapped: a name's position is the button
// index written to the pad.
static_assert(std::size(kPadButtonNames) == pltPAD_BUTTONS);

// In the order of pltPLAYBACK_AXIS.
constexpr const char* kPadAxisNames[] = {"left_x", "left_y", "right_x", "right_y", "left_trigger", "right_trigger"};
static_assert(std::size(kPadAxisNames) == pltPLAYBACK_AXES);
// Pointers to members let an axis index pick its field of the pad state, so this table must keep
// the same order as the names above.
constexpr int16_t pltPAD_STATE::*kPadAxes[] = {&pltPAD_STATE::leftX,       &pltPAD_STATE::leftY,
                                               &pltPAD_STATE::rightX,      &pltPAD_STATE::rightY,
                                               &pltPAD_STATE::leftTrigger, &pltPAD_STATE::rightTrigger};
static_assert(std::size(kPadAxes) == pltPLAYBACK_AXES);

// The sizes are compared first because a word is a slice of the text with no terminator. With
// equal sizes strncasecmp stays inside the word, and a mere beginning such as "dow" does not pass
// for "down".
bool WordIs(std::string_view word, const char* name)
{
    return word.size() == strlen(name) && strncasecmp(word.data(), name, word.size()) == 0;
}

std::string Quoted(std::string_view word)
{
    std::string text(1, '\'');
    text.append(word);
    text += '\'';
    return text;
}

// A whole number in plain decimal digits, an optional '-' ahead, from lo to hi.
bool ParseWhole(std::string_view word, int64_t lo, int64_t hi, int32_t& out)
{
    // Read as 64 bits so that a number too big for int32_t is still seen whole and refused by the
    // range. One too big even for 64 bits comes back as an error status.
    int64_t value = 0;
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Comparing `end` with the word's end refuses trailing characters, as in "12a". `out` is left
    // alone on failure.
    if (status != std::errc() || end != word.data() + word.size() || value < lo || value > hi)
        return false;
    out = int32_t(value);
    return true;
}

// from_chars ignores the locale, so the decimal point is '.' on every machine. "inf" parses, but
// then fails the range.
bool ParseReal(std::string_view word, double lo, double hi, double& out)
{
    double value = 0.0;
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Also refuses NaN, which no comparison lets through.
    if (status != std::errc() || end != word.data() + word.size() || !(value >= lo && value <= hi))
        return false;
    out = value;
    return true;
}

// "down" 1, "up" 0.
bool ParseDown(std::string_view word, int32_t& out)
{
    // Any word other than "down" stores 0, so `out` means something only when the result is true.
    out = WordIs(word, "down") ? 1 : 0;
    return out == 1 || WordIs(word, "up");
}

// A key code from its hex form or its name; 0 with the reason when there
// is none.
int32_t ParseKey(std::string_view word, std::string& message)
{
    // A bare "0x" has no digits and goes on to the name lookup. So does "1", which is the key
    // named 1 and not code 1.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        uint32_t code = 0;
        const char* digits = word.data() + 2;
        const auto [end, status] = std::from_chars(digits, word.data() + word.size(), code, 16);
        // The prefix was skipped because from_chars does not take it in base 16: "0x11" gives 17.
        // The code is not looked up in the key table, so a code that no SDL scancode has is
        // accepted too.
        if (status == std::errc() && end == word.data() + word.size() && code >= 1 && code <= 0xFF)
            return int32_t(code);
        message = "bad key code " + Quoted(word) + ": 0x01 to 0xFF";
        return 0;
    }
    // SDL needs a terminated string, and the underscores are replaced in place, hence the copy.
    std::string name(word);
    for (const auto& pair : kShortKeyNames) {
        if (WordIs(word, pair[0]))
            name = pair[1];
    }
    for (char& c : name) {
        if (c == '_')
            c = ' ';
    }
    // Follows a name through both tables: "LShift" becomes "Left Shift", then SDL_SCANCODE_LSHIFT,
    // then 0x2A. A name SDL does not know gives the unknown scancode and so 0, as does a key SDL
    // knows but the key table lacks.
    const int32_t code = pltKeyCodeFromScancode(SDL_GetScancodeFromName(name.c_str()));
    if (code == 0)
        message = "unknown key " + Quoted(word);
    return code;
}

// The index of the word in a table of names, or -1.
template <size_t N>
int32_t FindName(std::string_view word, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (WordIs(word, names[i]))
            return int32_t(i);
    }
    return -1;
}

// One line's event from its words (at least two): false with the reason.
bool ParseEvent(const std::string_view* words, int count, pltPLAYBACK_EVENT& event, std::string& message)
{
    // Fields that the event's kind does not use stay 0.
    event = pltPLAYBACK_EVENT{};
    if (!ParseWhole(words[0], 1, pltPLAYBACK_MAX_FRAME, event.frame)) {
        message =
            "bad frame " + Quoted(words[0]) + ": a whole number from 1 to " + std::to_string(pltPLAYBACK_MAX_FRAME);
        return false;
    }
    if (count < 2) {
        message = "a frame without an event";
        return false;
    }
    const std::string_view verb = words[1];
    // The form of the event, for a line with too few or too many words.
    const char* form = nullptr;
    // Counts all words of the line, the frame and the verb included: "5 key W down" has 4.
    int wanted = 0;
    if (WordIs(verb, "key")) {
        form = "FRAME key KEY down|up";
        wanted = 4;
    } else if (WordIs(verb, "focus")) {
        form = "FRAME focus in|out";
        wanted = 3;
    } else if (WordIs(verb, "mouse") && count >= 3) {
        const std::string_view what = words[2];
        if (WordIs(what, "move")) {
            form = "FRAME mouse move DX DY";
            wanted = 5;
        } else if (WordIs(what, "button")) {
            form = "FRAME mouse button N down|up";
            wanted = 5;
        } else if (WordIs(what, "wheel")) {
            form = "FRAME mouse wheel N";
            wanted = 4;
        } else {
            message = "unknown mouse event " + Quoted(what) + " (move, button or wheel)";
            return false;
        }
    } else if (WordIs(verb, "pad") && count >= 3) {
        const std::string_view what = words[2];
        if (WordIs(what, "attach") || WordIs(what, "detach")) {
            form = "FRAME pad attach|detach";
            wanted = 3;
        } else if (WordIs(what, "button")) {
            form = "FRAME pad button NAME down|up";
            wanted = 5;
        } else if (WordIs(what, "axis")) {
            form = "FRAME pad axis NAME VALUE";
            wanted = 5;
        } else {
            message = "unknown pad event " + Quoted(what) + " (attach, detach, button or axis)";
            return false;
        }
    } else if (WordIs(verb, "mouse") || WordIs(verb, "pad")) {
        // A lone "5 mouse" or "5 pad" ends up here, because the branches above ask for a third
        // word before they read it.
        message = "missing words: FRAME " + std::string(verb) + " ...";
        return false;
    } else {
        message = "unknown event " + Quoted(verb) + " (key, mouse, pad or focus)";
        return false;
    }
    if (count < wanted) {
        message = std::string("missing words: ") + form;
        return false;
    }
    // `wanted` is at most 5 and up to 6 words are kept, so words[wanted] exists whenever there is
    // an extra one. "5 focus in now" reports 'now'.
    if (count > wanted) {
        message = "extra word " + Quoted(words[wanted]) + " after: " + form;
        return false;
    }

    // The count now equals `wanted`, so this is the final word of the form and the fixed indexes
    // below are all filled.
    const std::string_view last = words[count - 1];
    // Keys, mouse buttons and pad buttons leave this chain without returning and share the down or
    // up check at the end. The other kinds return from their own branch.
    if (WordIs(verb, "key")) {
        event.kind = pltPLAYBACK_KEY;
        event.index = ParseKey(words[2], message);
        // ParseKey has already written the reason.
        if (event.index == 0)
            return false;
    } else if (WordIs(verb, "focus")) {
        event.kind = pltPLAYBACK_FOCUS;
        event.value = WordIs(last, "in") ? 1 : 0;
        if (!event.value && !WordIs(last, "out")) {
            message = Quoted(last) + " is not in or out";
            return false;
        }
        return true;
    } else if (WordIs(verb, "mouse") && WordIs(words[2], "move")) {
        event.kind = pltPLAYBACK_MOUSE_MOVE;
        // Word 3 goes to `value` and word 4 to `y`: "5 mouse move -3 12" stores -3 and 12.
        for (int i = 3; i < 5; ++i) {
            if (!ParseWhole(words[i], -kMaxMotion, kMaxMotion, i == 3 ? event.value : event.y)) {
                message = "bad motion " + Quoted(words[i]) + ": a whole number from -1000000 to 1000000";
                return false;
            }
        }
        return true;
    } else if (WordIs(verb, "mouse") && WordIs(words[2], "wheel")) {
        event.kind = pltPLAYBACK_MOUSE_WHEEL;
        if (!ParseWhole(last, -kMaxNotches, kMaxNotches, event.value)) {
            message = "bad wheel " + Quoted(last) + ": a whole number of notches from -1000 to 1000";
            return false;
        }
        return true;
    } else if (WordIs(verb, "mouse")) {
        // Move and wheel were taken above and other words refused earlier, so only "button" is
        // left.
        event.kind = pltPLAYBACK_MOUSE_BUTTON;
        if (!ParseWhole(words[3], 0, pltMOUSE_BUTTONS - 1, event.index)) {
            message = "bad mouse button " + Quoted(words[3]) + ": 0 to 7";
            return false;
        }
    } else if (WordIs(words[2], "attach") || WordIs(words[2], "detach")) {
        event.kind = pltPLAYBACK_PAD_ATTACH;
        event.value = WordIs(words[2], "attach") ? 1 : 0;
        return true;
    } else if (WordIs(words[2], "button")) {
        event.kind = pltPLAYBACK_PAD_BUTTON;
        event.index = FindName(words[3], kPadButtonNames);
        if (event.index < 0) {
            message = "unknown pad button " + Quoted(words[3]);
            return false;
        }
    } else {
        event.kind = pltPLAYBACK_PAD_AXIS;
        event.index = FindName(words[3], kPadAxisNames);
        if (event.index < 0) {
            message = "unknown pad axis " + Quoted(words[3]);
            return false;
        }
        // Scaled as the SDL backend reads the pad: sticks to -32768..32767,
        // triggers to 0..32767.
        const bool trigger = event.index >= pltPLAYBACK_LEFT_TRIGGER;
        double value = 0.0;
        if (!ParseReal(last, trigger ? 0.0 : -1.0, 1.0, value)) {
            message = "bad axis value " + Quoted(last) + (trigger ? ": 0 to 1" : ": -1 to 1");
            return false;
        }
        // Each side has its own factor because int16_t reaches one further below zero: -1 gives
        // -32768 and 1 gives 32767, where a factor of 32768 would overflow. Halves round away from
        // zero, so 0.5 is 16383.5 and becomes 16384.
        event.value = int32_t(std::lround(value * (value < 0.0 ? 32768.0 : 32767.0)));
        return true;
    }
    // The keys and buttons: down or up.
    if (!ParseDown(last, event.value)) {
        message = Quoted(last) + " is not down or up";
        return false;
    }
    return true;
}

// Keys, mouse, focus and attaching go through calls on the fake, while pad buttons and axes are
// written straight into its pad state.
void PlayEvent(const pltPLAYBACK_EVENT& event, pltINPUT_FAKE& devices)
{
    switch (event.kind) {
    case pltPLAYBACK_KEY: devices.Key(event.index, event.value != 0); break;
    case pltPLAYBACK_MOUSE_MOVE: devices.MouseMove(event.value, event.y); break;
    case pltPLAYBACK_MOUSE_BUTTON: devices.MouseButton(event.index, event.value != 0); break;
    case pltPLAYBACK_MOUSE_WHEEL: devices.MouseWheel(event.value); break;
    case pltPLAYBACK_PAD_ATTACH: devices.AttachPad(event.value != 0); break;
    case pltPLAYBACK_PAD_BUTTON: devices.Pad().buttons[event.index] = event.value != 0 ? 1 : 0; break;
    // The narrowing loses nothing, since the scaling kept the value within int16_t.
    case pltPLAYBACK_PAD_AXIS: devices.Pad().*kPadAxes[event.index] = int16_t(event.value); break;
    case pltPLAYBACK_FOCUS: devices.Focus(event.value != 0); break;
    }
}

// A '\r' in the middle of a line separates words like a space; the one before the newline is cut
// off by Read.
bool IsWordSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}   // namespace

bool pltINPUT_PLAYBACK::Read(const char* text, size_t size, pltPLAYBACK_ERROR& error)
{
    // Cleared before any check, and filled again only after the last line has passed, so a refused
    // text leaves nothing half read to play.
    m_events.clear();
    m_next = 0;
    error = pltPLAYBACK_ERROR{};
    const auto fail = [&error](int32_t line, std::string message) {
        error.line = line;
        error.message = std::move(message);
        return false;
    };
    if (size > pltPLAYBACK_MAX_BYTES)
        return fail(0, "larger than " + std::to_string(pltPLAYBACK_MAX_BYTES) + " bytes");

    std::vector<pltPLAYBACK_EVENT> events;
    size_t at = 0;
    int32_t line = 0;
    while (at < size) {
        // Counted before the test, so blank and comment lines count too and errors name the line
        // an editor shows. A newline at the very end starts no further line.
        if (++line > pltPLAYBACK_MAX_LINES)
            return fail(line, "more than " + std::to_string(pltPLAYBACK_MAX_LINES) + " lines");
        const char* begin = text + at;
        // The text is bounded by `size` and not by a terminator, hence memchr. Without a newline
        // the last line takes all that remains.
        const char* newline = static_cast<const char*>(memchr(begin, '\n', size - at));
        size_t length = newline ? size_t(newline - begin) : size - at;
        // Must come before the '\r' is cut from `length`. Afterwards `at` would stop on the '\n'
        // itself, and each "\r\n" would count as two lines.
        at += length + (newline ? 1 : 0);
        if (length > 0 && begin[length - 1] == '\r')
            --length;
        if (length > pltPLAYBACK_MAX_LINE)
            return fail(line, "longer than " + std::to_string(pltPLAYBACK_MAX_LINE) + " bytes");
        // Looks at the whole line, so a NUL inside a comment is refused as well.
        if (memchr(begin, '\0', length))
            return fail(line, "a NUL byte");

        // The words point into the caller's text and are not copied. That is enough because an
        // event keeps only numbers.
        std::string_view words[kMaxWords];
        int count = 0;
        // '#' ends the line even inside a word: "up#note" reads as "up".
        for (size_t i = 0; i < length && begin[i] != '#';) {
            if (IsWordSpace(begin[i])) {
                ++i;
                continue;
            }
            const size_t start = i;
            while (i < length && !IsWordSpace(begin[i]) && begin[i] != '#')
                ++i;
            // Words past the sixth are counted but not stored. The count is capped before
            // ParseEvent, which needs just one extra word to complain about.
            if (count < kMaxWords)
                words[count] = std::string_view(begin + start, i - start);
            ++count;
        }
        if (count == 0)
            continue;

        pltPLAYBACK_EVENT event;
        std::string message;
        if (!ParseEvent(words, count < kMaxWords ? count : kMaxWords, event, message))
            return fail(line, message);
        // Equal frames are fine and keep the text's order. PlayUpTo relies on this order, as it
        // stops at the first event that is still to come.
        if (!events.empty() && event.frame < events.back().frame) {
            return fail(line, "frame " + std::to_string(event.frame) + " after frame " +
                                  std::to_string(events.back().frame) + ": frames must not go backwards");
        }
        events.push_back(event);
    }
    m_events = std::move(events);
    return true;
}

int pltINPUT_PLAYBACK::PlayUpTo(int32_t frame, pltINPUT_FAKE& devices)
{
    int handed = 0;
    // With events at frames 1, 1 and 3, calls for frames 1, 2 and 3 hand over 2, 0 and 1. A call
    // that skips frames catches up on all that became due, and one for an earlier frame than
    // before hands over nothing, as the cursor never moves back here.
    for (; m_next < m_events.size() && m_events[m_next].frame <= frame; ++m_next, ++handed)
        PlayEvent(m_events[m_next], devices);
    return handed;
}
