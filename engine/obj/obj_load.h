// The load state that every template and scene reader of the object
// library shares (plain globals of the loading thread, no lock): the current
// object file, the load flags, the current texture table, and the readers
// that later subsystems install for the chunks they own.
//
// Chunk readers: a template or scene chunk whose content belongs to
// another subsystem (animation, sequences, groups, collision lists, camera,
// instances, lights, scripts) is handed to the reader installed for
// its id. The reader is called with the file just after the chunk's header
// and must not read past the chunk's end; the loader then moves to the end
// itself. Without a reader the chunk is stepped over by its end offset.
#pragma once

#include <cstdint>

class fioFILE;
struct fioCHUNK;
class objSCENE;
class objTEMPLATE;
class txmTEXTURE;

// Chunk ids of template and scene files.
enum : uint16_t {
    objCHUNK_TEX_LIST_OLD = 340,
    objCHUNK_TEX_LIST = 341,
    objCHUNK_TEX_NAME = 342,
    objCHUNK_TEX_RENAMES = 343,
    objCHUNK_TEX_RENAME = 344,
    objCHUNK_INSTANCES = 440,
    objCHUNK_SCRIPT = 442,
    objCHUNK_SCRIPT_INDEX = 444,
    objCHUNK_TEMPLATES = 490,
    objCHUNK_GRID_OLD = 540,
    objCHUNK_GROUPS = 541,
    objCHUNK_SCENE_SCRIPT = 542,
    objCHUNK_GRID = 543,
    objCHUNK_LIGHTS = 640,
    objCHUNK_TEMPLATE = 740,
    objCHUNK_TEMPLATE_HEADER = 741,
    objCHUNK_MATERIALS = 742,   // the material table
    objCHUNK_ANIM = 744,        // the object-track table
    objCHUNK_750 = 750,
    objCHUNK_LEGACY_BOUNDS = 761,
    objCHUNK_MATERIAL = 765,   // one material of the table
    objCHUNK_AFFIXES = 772,
    objCHUNK_MATRIX_TABLE = 773,
    objCHUNK_BOUNDS = 776,
    objCHUNK_EXTRA_NAME = 779,
    objCHUNK_COLLISION_LIST = 782,
    objCHUNK_LOD_TABLE = 785,
    objCHUNK_786 = 786,
    objCHUNK_PLATFORMS = 787,
    objCHUNK_EXTRA_BYTES = 789,
    objCHUNK_OPTIONS = 790,
    objCHUNK_NAMED_VALUES_HEADER = 840,
    objCHUNK_NAMED_VALUES_COUNT = 841,
    objCHUNK_NAMED_VALUE = 842,
    objCHUNK_CAMERA = 940,   // the scene camera record
    objCHUNK_SCENE_HEADER = 960,
    objCHUNK_SCENE_TEXT = 1060,
    objCHUNK_SCENE_BYTES = 1061,
    objCHUNK_SCRIPT_LIST = 1154,
    objCHUNK_1156 = 1156,
};

// --- the current object file ---------------------------------------------------------

// Makes the file the one the readers read from and the savers write to;
// rewind (with a file) seeks it to offset 0. A file the savers write must
// be open with fioFLAG_PATCH_CHUNKS, so that closing it fills in the chunk
// ends.
void objSetLoadFile(fioFILE* file, bool rewind);
fioFILE* objGetLoadFile();

// --- load flags ------------------------------------------------------------------------

enum : uint32_t {
    // Sections read from chunk 442 keep their source texts, so that writing
    // them again reproduces the bytes read (obj_export_text.h).
    objLOAD_KEEP_EXPORT_TEXT = 0x1,
    // Templates keep the exporter's wrapper chain
    // (objTEMPLATE::CollapseExportRoot is not run after a load).
    objLOAD_KEEP_EXPORT_ROOTS = 0x2,
};
// The library-wide load flags (0 at start).
void objSetLoadFlags(uint32_t flags);
uint32_t objGetLoadFlags();

