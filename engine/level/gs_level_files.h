// The files of the running level: the level-group file the level system
// runs, the current level's template table and the folder of its template
// database.
//
// What the developer tools read (the Load/Save page compares the chosen
// file with the running one; the data export copies the running file and
// the templates in use). The level loader fills them once a level has
// loaded and clears them when it ends.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

// Records of the current level's template table.
constexpr int gsLEVEL_TEMPLATE_COUNT = 650;

struct gsLEVEL_TEMPLATE_RECORD {
    bool inUse = false;
    dsSTRING name;
};

// The path of the running level-group file; "" when none runs.
const char* gsRunningLevelFile();
// Sets it (null: empty).
void gsSetRunningLevelFile(const char* path);

// The folder of the level's template database; "" when there is none.
const char* gsTemplateDbFolder();
void gsSetTemplateDbFolder(const char* folder);

// The table's gsLEVEL_TEMPLATE_COUNT records; entries are in use only while
// a level holds them.
gsLEVEL_TEMPLATE_RECORD* gsGetLevelTemplates();
// Marks every record unused and clears its name.
void gsClearLevelTemplates();
