// The scene's camera record (chunk 940). The camera's own chunk form is not
// read into a camera yet: the record keeps the chunk's content bytes as they
// came, so that a scene or an override file carries it through a save
// unchanged.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class fioFILE;

struct objSCENE_CAMERA {
    dsVECTOR<uint8_t> bytes;   // the content of chunk 940
};

// Reads chunk 940 at the file's position into a new record (the caller owns
// it). Null when the next chunk is another one (the file steps back) or
// when the chunk cannot be read (read error set; a file without chunk end
// offsets cannot carry the record).
objSCENE_CAMERA* objReadCamera(fioFILE& file);
// Writes the record as chunk 940.
void objWriteCamera(const objSCENE_CAMERA& camera, fioFILE& file);
