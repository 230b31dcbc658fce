// Property block lists: an editable, sortable copy of an object property
// text (see obj_prop_text.h for the format).
//
// Parse turns each block into a row of key and value strings; blocks with
// the same name merge into one, and a key given twice keeps its place and
// takes the later value. Material and shader code pulls blocks out of one
// text, edits them and writes them back in one canonical, name-sorted text
// (ToText); the object library prints a compact one-line form
// (objPropTextToCompact). Strings are shared by reference count, so copying
// a list is cheap.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

struct objPROP_PARAM {
    dsSTRING key;
    dsSTRING value;
};

struct objPROP_BLOCK {
    dsSTRING name;
    dsVECTOR<objPROP_PARAM> params;   // insertion order
};

class objPROP_BLOCK_LIST {
public:
    // Appends the blocks of a property text (blocks already held merge by
    // name as the new ones do).
    void Parse(const dsSTRING& text);
    // Index of the block with exactly that name, -1 when absent.
    int IndexOf(const dsSTRING& name) const;
    // IndexOf, or appends an empty block with that name and answers its index.
    int FindOrAdd(const dsSTRING& name);
    // Replaces the value of the block's first parameter with that key, or
    // appends {key, value}. Nothing happens when key or value is empty or the
    // index is outside the list.
    void SetParam(int block, const dsSTRING& key, const dsSTRING& value);
    // Appends a copy of block index of other (no name check); an index
    // outside other does nothing.
    void AppendBlock(const objPROP_BLOCK_LIST& other, int index);
    // Orders the blocks by name, byte-wise ascending.
    void SortByName();
    // A name-sorted copy written as property text: per block the name, then
    // key and value lines, then an empty line. Parsing it gives the same
    // blocks.
    dsSTRING ToText() const;

    int Count() const { return m_blocks.Count(); }
    const objPROP_BLOCK& operator[](int i) const { return m_blocks[i]; }
    objPROP_BLOCK& operator[](int i) { return m_blocks[i]; }

private:
    dsVECTOR<objPROP_BLOCK> m_blocks;
};

// The blocks of a property text on one line, in text order:
// "name|key=value|key=value,name2|..." ("vid.mtl|shader=glass,lod|dist=50").
dsSTRING objPropTextToCompact(const dsSTRING& text);
