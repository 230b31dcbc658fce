// nettool peer --events N: one member of an event domain over a relay
// session on the game's socket, printing the replay hash of its stream.
#pragma once

int NettoolDomainPeer(int argc, char** argv);