// --- the current texture table ---------------------------------------------------------

// Reads a texture list (chunk 341 with its 342/343/344 chunks, or the older
// 340 with plain names, closed by an end marker) at the file's position into
// a new current texture table (objGetTextureByNumber). Every name is fetched
// from the texture manager with flags 8192 (340: only looked up). False,
// read error set, on bad input, an empty name, or a texture the manager
// cannot supply; without a manager every entry stays null.
bool objReadTextureList(fioFILE& file);
// Frees the current texture table (no table afterwards).
void objFreeTextureTable();

// --- chunk readers of other subsystems -------------------------------------------------------

// Reads one chunk of a template (tpl set, scene null) or of a scene (scene
// set, tpl null). False fails a template load; a scene load goes on.
using objCHUNK_READER = bool (*)(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* tpl, objSCENE* scene);
// The reader of the chunk id for templates (scene: false) or scenes
// (scene: true); null removes it.
void objSetChunkReader(uint16_t id, bool scene, objCHUNK_READER reader);
objCHUNK_READER objGetChunkReader(uint16_t id, bool scene);
// Removes every installed chunk reader.
void objClearChunkReaders();

// --- chunk writers of other subsystems -------------------------------------------------------

// Writes the whole chunk of its id (header, content, closing) for a
// template (tpl set, scene null) or a scene (scene set, tpl null). The
// savers call the writer installed for each chunk another subsystem owns
// and write nothing for it without one.
using objCHUNK_WRITER = void (*)(fioFILE& file, objTEMPLATE* tpl, objSCENE* scene);
void objSetChunkWriter(uint16_t id, bool scene, objCHUNK_WRITER writer);
objCHUNK_WRITER objGetChunkWriter(uint16_t id, bool scene);
// Runs the writer installed for the id, if any.
void objWriteChunkWith(uint16_t id, fioFILE& file, objTEMPLATE* tpl, objSCENE* scene);
// Removes every installed chunk writer.
void objClearChunkWriters();

// Writes the texture manager's textures, in its table order, as a texture
// list (chunk 341 with a 342 name chunk each, then the end marker) and makes
// them the current texture table, so that the object chunks written after
// it number their textures 0, 1, ... in that order. Without a manager the
// list is empty.
void objWriteTextureList(fioFILE& file);

// Writes chunk 541, the named-value tables: a scene's own tables
// (objNAMED_VALUES, scene set); for a template (tpl set) through the writer
// installed for 541, or else as the empty list (a table count of 0).
void objWriteGroupList(fioFILE& file, objTEMPLATE* tpl, objSCENE* scene);

// Run on a template after a successful full load (the preparation of the
// geometry subsystem). Null: none.
using objTEMPLATE_PREPARE = void (*)(objTEMPLATE* tpl);
void objSetTemplatePrepare(objTEMPLATE_PREPARE prepare);

// --- what the loaders share -------------------------------------------------------------

// Reads the next chunk header. False (nothing consumed) when the bytes of
// a header are not there; false with the read error set when the chunk's
// end lies before its content or past the file (an early end,
// fio_chunk_list.h).
bool objChunkReadHeader(fioFILE& file, fioCHUNK& chunk);
// Reads the next header: true when it has the id (the file inside it);
// otherwise steps back and answers false. An id whose end offset is bad
// sets the read error (past the file: an early end).
bool objChunkPeek(fioFILE& file, uint16_t id, fioCHUNK& chunk);
// After a chunk was read: false (read error set) when the read ran past
// its end; else the file is moved to the end.
bool objChunkFinish(fioFILE& file, const fioCHUNK& chunk);
// Hands the chunk (header read) to the installed reader or steps over it.
bool objChunkDispatch(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* tpl, objSCENE* scene);
// Sets the read error; false.
bool objChunkFail(fioFILE& file);
void objRunTemplatePrepare(objTEMPLATE* tpl);
