/*
 * Turns command-line words into range-checked numbers and addresses. The table reader walks name
 * and value pairs, parses each value and hands it to the matching option's setter. The peer
 * variant handles one pair against a fixed set of words and prints nothing, leaving the walk and
 * any message to its caller.
 */
#include "apps/nettool/nettool_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool NettoolParseNumber(const char* text, long min, long max, long& out)
{
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so a stale error
    // would refuse a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Empty text needs its own test, since end then points at the terminator and value is 0; "12x"
    // stops at the x.
    if (text[0] == '\0' || *end != '\0' || errno != 0 || value < min || value > max)
        return false;
    out = value;
    return true;
}

bool NettoolReadNumberOptions(int argc, char** argv, int first, const NETTOOL_NUMBER_OPTION* options, size_t count)
{
    for (int i = first; i < argc; ++i) {
        const char* name = argv[i];
        const NETTOOL_NUMBER_OPTION* option = nullptr;
        for (size_t k = 0; k < count && !option; ++k)
            if (std::strcmp(name, options[k].name) == 0)
                option = &options[k];
        if (!option) {
            std::fprintf(stderr, "nettool: unknown option %s\n", name);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "nettool: %s needs a value\n", name);
            return false;
        }
        long value = 0;
        // The increment consumes the value, so the loop's own step lands on the next name.
        if (!NettoolParseNumber(argv[++i], option->min, option->max, value)) {
            std::fprintf(stderr, "nettool: %s needs a number from %ld to %ld\n", name, option->min, option->max);
            return false;
        }
        // Setters run during the walk, so options before a refused one have already taken effect.
        option->set(value);
    }
    return true;
}

bool NettoolBindAddress(const char* text, uint32_t& address)
{
    net::IP_PORT parsed;
    if (!parsed.FromText(text) || parsed.address == 0xFFFFFFFFu || parsed.port != 0xFFFF)
        return false;
    address = parsed.address;
    return true;
}

bool NettoolJoinAddress(const char* text, net::IP_PORT& join)
{
    // Port 0xFFFF marks text without a port, so 65535 is refused too.
    return join.FromText(text) && join.port != 0 && join.port != 0xFFFF;
}

bool NettoolPeerLinkOption(const char* word, const char* text, NETTOOL_PEER_LINK& link, bool& ok)
{
    if (std::strcmp(word, "--bind") == 0) {
        ok = NettoolBindAddress(text, link.bind.address);
    } else if (std::strcmp(word, "--join") == 0) {
        ok = NettoolJoinAddress(text, link.join);
        // Set even when the address is refused, so check ok before using link.
        link.joining = true;
    } else if (std::strcmp(word, "--loss") == 0) {
        ok = NettoolParseNumber(text, 0, 50, link.loss);
    } else if (std::strcmp(word, "--seconds") == 0) {
        ok = NettoolParseNumber(text, 1, 3600, link.seconds);
    } else if (std::strcmp(word, "--seed") == 0) {
        ok = NettoolParseNumber(text, 0, 0x7FFFFFFF, link.seed);
    } else {
        // ok is left untouched here.
        return false;
    }
    return true;
}
