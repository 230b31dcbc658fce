// The multiplayer player manager's start-up calls.
//
// The least the shell's start-up needs: each function below answers
// success; the owning subsystem builds them in place. mpInitPlayerManager
// sets the handshake's protocol value, initialises the packer registry (with TVX_DEBUG_OUTPUT: "mp: packer
// registry: N factories, M data types") and reads the packer file named by
// "Multiplayer.PackerImportFile" ("mp: packers.dat: K statistics packers
// ready"); with "Debug.EnableStatisticsCollestion" on, packers count what
// they pack. Then it numbers the replication kinds, makes the network
// manager and registers the sync interfaces (mpDISPATCHER::
// RegisterAllInterfaces; those built later register as they appear).
//
// Main thread only.
#pragma once

#include <cstdint>

// Creates the multiplayer player manager; `protocolValue` (the build number)
// is what the handshake requires of both ends.
bool mpInitPlayerManager(uint32_t protocolValue);
// Multiplayer stop: while statistics were collected, writes them as one
// standalone statistics file (mp_stat_packer.h); deactivates the packers.
void mpStopPlayerManager();
// Registers the multiplayer manager's script functions.
bool mpRegisterScriptFunctions();
