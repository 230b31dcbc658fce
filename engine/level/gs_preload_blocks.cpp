#include "engine/level/gs_preload_mng.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsPRELOAD_MNG::ProcessBlock", "the preload block handlers: every block is accepted unread");
bool gsPRELOAD_MNG::ProcessBlock(const char*, int, fioFILE&) { return true; }

TVX_STAND_IN("gsPRELOAD_MNG::IsListed", "the preload list membership test: every name is listed");
bool gsPRELOAD_MNG::IsListed(const char*, int) const { return true; }

TVX_STAND_IN("gsPRELOAD_MNG::PurgeUnlisted", "the purge of data the new list no longer names: purges nothing");
void gsPRELOAD_MNG::PurgeUnlisted() {}
