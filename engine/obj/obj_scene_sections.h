// The scene file sections beside objects, instances and lights: the
// template list (chunk 490), the scene's string (1060) and byte array
// (1061), and the collision voxel grids (543, and the older 540), with the
// hooks the level loader runs around each template of the list.
//
// Each reader expects its chunk at the file's position; when another chunk
// is there, its header is put back for the next reader. Chunks 1060, 1061
// and 543 are followed by an end-of-list chunk (after the chunk's recorded
// end), which their readers consume; the template list holds its end-of-list
// chunk inside the chunk. Counts and lengths from the file are checked
// against the bytes left before anything is allocated; a bad one fails the
// read with the file's read error set.
#pragma once

#include <cstdint>

class fioFILE;
class objSCENE;
class objTEMPLATE;
class objCELL_INDEX;

// --- template list (490) -----------------------------------------------------------------

// Called before and after each template of a scene's template list with
// the template and the hook context.
using objTEMPLATE_HOOK = void (*)(objTEMPLATE* tpl, intptr_t context);
// Sets the before-hook, the after-hook and their context (null hooks: none).
void objSetTemplateHooks(objTEMPLATE_HOOK before, objTEMPLATE_HOOK after, intptr_t context);

// Writes chunk 490: the count of the scene's templates that carry the export
// flag (objTPL_FROM_SCENE), each of them as a template record
// (objTEMPLATE::Save without textures), then the end-of-list chunk. False
// as soon as a template fails to write.
bool objWriteTemplates(fioFILE& file, objSCENE& scene);
// Reads chunk 490 (absent: false, the header put back): for each record a
// free template slot of the scene, the before-hook, objTEMPLATE::Load (no
// name, no textures, the scene's parameter pool), flags objTPL_FROM_SCENE and
// objTPL_IN_SCENE, the after-hook. False when no slot is left or a template
// fails (its slot is freed; read error set); else whether the end-of-list
// chunk follows.
bool objReadTemplates(fioFILE& file, objSCENE& scene);

// --- scene string (1060) and bytes (1061) --------------------------------------------------

// Write the scene's string (a 4-byte length, then the characters without
// terminator) or byte array (a 4-byte length, then the bytes) as its chunk
// followed by an end-of-list chunk; nothing when it is empty.
void objWriteSceneString(fioFILE& file, const objSCENE& scene);
void objWriteSceneBytes(fioFILE& file, const objSCENE& scene);
// Read the chunk into the scene's string or byte array when it is next
// (else true, the header put back and the scene unchanged). A length below
// 1 reads nothing; a length past the chunk's end fails (read error set).
// Otherwise whether an end-of-list chunk follows (consumed).
bool objReadSceneString(fioFILE& file, objSCENE& scene);
bool objReadSceneBytes(fioFILE& file, objSCENE& scene);

// --- voxel grids (543, 540) --------------------------------------------------------------------

// Writes chunk 543 with the grid's chunks 544 (cell counts and vectors),
// 545 (item count, id-list length, the cells' ranges and the id list)
// and, for an index with objCELL_INDEX_SECOND_LEVEL, 546 (m, the second
// id count, one second range per id entry and the end, the second ids and
// n + 1 ints; lists shorter than that are filled out), then the
// end-of-list chunk. Nothing for a null index. True.
bool objWriteVoxelGrid(fioFILE& file, const objCELL_INDEX* grid);
// Reads chunk 543 and its chunks up to the end-of-list chunk into a new
// index (the caller owns it); null when the next chunk is not 543 (header
// put back) or on bad input (read error set): a negative count, a cell
// count whose product overflows or exceeds the bytes left, ranges (flag
// bit 31 cleared) that are not ascending within [0, id-list length], or an
// id not below the item count; the second level (546) is held to the same
// checks against its own lists and m.
objCELL_INDEX* objReadVoxelGrid(fioFILE& file);
// Reads the older single-chunk form, chunk 540, and the end-of-list chunk
// after it, with the same checks; null when the next chunk is not 540,
// when its flags say there is no grid (bit 0x2 set), when no end-of-list
// chunk follows, or on bad input.
objCELL_INDEX* objReadVoxelGridOld(fioFILE& file);
