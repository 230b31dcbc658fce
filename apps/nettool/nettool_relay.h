// nettool relay: relays of one session delivering numbered messages.
#pragma once

int NettoolRelay(int argc, char** argv);
// nettool host and nettool peer: a relay session over the game's socket.
int NettoolRelayHost(int argc, char** argv);
int NettoolRelayPeer(int argc, char** argv);
