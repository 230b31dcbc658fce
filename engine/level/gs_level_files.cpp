/*
 * Keeps two paths and a fixed table of template records for the running level; the path getters
 * return the strings' own text, so use it before the matching setter runs again.
 */
#include "engine/level/gs_level_files.h"

namespace {
dsSTRING gRunningFile;
dsSTRING gTemplateDbFolder;
gsLEVEL_TEMPLATE_RECORD gTemplates[gsLEVEL_TEMPLATE_COUNT];
}   // namespace

const char* gsRunningLevelFile() { return gRunningFile.CStr(); }
void gsSetRunningLevelFile(const char* path) { gRunningFile = path ? path : ""; }

const char* gsTemplateDbFolder() { return gTemplateDbFolder.CStr(); }
void gsSetTemplateDbFolder(const char* folder) { gTemplateDbFolder = folder ? folder : ""; }

gsLEVEL_TEMPLATE_RECORD* gsGetLevelTemplates() { return gTemplates; }

void gsClearLevelTemplates()
{
    for (gsLEVEL_TEMPLATE_RECORD& record : gTemplates)
        record = gsLEVEL_TEMPLATE_RECORD();
}
