// Object property text: the read-only parser over the free-form property
// text that 3D objects, materials, collision and level-of-detail settings
// carry.
//
// The text is cut into lines at each line feed (a carriage return stays part
// of its line; text after the last line feed is ignored). An empty line ends
// a block; the first line of a block is its name, the following lines
// alternate key and value. Select a block by name (or walk them with
// NextBlock), then read values by key or by position. Names and keys compare
// as exact bytes.
//
// Lines are not copied: the parser shares the text (one reference) and its
// slots point into it. At most objPROP_TEXT::MAX_LINES lines are kept; the
// rest of a longer text is not seen.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class objPROP_TEXT {
public:
    static constexpr int MAX_LINES = 64;
    enum { KIND_BLOCK = 0, KIND_KEY = 1, KIND_VALUE = 2 };

    struct LINE {
        const char* start;   // inside the shared text, not terminated
        int32_t kind;
        int32_t length;   // bytes
    };

    explicit objPROP_TEXT(const dsSTRING& text);

    // Selects the first block whose name equals name (prefix false) or begins
    // with it (prefix true). On failure no block is selected.
    bool SelectBlock(const char* name, bool prefix);
    // Selects the next block after the current one (the first when none is
    // selected); false, with none selected, after the last.
    bool NextBlock();
    // The current block's name line (not terminated; GetBlockNameLength
    // gives its length); null when no block is selected.
    const char* GetBlockName() const;
    int GetBlockNameLength() const;
    int GetCurrentBlock() const { return m_current; }

    // Selects blockName exactly (the selection changes even on failure) and
    // answers whether it holds key.
    bool HasKey(const char* blockName, const char* key);
    // The key exists in the current block and its value equals text exactly.
    bool IsValue(const char* key, const char* text) const;

    // Reads by key in the current block: false (or def) when no block is
    // selected or the key is missing. A key on the last kept line, without a
    // value line, counts as missing. Numbers read as the C library reads a
    // leading number ("12abc" is 12, no number is 0); a bool is an int that
    // is non-zero, so "true" reads as false.
    bool GetString(const char* key, dsSTRING& out) const;
    bool GetFloat(const char* key, float& out) const;
    float GetFloatOr(const char* key, float def) const;
    bool GetInt(const char* key, int& out) const;
    int GetIntOr(const char* key, int def) const;
    bool GetBool(const char* key, bool& out) const;
    bool GetBoolOr(const char* key, bool def) const;

    // Reads the value line at slot current + 2 * index + 2; false when no
    // block is selected or the slot is not kept. The slot need not lie in the
    // current block.
    bool GetFloatAt(int index, float& out) const;
    bool GetIntAt(int index, int& out) const;
    bool GetStringAt(int index, dsSTRING& out) const;
    // That slot's index, or -1.
    int ValueIndex(int index) const;

    // The whole text on one line: the blocks in order separated by ",",
    // each its name followed by "|KEY=VALUE" per key ("lod|n=1,armour").
    dsSTRING FormatOneLine() const;

    int GetLineCount() const { return m_count; }
    const LINE& GetLine(int i) const { return m_lines[i]; }

private:
    void Split();
    int FindValue(const char* key) const;   // slot of the key's value, or -1

    dsSTRING m_text;
    LINE m_lines[MAX_LINES];
    int32_t m_count = 0;
    int32_t m_current = -1;
};

// Whether an object's property text holds the block name (prefix as
// SelectBlock): the test object code uses for marker blocks such as
// "visibility_hidden". Takes the object's property text.
bool dsTestNameAgainstString(const dsSTRING& propertyText, const char* name, bool prefix);
