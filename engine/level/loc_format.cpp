// The string table's message formatter: fields that may name their
// argument by number, checked against typed arguments, with visible markers
// for errors in a format.
#include <cmath>
#include <cstdint>

#include "engine/level/loc_localization.h"

namespace {

// Bounds the digit loop of a field without a precision.
constexpr int kMaxFractionDigits = 64;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads decimal digits at p, advancing it; the value stops growing at `cap`.
int ReadNumber(const char16_t*& p, int cap)
{
    int value = 0;
    // Digits past the cap are still consumed, so they don't leak into the output as text. One step
    // can overshoot, which the return trims: with cap 5, "12" goes 1, 12 and comes back as 5.
    for (; IsDigit(*p); ++p)
        value = value >= cap ? cap : value * 10 + (*p - u'0');
    return value > cap ? cap : value;
}

void Fill(dsWSTRING& out, char16_t fill, int count)
{
    // A zero or negative count adds nothing, so callers pass width minus length unchecked.
    for (int i = 0; i < count; ++i)
        out.AppendChar(fill);
}

// Decimal digits of the value, the sign first; the fill characters come
// before them up to the width.
void AppendInt(dsWSTRING& out, int64_t value, int width, char16_t fill)
{
    char16_t digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Adding 1 before negating keeps the lowest int64_t from overflowing; the 1 is given back in
    // unsigned arithmetic.
    uint64_t magnitude = negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    // Runs at least once, so zero gives "0"; the digits come out lowest first and are written
    // backwards below.
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    const int length = n + (negative ? 1 : 0);
    // The sign counts toward the width: -5 with width 4 gets two fill characters.
    Fill(out, fill, width - length);
    if (negative)
        out.AppendChar(u'-');
    while (n)
        out.AppendChar(digits[--n]);
}

// The "f" field: the value in single precision; its integer part as for
// "d" (cut toward zero and held to the 32-bit range), "." and the fraction's
// digits cut off (never rounded up): `precision` of them, or without a
// precision until nothing is left (at most kMaxFractionDigits).
void AppendFloat(dsWSTRING& out, double value, int width, int precision, char16_t fill)
{
    const float x = static_cast<float>(value);
    int64_t whole = 0;
    // As a float this bound is 2147483648, so any smaller value that passes both range tests fits
    // 32 bits. NaN fails every comparison, including x == x, and keeps the whole part 0.
    if (x >= 2147483647.0f)
        whole = INT32_MAX;
    else if (x <= -2147483648.0f)
        whole = INT32_MIN;
    else if (x == x)
        whole = static_cast<int64_t>(std::trunc(x));
    // A value such as -0.5 has the whole part 0, which AppendInt would print without a sign.
    if (x < 0 && whole == 0)
        out.AppendChar(u'-');
    AppendInt(out, whole, width, fill);
    out.AppendChar(u'.');
    float f = std::fabs(x);
    if (!std::isfinite(f))
        f = 0;
    const int digits = precision >= 0 ? precision : kMaxFractionDigits;
    for (int i = 0; i < digits && (precision >= 0 || f > 1e-13f); ++i) {
        // Drops the whole part, or the digit written last, and moves the next digit up: 2.75 gives
        // 7.5, then 5, so a precision of 1 prints "2.7".
        f = (f - std::trunc(f)) * 10.0f;
        const int digit = static_cast<int>(std::trunc(f));
        out.AppendChar(static_cast<char16_t>(u'0' + (digit < 0 ? 0 : digit > 9 ? 9 : digit)));
    }
}

// Pads after the text, unlike the numbers: "ab" with width 4 gets two fill characters behind it. A
// text longer than the width is not cut.
void AppendPadded(dsWSTRING& out, const char16_t* text, int width, char16_t fill)
{
    int n = 0;
    for (; text[n]; ++n)
        out.AppendChar(text[n]);
    Fill(out, fill, width - n);
}

}   // namespace

