#include "engine/level/gs_preload_mng.h"

bool gsPRELOAD_MNG::Init() { return true; }

bool gsPRELOAD_MNG::ReadGenerator() { return true; }

bool gsPRELOAD_MNG::LoadList(const char*) { return true; }

bool gsPRELOAD_MNG::ReadPaths() { return true; }

void gsPRELOAD_MNG::Finish() {}
