// The scene's instance records (chunk 440 of a scene file): the placements
// of template instances as the scene keeps them after reading
// (objSCENE::instanceRecords), the writer that stores the scene's live
// instances and the reader.
//
// File form: chunk 440 {int count n; n chunks 441}, then an end marker.
// Chunk 441: int 0x41494E53 ("SNIA"), the key name, the instance name, the
// third name and an empty string, each zero-terminated, the world matrix
// (16 floats), then its chunks: 444 {int index into the scene's shared
// script sections} or, for an instance with a script section of its own,
// that section as chunk 442 (so that saving keeps it); 445 {0xFFFF as an int: no group}; 443 the
// affixes. The reader also steps over 460 {int}. A record without 444 reads
// its section from chunk 442 under "Instance %s script"; one without 443
// takes its affixes from the section's "affixes" key.
//
// Loading thread only; the readers and writers use the current object file
// (objSetLoadFile).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/ps/ps_section.h"

class objSCENE;

// The first int of every chunk 441.
inline constexpr uint32_t objINSTANCE_RECORD_MAGIC = 0x41494E53;
// Instance record flags.
inline constexpr uint32_t objINSTR_READ = 0x400;   // set on every record read from a file

struct objINSTANCE_RECORD {
    uint32_t flags = 0;
    dsSTRING keyName;        // names the script section; the override lookup's key
    dsSTRING instanceName;   // the live instance's alternative name
    dsSTRING thirdName;      // the live instance's template name
    m3dMATR matrix;          // world matrix
    dsSTRING affixes;
    psSECTION script;
    int16_t group = -1;   // -1: none

    objINSTANCE_RECORD() { matrix.SetIdentity(); }
};

// Writes chunk 440 with every instance of the scene, in slot order, and the
// end marker after it: from each live instance its name (the key name), its
// alternative and template names, its world matrix with the scale applied,
// its parameter section and its property text as the affixes. True.
bool objWriteInstances(objSCENE& scene);
// Reads chunk 440 at the current file's position into the scene's instance
// records (cleared first, then one new record per instance). A current
// override set (objGetSceneOverrides) that has an entry for a record's key
// name gives it the entry's section, affixes, names and matrix. False when
// the next chunk is not 440, a record is damaged or the end marker after the
// chunk is missing; the records read before stay. Counts are checked
// against the bytes left; names are read bounded to 128 bytes and affixes
// to 1024.
bool objReadInstances(objSCENE& scene);