// Copies plain text and expands each field in one pass. A bad field leaves its marker in the
// output and the walk goes on; only a format that ends inside a field stops it. A null format
// gives an empty string.
dsWSTRING locSTRING_TABLE::Format(const char16_t* format, const locFORMAT_ARG* args, int count) const
{
    dsWSTRING out(32);
    if (!format)
        return out;
    // With no usable arguments, each field that wants one gets the index marker and args is never
    // read.
    if (!args || count < 0)
        count = 0;
    // The first field that takes an argument settles the mode for the rest of the format.
    enum { NONE, SEQUENTIAL, NUMBERED } mode = NONE;
    int current = -1;
    for (const char16_t* p = format; *p;) {
        if (*p != u'%') {
            out.AppendChar(*p++);
            continue;
        }
        ++p;
        char16_t fill = u' ';
        // Only a zero right after the percent sign sets the fill: "%05d" means fill '0' and width
        // 5.
        if (*p == u'0') {
            fill = u'0';
            ++p;
        }
        const int width = ReadNumber(p, locFORMAT_WIDTH_MAX);
        // -1 means no precision was given; a "." without digits reads as precision 0.
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = ReadNumber(p, locFORMAT_WIDTH_MAX);
        }
        // Must come before the letter is read, or p would step past the terminator.
        if (!*p) {
            out.Append(u"<UNEXPECTED EOL>");
            break;
        }
        const char16_t letter = *p++;
        // In this switch, continue finishes a field that needs no argument, leaving the mode as it
        // was; break goes on to pick the argument.
        switch (letter) {
        case u'%': out.AppendChar(u'%'); continue;
        case u't': Fill(out, u'%', width - out.Length()); continue;
        case u's':
        case u'S':
        case u'd':
        case u'i':
        case u'f':
        case u'I': break;
        default: out.Append(u"<INVALID FIELD>"); continue;
        }
        // The argument number follows the letter: "%d2" prints the second argument. In sequential
        // mode a digit there is plain text, and a 0 never starts a number.
        if (mode != SEQUENTIAL && *p >= u'1' && *p <= u'9') {
            mode = NUMBERED;
            // The cap of count + 1 still lands out of range: with 3 arguments, "%d12" reads as 4,
            // giving index 3, which is refused.
            current = ReadNumber(p, count + 1) - 1;
            if (current >= count) {
                out.Append(u"<INVALID ARG IDX>");
                continue;
            }
        } else if (mode == NUMBERED) {
            out.Append(u"<UNNUMBERED ARG>");
            continue;
        } else {
            mode = SEQUENTIAL;
            if (++current >= count) {
                out.Append(u"<INVALID ARG IDX>");
                continue;
            }
        }
        const locFORMAT_ARG& arg = args[current];
        // Here break means the argument has the wrong type and leads to the marker below the
        // switch; a field that was written continues.
        switch (letter) {
        case u's':
            if (arg.type != locFORMAT_ARG::WIDE)
                break;
            AppendPadded(out, arg.data.wide ? arg.data.wide : u"(null)", width, fill);
            continue;
        case u'S':
            if (arg.type != locFORMAT_ARG::NARROW)
                break;
            if (!arg.data.narrow) {
                AppendPadded(out, u"(null)", width, fill);
            } else {
                int n = 0;
                for (; arg.data.narrow[n]; ++n)
                    out.AppendChar(
                        static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(arg.data.narrow[n]))));
                Fill(out, fill, width - n);
            }
            continue;
        case u'd':
        case u'i':
            if (arg.type != locFORMAT_ARG::INT)
                break;
            AppendInt(out, arg.data.i, width, fill);
            continue;
        case u'f':
            if (arg.type != locFORMAT_ARG::DOUBLE)
                break;
            AppendFloat(out, arg.data.d, width, precision, fill);
            continue;
        default:   // 'I'
            // The argument is a text number in this table; width, fill and precision have no
            // effect on this field.
            if (arg.type != locFORMAT_ARG::INT && arg.type != locFORMAT_ARG::TEXT_NUMBER)
                break;
            out.Append(TextAt(arg.data.i));
            continue;
        }
        // The mismatched argument counts as used, so the next sequential field takes the one after
        // it.
        out.Append(u"<INVALID ARG TYPE>");
    }
    return out;
}
