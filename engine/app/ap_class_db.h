// Class databases: loading the ".clsdb" files that name the class
// descriptions the class registries (actor/brand.h) load.
//
// A class database is a parameter-script text read with the root section
// "root". Its keys are handled in file order: "bases" (exactly so spelt)
// holds the names of further databases, each loaded completely at that point
// with the same initial flag; any other key names a registry (a BRAND of the
// brand list) whose value is the array of class names to load into it; a key
// that names no registry is skipped. A class is loaded from its description
// file (the name and the registry's extension) and derived from the class
// its key "parentDesc" names; names a registry already holds are skipped.
// Classes of the initial database are tagged as common, the others as a
// level's.
//
// While one LoadClassDatabase call runs, the parameter-script preprocessor
// also searches "<level>\classes", "<common>\classes", "<common>\game\mp" and
// "<common>\game\singl", where <level> and <common> are the configuration
// keys "Level.pathPS" and "Level.pathCommonPS" ("." when missing), read once
// per process.
//
// A chain of "bases" that comes back to a database already being loaded is
// cut there with an error line, and the chain's depth is bounded, so bad
// data cannot recurse without end.
//
// Every fault goes to the engine's error output (os/os_log_output.h) with
// the file, the line and the text: a database that does not parse (or whose
// includes do not), a base that cannot be found, a cycle of bases, and a
// database that cannot be found at all (nor under the application's name).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

class apAPPLICATION;

// Deepest chain of "bases" followed.
constexpr int apCLASS_DB_MAX_DEPTH = 32;

// What one LoadClassDatabase call met: everything loaded; neither file
// found (nothing else went wrong); or a fault was reported.
enum class apCLASS_DB_LOAD { LOADED, NOT_FOUND, FAULTY };

// Loads one database: adds the four search folders, reads the file (when it
// cannot be read, "<application name>.clsdb" instead), removes the folders
// it added, then has every registry of the brand list parse its classes.
// The application may be null (no second name is tried then).
apCLASS_DB_LOAD LoadClassDatabase(apAPPLICATION* application, const char* name, bool initial);
// Reads one database file and loads its bases and class lists. False when
// the file cannot be read (or is a repeat within its own chain of bases). A
// database read before in the same outermost load is not read again (true).
bool LoadClassDatabaseFile(apAPPLICATION* application, const char* name, bool initial);

// The four search folders in the order they are added.
void apGetClassDbSearchFolders(dsSTRING (&folders)[4]);
// Forgets the paths read from the configuration, so that the next load
// reads them again (for tests and for a configuration that was replaced).
void apResetClassDbPaths();
