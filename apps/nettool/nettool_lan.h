// nettool lan: a LAN browse; and the LAN options of nettool host.
#pragma once

#include <cstdint>

#include "engine/net/net_lan_helper.h"

// The version base of this build: the game's application name and build.
int32_t NettoolLanCompatibility();

// Reads "--lan-port N", "--lan-broadcast A" or "--packers FILE" (the
// packer file whose signature the version carries) into settings: 1 taken, 0 not a LAN option, -1 refused after
// a line on stderr.
int NettoolLanOption(const char* word, const char* value, net::LAN_SETTINGS& settings);

// nettool lan [--bind A] [--lan-port L] [--lan-broadcast B] [--packers FILE]
int NettoolLan(int argc, char** argv);
