// objtool: the developer's command-line tool for object library files.
//
//   objtool template FILE   loads a template file and prints its name, type
//                           name, flags, object count and bounds
//   objtool scene FILE      loads a scene file and prints the top-level
//                           chunks met and the counts of templates and
//                           static objects
//   objtool shapes FILE     loads a scene file and builds the collision
//                           shape of each mesh of its static tree alone:
//                           per mesh "NAME: N faces, collision shape" (or
//                           "no collision shape"), then the count built
//   objtool info FILE       loads a template file and prints its object
//                           tree's description (the dump the object
//                           library writes through dbgPrint)
//   objtool memstats FILE   loads a template file and prints the memory
//                           statistics of its object tree (objMEM_STATS,
//                           one "row: value" line per counter) and the sum
//                           of its nodes' data sizes
//   objtool resave IN OUT   loads a template file and writes it back to OUT
//                           (its textures by name in the file's own list)
//   objtool picture FILE    loads a ".pct" picture and prints its width,
//                           height, depth, image count, format and levels
//   objtool convert IN OUT FORMAT [-mips]
//                           converts a ".pct" picture to the pixel format
//                           of that name and saves it; with -mips every
//                           mip level is rebuilt first
//   objtool arc FILE        lists the entries of a ".q3darc" archive: name,
//                           bucket, unpacked and packed size, or "parent"
//                           for an entry stored in the parent archive
//                           (looked for beside the archive)
//   objtool pak FILE.q3dpak lists a package's entries: name, kind name,
//                           size, language and variant tags; a damaged
//                           directory names the file and the bad entry
//   objtool lst FILE.q3dlst prints a package list's package name and one
//                           line per block it names: name, kind name
//   objtool pack LIST OUT   writes the archive (".q3darc") or package
//                           (".q3dpak") the list text describes: per line
//                           "KIND NAME FILE [LANGUAGE [VARIANT]]" (FILE
//                           beside the list); a bad line prints
//                           "LIST(LINE): REASON"
//   objtool extract FILE KIND NAME OUT
//                           writes the bytes of an archive's or a
//                           package's entry of that kind and name to OUT
//   objtool export IN OUT [OPTIONS.ps]
//                           runs the geometry export over a template (or a
//                           scene's static tree) with the settings of the
//                           options file, writes the result to OUT and
//                           prints the export timers' summary
//   objtool slo FILE.slo    prints a level-object file's version and record
//                           count, then per record the name the restorer
//                           gives it, its class and its flag
//   objtool wheels FILE.cls CLASS DIST [MODEL.tpl]
//                           binds the value controllers of the vehicle
//                           class CLASS to its model (MODEL, else the
//                           class's template beside the file), drives the
//                           model DIST forward and prints each controller's
//                           node, kind and value; a record naming no node
//                           prints "objtool: NODE: no node" on stderr, the
//                           others still printed, exit 1
//   objtool --help, -h      prints the usage on stdout, exit 0
//
// Only regular files below 2 GB are read: any other file, or one that
// cannot be read, prints "objtool: FILE: cannot read: REASON" on stderr and
// exits 1; so does a file that is not of the kind asked for, printing
// "FILE: not a template" (or "not a scene", "not a picture", "not an
// archive"); a wrong command line prints the usage on stderr and exits 2.
// A template, scene or ".pct" file that ends before its format's end
// prints "FILE: ends early at byte N (what was still due)" and exits 1.
// Outputs are replaced whole
// (os/os_file.h): a write that fails prints "objtool: OUT: cannot write:
// REASON", exit 1, and leaves the old OUT as it was.
//
// Commands are rows of one table (objtool.cpp): a name, its argument words
// for the usage text, the number of file arguments and the function that
// runs it. A command of another source file adds its row there and
// declares its function here.
#pragma once

#include <cstdio>
#include <functional>

class fioFILE_MEM;
class objTEMPLATE;

// Runs one objtool command line (argv[0] is the program name) writing to
// `out` and `err`; returns the exit code (0 success, 1 a file that is not
// what the command reads, 2 a usage error).
int objtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// A command: its file arguments (as many as its row says), the streams.
using objtoolCOMMAND_FN = int (*)(const char* const* args, std::FILE* out, std::FILE* err);

// Writes an object file with save (the current object file set to it),
// replacing the file at path only when every byte was written (os/os_file.h):
// a failure leaves the old file (which may be the input) whole, and prints
// "objtool: PATH: cannot write: REASON" on err. False on failure.
bool objtoolSaveObjectFile(const char* path, const std::function<bool()>& save, std::FILE* err);
// Prints "objtool: PATH: cannot write" on err, with errno's reason when set.
void objtoolReportWriteFailure(const char* path, std::FILE* err);
// Reads the whole file at path into `file` (a regular file below 2 GB
// only); false, with "objtool: PATH: cannot read: REASON" on err, when it
// cannot be read.
bool objtoolReadFile(const char* path, fioFILE_MEM& file, std::FILE* err);

// objtool_obj.cpp
int objtoolTemplate(const char* const* args, std::FILE* out, std::FILE* err);
// Loads a template file with its texture list; false, with why on err, when
// it cannot.
bool objtoolLoadTemplate(const char* path, objTEMPLATE& tpl, std::FILE* err);
// One decal collected and clipped on the template's meshes (FILE X Y Z NX NY
// NZ SIZE): "decal: P pieces, V vertices, I indices", or "decal: no
// surface" and 1.
int objtoolDecal(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolScene(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolShapes(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolResave(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolInfo(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolMemStats(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_picture.cpp
int objtoolPicture(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolConvert(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolConvertMips(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_arc.cpp
int objtoolArchive(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_pak.cpp
int objtoolPackage(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_extract.cpp
int objtoolExtract(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_lst.cpp
int objtoolPackageList(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_pack.cpp
int objtoolPack(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_export.cpp
int objtoolExport(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolExportWithOptions(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_slo.cpp
int objtoolLevelObjects(const char* const* args, std::FILE* out, std::FILE* err);
// objtool_wheels.cpp
int objtoolWheels(const char* const* args, std::FILE* out, std::FILE* err);
int objtoolWheelsOfModel(const char* const* args, std::FILE* out, std::FILE* err);

// After a load of path failed: "PATH: ends early at byte N (...)" when the
// load met an early end (fio_chunk_list.h), else "PATH: " and the refusal.
void objtoolPrintRefused(const char* path, const char* refusal, std::FILE* err);
