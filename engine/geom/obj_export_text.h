// Parameter sections stored in scene and template files as one text chunk
// (chunk 442): the section's parameter-script text, optionally followed by
// the byte 0x01 and a second text, and a terminating zero.
//
// A section read with the library's keep-source-text switch on
// (objLOAD_KEEP_EXPORT_TEXT of objSetLoadFlags) holds both texts verbatim
// under the keys "__export_ps_string__" and "__export_ps_mech_string__";
// writing such a section writes those texts back unchanged, so a file read
// and saved again keeps its exact bytes.
#pragma once

class fioFILE;
class psSECTION;

// The keys that hold the texts of a section read with source keeping.
inline constexpr const char* objEXPORT_TEXT_KEY = "__export_ps_string__";
inline constexpr const char* objEXPORT_SECOND_TEXT_KEY = "__export_ps_mech_string__";

// Writes chunk 442 for the section into the file: the kept texts when the
// section has the key objEXPORT_TEXT_KEY, else the section's own
// parameter-script text (a null section: the empty text). Always 1.
int objWriteExportText(fioFILE& file, const psSECTION& section);

// Reads chunk 442 at the file's position into the section, a new section
// named `name` (null: the empty name). When the next chunk is not 442 the
// position stays where it was, the section is left as it was and the answer
// is 1. A main text that does not parse answers 0 and leaves the section;
// a second text that does not parse adds nothing. Otherwise the section
// becomes the parsed text (with the second text's keys merged in) and the
// answer is 1 when it is not null.
int objReadExportText(fioFILE& file, psSECTION& section, const char* name);
