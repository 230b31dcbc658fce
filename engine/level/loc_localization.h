// The localised string table: every text the game shows, as (key, text)
// pairs loaded from the string file (".str") of the current language and
// looked up by key without regard to ASCII case; with the message formatter
// whose fields may name their argument by number, so that a translation
// can reorder them.
//
// All keys live back to back in one buffer (folded to lower case), all
// texts in another; lookups go through an index of {key hash, key offset,
// text number} entries sorted by the hash of the folded key, then by the
// folded key, with the first place of each hash prefix (the hash's top bits,
// about one entry a prefix), so a search compares numbers and about one key.
// Text 0 is the empty text, the answer for missing keys. Strings are only
// added or replaced (RemoveString aside).
//
// The game makes one table at start-up (locSetLocalization) and loads the
// configured file into it while it holds no loaded strings; the "Strings"
// blocks of preload lists and the content packs load into it too. The first
// successful load makes a table the current one (lev_strings.h) when none is.
//
// Configuration, section "Language": "Language" (the language name, default
// "english"), "LangShort" (default "en"), both written back when missing; a
// key named by each language with the path of its string file; "Default"
// and "DefaultShort" (defaults "english", "en") name the language used when
// the current one has no path key.
//
// Main thread only: the table has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/level/lev_strings.h"

class fioFILE;

// Results of the loading operations.
inline constexpr int locLOAD_OK = 0;
inline constexpr int locLOAD_NO_BYTE_ORDER_MARK = 1;
inline constexpr int locLOAD_CANNOT_OPEN = 5;

// One argument of a format call, with its type; the formatter checks every
// field against the type of the argument it names.
struct locFORMAT_ARG {
    enum TYPE : int32_t { INT = 1, DOUBLE = 2, NARROW = 3, WIDE = 4, TEXT_NUMBER = 5 };
    locFORMAT_ARG(int32_t value) : type(INT) { data.i = value; }
    locFORMAT_ARG(double value) : type(DOUBLE) { data.d = value; }
    locFORMAT_ARG(const char* value) : type(NARROW) { data.narrow = value; }
    locFORMAT_ARG(const char16_t* value) : type(WIDE) { data.wide = value; }
    // A text number of the table, for the "I" field.
    static locFORMAT_ARG TextNumber(int32_t number)
    {
        locFORMAT_ARG arg(number);
        arg.type = TEXT_NUMBER;
        return arg;
    }

    TYPE type;
    union {
        int32_t i;
        double d;
        const char* narrow;
        const char16_t* wide;
    } data;
};

class locSTRING_TABLE : public locSTRINGS {
public:
    // Empty storages, then Reset.
    locSTRING_TABLE();
    // Clears the current-table pointer when it is this table.
    ~locSTRING_TABLE() override;
    locSTRING_TABLE(const locSTRING_TABLE&) = delete;
    locSTRING_TABLE& operator=(const locSTRING_TABLE&) = delete;

    // --- locSTRINGS ---
    const char16_t* GetText(const char* key) override;
    const char* GetTextNarrow(const char* key) override;
    bool WideToNarrow(const char16_t* wide, char* buffer, int bufferLength, char replacement) override;
    const char16_t* ToWide(const char* narrow) override;
    const char* ToNarrow(const char16_t* wide) override;

    // Back to text 0 = the empty text and one entry with the empty key.
    void Reset();
    // False while the key storage holds at most the empty key (2 bytes):
    // only such a table takes the start-up load and "Strings" blocks.
    bool HoldsLoadedStrings() const { return m_keys.size() > 2; }

    // The language name (shortName false) or short name, both worked out
    // from the configuration on the first call and kept.
    dsSTRING GetLanguageNames(bool shortName);
    // The value of the key named by the language in section "Language";
    // empty when missing.
    dsSTRING GetStringFilePath();
    // Loads the string file through the file layer: an empty path means
    // GetStringFilePath(), and a path still empty loads nothing (result
    // locLOAD_OK). locLOAD_CANNOT_OPEN when the file does not open.
    int LoadStringFile(const char* path);
    // Loads a string file's lines from the stream's position to its end.
    // Keys ending in "_PC" (with a text) replace the text of the key without
    // the suffix, keys ending in "_PS3" or "_XENON" are dropped, and for
    // other keys the first line wins: a key the table already has keeps its
    // text. locLOAD_NO_BYTE_ORDER_MARK (nothing loaded) without the mark.
    int LoadFromStream(fioFILE& stream);

