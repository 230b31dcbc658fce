// nettool stats and nettool packers: standalone statistics files and
// packer files (nettool_stats.cpp).
#pragma once

#include "engine/mp/mp_packer_file.h"

int NettoolStats(int argc, char** argv);
int NettoolPackers(int argc, char** argv);
// Reads a packer file as the game imports it: its signature continues over
// the parameter scripts beside the file, as the game's search folders find
// them.
mp::PACKER_FILE_RESULT NettoolImportPackers(const char* path);
