// File-name utilities: building and taking apart the engine's file names.
//
// They never touch the disk. Both '\' and '/' separate folders; a drive
// prefix is a character followed by a colon. The extension is the text after
// the last '.' of the file-name part: a '.' inside a folder name is none.
//
// The buffer forms write into buffers of fioMAX_PATH characters (terminator
// included). A result that would not fit is refused: the function answers
// false and leaves the output empty; nothing is cut silently. Inputs and
// outputs must not overlap unless stated.
#pragma once

#include "engine/ds/ds_string.h"

constexpr int fioMAX_PATH = 260;

// out = directory, a '\' when directory is non-empty and does not end with a
// separator, then name.
bool fioJoinPath(const char* directory, const char* name, char* out);
// Replaces the extension of the file-name part by extension (its leading
// '.' skipped); a null extension removes the '.' and the extension. Without
// an extension: appends '.' (unless extension starts with one) and extension;
// a null extension then changes nothing.
bool fioSetExtension(const char* path, const char* extension, char* out);
// out = fioJoinPath(directory, name) for a non-empty directory, else name;
// with cut set and a '.' in name, out is cut at its last '.'; then '.' and
// extension (its leading '.' skipped) are appended. A null extension appends
// nothing.
bool fioMakeFileName(const char* directory, const char* name, const char* extension, char* out, bool cut);
// The folder part with its trailing separator; the whole path when it ends
// with a separator; empty without separator.
bool fioGetDirPart(const char* path, char* out);
// The text after the last separator; without one, after the last colon;
// else the whole path.
bool fioGetFileName(const char* path, char* out);
bool fioGetNameNoExt(const char* path, char* out);   // fioGetFileName cut at its last '.'
bool fioGetExt(const char* path, char* out);         // after the last '.', empty when a separator follows
// The character after the last separator among the second to the last
// characters; the path itself when there is none.
const char* fioFileNameStart(const char* path);
// Copies up to length characters of path into out (which holds length
// characters; -1: fioMAX_PATH), turning '/' into '\', stopping after the
// terminator. When no terminator fits, the last character of out becomes
// one. Answers the position in path just past the last character copied.
const char* fioToBackslashes(const char* path, char* out, int length);
// The path with '/' in place of every '\\': how messages name a path.
dsSTRING fioMessagePath(const char* path);
// Copies path; false (out empty) when it has fioMAX_PATH characters or more.
bool fioCopyPath(char* out, const char* path);
bool fioHasDrive(const char* path);
// path begins with prefix, and either prefix ends with a separator or path
// continues with one there. A path equal to the prefix answers false.
bool fioIsPathPrefix(const char* path, const char* prefix);
// Past the prefix and one following separator when fioIsPathPrefix; else path.
const char* fioStripPathPrefix(const char* path, const char* prefix);
// When path starts with a dot and a separator: appends '/' to a non-empty
// base that does not end with a separator, then path without its first two
// characters; otherwise base = path. base holds fioMAX_PATH characters; on
// failure it is left unchanged.
bool fioAppendRelative(char* base, const char* path);
// A path starting with a dot and a separator is taken from the executable's
// folder; any other path is copied.
bool fioNormalizePath(char* out, const char* path);

// The string forms have no length limit. An empty result is the shared
// empty string.
void fioSetExtensionString(dsSTRING& out, const dsSTRING& path, const char* extension);
// An empty directory means none; an empty extension with cut set cuts the
// name's extension and appends nothing.
void fioMakeFileNameString(dsSTRING& out, const dsSTRING& directory, const dsSTRING& name, const dsSTRING& extension,
                           bool cut);
