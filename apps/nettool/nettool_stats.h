// nettool stats and nettool packers: standalone statistics files and
// packer files (nettool_stats.cpp).
#pragma once

int NettoolStats(int argc, char** argv);
int NettoolPackers(int argc, char** argv);
