// Fuzz target for the address texts: any bytes, cut at the first zero, go
// through IP_PORT::FromText (with a host lookup that never leaves the
// process); a text that reads must write a text that reads back the same.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/net/net_address.h"
#include "engine/net/net_ip_port.h"
#include "fuzz/fuzz_check.h"

namespace {

bool NetAddressFuzzLookup(const char* host, uint32_t& address)
{
    if (std::strcmp(host, "localhost") == 0) {
        address = 0x7F000001u;
        return true;
    }
    return false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    net::SetHostLookup(&NetAddressFuzzLookup);
    const std::string text(reinterpret_cast<const char*>(data), size);
    net::IP_PORT value;
    if (!value.FromText(text.c_str()) || value.address == 0xFFFFFFFFu) {
        return 0;
    }
    const std::string written = value.ToText();
    tvxfuzz::Check(written.size() <= 21);
    net::IP_PORT again;
    tvxfuzz::Check(again.FromText(written.c_str()));
    tvxfuzz::Check(again.address == value.address);
    // Port 0 is written without ":" and so reads back as 65535.
    tvxfuzz::Check(again.port == (value.port == 0 ? 0xFFFF : value.port));
    const net::NET_ADDRESS member = net::NET_ADDRESS::FromIpPort(value);
    tvxfuzz::Check(std::strlen(member.ToText()) < 40);
    return 0;
}
