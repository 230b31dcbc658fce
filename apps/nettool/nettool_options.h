// The "--name VALUE" options of nettool's trial verbs: each names a whole
// number within its range and where it goes. A missing value, a text that
// is not a whole decimal number within the range, or an unknown option is
// refused with one line on stderr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/net/net_ip_port.h"

struct NETTOOL_NUMBER_OPTION {
    const char* name;
    long min;
    long max;
    std::function<void(long)> set;
};

// Whether text is a whole decimal number from min to max (then in out).
bool NettoolParseNumber(const char* text, long min, long max, long& out);

// The addresses of the peer verbs: "--bind" takes an address without a
// port (not the broadcast address) into `address`; "--join" takes
// HOST:PORT with a port from 1 to 65534. False leaves the output unknown.
bool NettoolBindAddress(const char* text, uint32_t& address);
bool NettoolJoinAddress(const char* text, net::IP_PORT& join);

// What every peer verb takes of its link: where it binds ("--bind") and
// joins ("--join", which sets `joining`), the per-cent loss each way
// ("--loss", 0-50), its time bound ("--seconds", 1-3600) and its random
// seed ("--seed").
struct NETTOOL_PEER_LINK {
    net::IP_PORT bind{0x7F000001u, 0};
    net::IP_PORT join{0, 0};
    bool joining = false;
    long loss = 0;
    long seconds = 60;
    long seed = 1;
};
// True when `word` is one of those options; `ok` then says whether `text`
// was a good value for it.
bool NettoolPeerLinkOption(const char* word, const char* text, NETTOOL_PEER_LINK& link, bool& ok);

// Reads argv[first..argc) as options of the table; false after the line.
bool NettoolReadNumberOptions(int argc, char** argv, int first, const NETTOOL_NUMBER_OPTION* options, size_t count);
