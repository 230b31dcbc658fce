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

// Reads argv[first..argc) as options of the table; false after the line.
bool NettoolReadNumberOptions(int argc, char** argv, int first, const NETTOOL_NUMBER_OPTION* options, size_t count);
