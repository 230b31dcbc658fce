/*
 * Turns a key with inline arguments into display text. uiLookupText cuts the key at its commas,
 * checks the name against the table and appends the arguments; uiFillPlaceholders then goes
 * through the found text once from left to right, with Filling choosing each replacement.
 */
#include "engine/ui/ui_text_lookup.h"

#include <algorithm>
#include <string>

#include "engine/input/gsi_control_names.h"
#include "engine/level/loc_localization.h"

namespace {

// Only the space character is cut, and only at the ends; text of nothing but spaces becomes empty.
std::u16string Trimmed(const std::u16string& text)
{
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return std::u16string();
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

dsWSTRING Wide(const std::u16string& text) { return dsWSTRING(text.c_str(), int(text.size())); }

// The key as the table's narrow key; false when a character is no ASCII
// (the table holds none such).
bool NarrowKey(const std::u16string& key, std::string& out)
{
    out.clear();
    for (const char16_t c : key) {
        if (c == 0 || c > 127)
            return false;
        out.push_back(char(c));
    }
    return true;
}

// What fills a placeholder: the first non-empty of the glyph text, the
// argument's text, the argument.
dsWSTRING Filling(const std::u16string& content, const dsWSTRING& argument)
{
    dsWSTRING text = gsiResolveTextPlaceholder(content.c_str(), argument.CStr());
    if (text.IsEmpty())
        text = gsiControlIconsText(argument.CStr());
    return text.IsEmpty() ? argument : text;
}

}   // namespace

dsWSTRING uiFillPlaceholders(const char16_t* source, const std::vector<dsWSTRING>& arguments)
{
    std::u16string text(source ? source : u"");
    size_t at = 0;
    // `n` counts placeholders, including those removed for lack of an argument.
    for (size_t n = 0;; ++n) {
        const size_t open = text.find(u'{', at);
        if (open == std::u16string::npos)
            break;
        const size_t close = text.find(u'}', open + 1);
        if (close == std::u16string::npos)
            break;
        const std::u16string content = text.substr(open + 1, close - open - 1);
        text.erase(open, close - open + 1);
        // With no argument the search goes on at the gap, so a placeholder directly behind it is
        // still found: "{a}{b}" without arguments becomes empty.
        at = open;
        if (n < arguments.size()) {
            const dsWSTRING filling = Filling(content, arguments[n]);
            text.insert(open, filling.CStr(), size_t(filling.Length()));
            // Continues behind the inserted text, so braces within an argument are not taken for
            // placeholders. In "Press {a} now" a filling "E" goes in at 6 and the search resumes
            // at 7.
            at = open + std::max<size_t>(size_t(filling.Length()), 1);
        }
    }
    return Wide(text);
}

dsWSTRING uiLookupText(const char16_t* source, std::vector<dsWSTRING>& arguments, const locSTRING_TABLE* table)
{
    const std::u16string key(source ? source : u"");
    const size_t comma = key.find(u',');
    const bool split = comma != std::u16string::npos && comma > 0;
    std::string name;
    // This return comes before any argument is appended, so a failed lookup leaves the caller's
    // vector untouched.
    if (!table || !NarrowKey(split ? key.substr(0, comma) : key, name) || table->Find(name.c_str()) < 0)
        return Wide(key);
    if (split) {
        size_t start = comma + 1;
        for (;;) {
            const size_t end = key.find(u',', start);
            // Empty pieces count as arguments and keep the later ones in place: "KEY, a ,,b"
            // appends "a", "" and "b", and "KEY," appends one empty argument.
            arguments.push_back(Wide(Trimmed(key.substr(start, end == std::u16string::npos ? end : end - start))));
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
    }
    // Entries the caller already had come first: with one present, the key's first argument fills
    // the second placeholder.
    return uiFillPlaceholders(table->TextAt(table->IndexOf(name.c_str())), arguments);
}

dsWSTRING uiLookupText(const char16_t* key, std::vector<dsWSTRING>& arguments)
{
    return uiLookupText(key, arguments, locGetLocalization());
}
