// nettool domain: members of one event domain issuing events over an
// in-process carrier, each printing the replay hash of what it executed.
#pragma once

int NettoolDomain(int argc, char** argv);