    // Adds the pair and answers its new text number; a key already present
    // is left as it is (0). A null text is the empty text.
    int AddString(const char16_t* text, const char* key);
    // Removes the pair with its key and text; later text numbers move down
    // by one. The empty key stays.
    void RemoveString(const char* key);
    // The key's place in the index, or -1.
    int Find(const char* key) const;
    // The key's text number, or 0.
    int IndexOf(const char* key) const;
    // IndexOf of the key that printf-style formatting gives, formatted into
    // 4096 bytes (a longer key is cut there).
    __attribute__((format(printf, 2, 3))) int IndexOfFormatted(const char* format, ...) const;
    // The text with that number; the empty text for a number out of range.
    const char16_t* TextAt(int number) const;
    // At most 63 characters of the text, terminated.
    void CopyText(int number, char16_t (&buffer)[64]) const;
    int GetTextCount() const { return static_cast<int>(m_textOffsets.size()); }

    // --- the message formatter (loc_format.cpp) ---
    // A field is "%", an optional "0" (fill with zeros), an optional width,
    // an optional "." and precision, the letter and, for the letters that
    // take an argument, an optional argument number (1...) right after it:
    //   s wide text (left-aligned), S narrow text (left-aligned; each byte
    //   one character, bytes above 127 sign-extended), d i int
    //   (right-aligned), f double, I int: the table's text of that number,
    //   % one "%", t "%" characters up to the column of the width.
    // Errors put markers into the text: "<INVALID ARG IDX>" (no such
    // argument), "<UNNUMBERED ARG>" (a field without a number after a
    // numbered one), "<INVALID ARG TYPE>", "<INVALID FIELD>" (unknown
    // letter), "<UNEXPECTED EOL>" (the format ends inside a field; output
    // stops there). Widths and precisions are cut at locFORMAT_WIDTH_MAX.
    static constexpr int locFORMAT_WIDTH_MAX = 1024;
    dsWSTRING Format(const char16_t* format, const locFORMAT_ARG* args, int count) const;
    dsWSTRING Format(const char16_t* format, std::initializer_list<locFORMAT_ARG> args) const
    {
        return Format(format, args.begin(), static_cast<int>(args.size()));
    }
    // The format is the text with that number / the text of the key.
    dsWSTRING FormatText(int number, std::initializer_list<locFORMAT_ARG> args) const
    {
        return Format(TextAt(number), args);
    }
    dsWSTRING FormatKey(const char* key, std::initializer_list<locFORMAT_ARG> args) const
    {
        return Format(LookUp(key), args);
    }

private:
    // A key of the index: the hash of its folded letters, its offset in the
    // key storage and its text number.
    struct KEY_ENTRY {
        uint32_t hash;
        int32_t keyOffset;
        int32_t textNumber;
    };

    // The first index place not before (hash, key).
    size_t LowerBound(const char* key, uint32_t hash) const;
    // `key` of `length` bytes, its hash given.
    int Find(const char* key, size_t length, uint32_t hash) const;
    // Remakes m_firstOfPrefix; every change of m_index calls it.
    void IndexChanged();
    size_t PrefixOf(uint32_t hash) const { return static_cast<size_t>(uint64_t(hash) >> m_prefixShift); }
    const char16_t* LookUp(const char* key) const;
    int32_t AppendText(const char16_t* text, int32_t length);
    int32_t AppendKey(const char* key, int32_t length);
    friend struct locSTRING_LOAD;

    std::vector<char> m_keys;
    std::vector<char16_t> m_texts;
    std::vector<int32_t> m_textOffsets;
    std::vector<KEY_ENTRY> m_index;
    // For each hash prefix (the hash shifted right by m_prefixShift, a
    // power of two of prefixes at least the index's size) the first index
    // place whose prefix is not smaller; one more entry, the index's size.
    std::vector<uint32_t> m_firstOfPrefix;
    uint32_t m_prefixShift = 32;
    dsSTRING m_languageName;
    dsSTRING m_languageShort;
};

// The game's table, made with the other singletons before start-up; null
// before and after.
locSTRING_TABLE* locGetLocalization();
void locSetLocalization(locSTRING_TABLE* table);
