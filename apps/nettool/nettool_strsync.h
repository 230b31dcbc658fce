// nettool strsync: machines of one in-process session exchanging strings
// through their string dictionaries.
#pragma once

int NettoolStrSync(int argc, char** argv);
