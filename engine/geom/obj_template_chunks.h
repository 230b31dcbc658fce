// The template file's table chunks: the material table (742, one 765 per
// material), the object-track table (744, one 745 per object), the
// level-of-detail table (785), the matrix table (the list inside 773), the
// collision meshes (782, one 783 per mesh), and two chunks that are only
// stepped over (761 legacy bounds, 750). The readers and writers are
// objTEMPLATE members (declared in obj_template.h, defined in
// obj_template_chunks.cpp); the template loader and saver call them in file
// order, and the scene override file writes a group's material and track
// tables through the same writers.
//
// Framing: a 2-byte id and a 4-byte absolute end, then the content; a chunk
// of id 1 closes a list of sub-chunks. Every reader peeks at the next id and,
// when it is not the expected one, steps back and treats the chunk as
// absent (true, nothing changed). A reader answers false, with the file's
// read error set, on a malformed chunk.
//
// Chunk 742: a 4-byte material count, then per material a chunk 765 holding
//   766  the name, zero-terminated (at most 63 characters kept)
//   767, 768, 769, 755, 756  one 4-byte value each
//   788  4-byte used-slot count, then per slot {1-byte slot 0-25, 4-byte
//        value, length-prefixed texture name}; the slots are the record's
//        markers {frame, name}
//   777  (read only) 4-byte count (at most 26), then one 4-byte value per
//        slot; a positive value sets the slot with an empty name
//   775  4-byte version 1, the box as six floats (min x y z, max x y z)
//   1    end of the material
// and after the 742 chunk's recorded end an end marker the reader requires.
//
// The material record is objTEMPLATE_MATERIAL and the two tables live in
// the template's animation (objTEMPLATE_ANIM, obj_track.h).
//
// The object library's default material classifier (obj_bone_palette.h),
// which asks the material system, is the render side's
// (engine/draw/obj_material_needs.h).
#pragma once

#include <cstdint>

#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_track.h"

class fioFILE;

// Chunk ids of the material records inside chunk 742.
enum : uint16_t {
    objCHUNK_MTL_VALUE_0 = 755,   // values[0]
    objCHUNK_MTL_VALUE_1 = 756,   // values[1]
    objCHUNK_MTL_NAME = 766,
    objCHUNK_MTL_START_FRAME = 767,
    objCHUNK_MTL_END_FRAME = 768,
    objCHUNK_MTL_VALUE_2 = 769,   // values[2]
    objCHUNK_MTL_BOX = 775,
    objCHUNK_MTL_SLOT_VALUES = 777,
    objCHUNK_MTL_SLOTS = 788,
    objCHUNK_LEGACY_BOUNDS_ENTRY = 760,
    objCHUNK_COLLISION_MESH = 783,
};

// Longest material name kept (a 64-byte buffer with its terminator).
inline constexpr int32_t objTPL_MTL_NAME_MAX = 63;

// Reads one material's chunk 765 (its sub-chunks up to the end marker) into
// the material; the file is at the 765 header. False (read error set) when
// the next chunk is not 765 or a sub-chunk is malformed. Shared with the
// animation bank records, which hold materials in the same form.
bool objReadTemplateMaterial(fioFILE& file, objTEMPLATE_MATERIAL& material);
// Writes the material as chunk 765: 766, 767, 768, 769, 755, 756, 788, 775,
// then the end marker.
void objWriteTemplateMaterial(fioFILE& file, const objTEMPLATE_MATERIAL& material);

// What a template's object-track record i does to object number i (null:
// nothing) once read: a visibility track sets the object's opacity unless
// the object is hidden (bits 0x1C of its second flag word); a record
// without a base transform (objTRACK_CONSTANT clear) takes the object's
// local position, rotation and per-axis scale and gets the flag.
void objApplyTrackRecord(objTRACK& track, m3dOBJECT* object);
