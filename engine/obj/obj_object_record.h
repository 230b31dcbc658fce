// Object records of scene and template files: one object (chunk 240) with
// its header, geometry streams, local matrix, script section, affixes and
// links to its parent and to the object it takes its geometry from; and the
// object list (chunk 240 holding chunk 300 with the count, then the
// records) that a whole tree is written as.
//
// A record's chunks are read one after another up to the end marker that
// follows it (the marker lies after the end of chunk 240, so the chunk's own
// end is not used). Parent (299) and geometry source (297, 290) name objects
// by their index in the reader's index table (objNODE_TABLE), so the writer
// puts every object after its parent and its source.
//
// The reader trusts nothing in the file: a parent or source must be an
// object read before (present in the table, not the object itself, not one
// of its descendants), every count times its element size must fit the
// chunk, per-vertex streams hold the object's vertex count, and face
// indices lie below it. On bad input the read answers null with
// fioFLAG_READ_ERROR set, and every object it made is deleted (and taken
// out of the index table).
//
// Reading and writing belong to the loading thread (the hooks of
// obj_chunks.h and the partition switch of engine/geom/obj_edge.h are
// process-wide).
#pragma once

#include <cstdint>

class fioFILE;
class m3dOBJECT;
class objNODE_TABLE;
struct objOVERRIDE_OBJECT;
class objPARAM_POOL;
template <class RECORD>
class objOVERRIDE_LIST;

// What the object reader is given besides the file.
struct objOBJECT_READ_ARGS {
    // 2: objects are not entered into the index table (their parent and
    // source references then find nothing).
    int32_t mode = 0;
    // The file name of the script sections' names, "%s Object %s script".
    const char* fileName = "";
    // The index table to fill; null: one of the read's own.
    objNODE_TABLE* table = nullptr;
    // Overrides by object name (affixes, script section, matrix): a group's
    // object list or the override set's root objects; null: none.
    const objOVERRIDE_LIST<objOVERRIDE_OBJECT>* overrides = nullptr;
    // The scene's shared script sections (chunk 1155); null: none.
    objPARAM_POOL* sections = nullptr;
};

// Reads an object record or an object list at the file's position and
// answers the object (a list's first object, with every later object that
// has no parent appended as its last child). Null, nothing consumed and no
// error, when the next chunk is not 240; null with the read error set on bad
// input. While a list is read the partition switch is off; when it was on,
// every object of the tree is partitioned afterwards, in tree order.
m3dOBJECT* objReadObject(fioFILE& file, const objOBJECT_READ_ARGS& args);

// Writes one object record and the end marker after it; the object's
// children are not written. Null writes nothing. True (write errors stay in
// the file's flags).
bool objWriteObject(fioFILE& file, m3dOBJECT* object);

// Writes the tree under root: a single object as its record, otherwise the
// object list with every object once, in pre-order from the root, each
// after its parent and its geometry source. True.
bool objWriteObjectTree(fioFILE& file, m3dOBJECT* root);
