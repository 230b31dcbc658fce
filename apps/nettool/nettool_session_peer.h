// nettool peer --bind A --join HOST:PORT [--messages M] ...: one member of
// a game's network session, exchanging numbered messages with the other
// peers in it.
#pragma once

int NettoolSessionPeer(int argc, char** argv);
