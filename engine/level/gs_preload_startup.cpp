#include "engine/level/gs_preload_mng.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsPRELOAD_MNG::Init", "the preload manager: reads the preload lists");
bool gsPRELOAD_MNG::Init() { return true; }

TVX_STAND_IN("gsPRELOAD_MNG::ReadGenerator", "the preload manager: reads the list generator");
bool gsPRELOAD_MNG::ReadGenerator() { return true; }

TVX_STAND_IN("gsPRELOAD_MNG::LoadList", "the preload manager: loads one preload list");
bool gsPRELOAD_MNG::LoadList(const char*) { return true; }

TVX_STAND_IN("gsPRELOAD_MNG::ReadPaths", "the preload manager: reads the preload paths");
bool gsPRELOAD_MNG::ReadPaths() { return true; }

TVX_STAND_IN("gsPRELOAD_MNG::Finish", "the preload manager: finishes the preload");
void gsPRELOAD_MNG::Finish() {}
