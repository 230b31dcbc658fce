// The level-object records of a ".slo" file: objects placed with a level
// (mostly dead bodies), made when the level has loaded (engine/world's
// restorer), stored beside the level file or handed over in its preload
// data.
//
// A chunk file (fio_file.h), little-endian: first the header chunk 240 (a
// version byte, 16 reserved bytes, an int32 record count), then one chunk
// 241 a record until the end marker; other chunk ids are passed over. A
// record: the placement as 4 rows of 3 floats (x, y and z axes, then the
// position; the matrix's fourth column is (0, 0, 0, 1)), the entity class
// name (an int32 length and its characters), an int32 flag (1: the object's
// state follows and blood is added) and, for a class that keeps one, its
// state up to the chunk's end.
//
// Records are read only from version 2 with a count above 0. The reader
// trusts nothing of the file: a record that passes its chunk's end, a name
// longer than its chunk or than objSLO_MAX_CLASS_NAME, a placement that is
// not finite, a chunk whose end lies outside the file, or more records than
// the count ends the reading there (what came before stays read) with a
// reason.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"

class fioFILE;

inline constexpr uint16_t objSLO_CHUNK_HEADER = 240;
inline constexpr uint16_t objSLO_CHUNK_RECORD = 241;
inline constexpr uint8_t objSLO_VERSION = 2;
inline constexpr int32_t objSLO_MAX_CLASS_NAME = 255;

struct objSLO_RECORD {
    m3dMATR placement;
    dsSTRING className;
    int32_t flag = 0;
    // The record chunk's end: the state, when there is one, lies between
    // the file's position at the callback and here.
    int32_t end = 0;
};

struct objSLO_HEADER {
    int32_t version = -1;   // -1: no header chunk was read
    int32_t count = 0;
};

// Reads the header, then, for version 2 with a count above 0, each record:
// `record` is called with the file positioned at the record's state (it may
// read it, up to record.end); the reader then goes on at the chunk's end.
// True when the file was read to its end marker (or has nothing to read by
// its version or count); false with `error` set otherwise.
bool objReadSloFile(fioFILE& file, objSLO_HEADER& header, const std::function<void(const objSLO_RECORD&)>& record,
                    dsSTRING& error);

// Writes a version-2 file of the records (no state bytes; the reserved
// bytes zero). False when the file flagged a write error.
bool objWriteSloFile(fioFILE& file, const objSLO_RECORD* records, int32_t count);
