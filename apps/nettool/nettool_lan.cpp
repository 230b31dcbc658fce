// nettool lan [--bind A] [--lan-port L] [--lan-broadcast B] [--packers FILE]
// browses the LAN once: broadcasts a request to B:L (255.255.255.255:1001
// by default) from A, collects the announcements for the browse's 4 s and
// prints "lan: 1 session at ADDRESS:PORT, K players" (or "lan: N sessions"
// and a line "lan: session at ADDRESS:PORT, K players" for each); with none
// found "lan: no session found" and exit 1. --packers reads the packer
// file the other side reads (its signature is part of the version). Use loopback addresses:
// --lan-broadcast 127.255.255.255 and a high port.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/nettool/nettool_lan.h"
#include "apps/nettool/nettool_stats.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_ip_port.h"
#include "engine/online/gs_lan_sessions.h"
#include "engine/online/mp_session_forms.h"

namespace {

// The game's application name (apps/torvexion/entry.cpp): both must use
// it, or their versions differ and they ignore each other.
constexpr const char* kNettoolLanAppName = "Drovanet";

const char* NettoolPlural(int count) { return count == 1 ? "" : "s"; }

}   // namespace

int32_t NettoolLanCompatibility() { return mpCompatibilityValue(kNettoolLanAppName, TVX_VERSION_BUILD); }

int NettoolLanOption(const char* word, const char* value, net::LAN_SETTINGS& settings)
{
    const std::string name = word;
    if (name == "--lan-port") {
        char* end = nullptr;
        const long port = value ? std::strtol(value, &end, 10) : -1;
        if (!value || value[0] == '\0' || *end != '\0' || port < 1 || port > 65535) {
            std::fprintf(stderr, "nettool: --lan-port needs a port from 1 to 65535: %s\n", value ? value : "");
            return -1;
        }
        settings.port = uint16_t(port);
        return 1;
    }
    if (name == "--packers") {
        // The game's version includes its packer file's signature: read
        // the same file to speak its version.
        dsDataRuntimeInit();
        mpBuildExternalTypeIdMap();
        dsSTATISTICS_REGISTRY::Instance().DestroyAll();
        dsSTATISTICS_REGISTRY::Instance().RegisterAll();
        mp::PACKER_REGISTRY::Instance().Init();
        const mp::PACKER_FILE_RESULT read = value ? NettoolImportPackers(value) : mp::PACKER_FILE_RESULT();
        if (!value || !read.opened || read.error.Length() != 0) {
            std::fprintf(stderr, "nettool: --packers: %s cannot be read\n", value ? value : "");
            return -1;
        }
        return 1;
    }
    if (name == "--lan-broadcast") {
        net::IP_PORT address;
        if (!value || !address.FromText(value) || address.port != 0xFFFF || address.address == 0) {
            std::fprintf(stderr, "nettool: --lan-broadcast needs an address without a port: %s\n", value ? value : "");
            return -1;
        }
        settings.broadcast = address.address;   // 255.255.255.255 reads as itself
        return 1;
    }
    return 0;
}

int NettoolLan(int argc, char** argv)
{
    net::LAN_SETTINGS settings;
    for (int i = 2; i < argc; i += 2) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const int taken = NettoolLanOption(argv[i], value, settings);
        if (taken < 0)
            return 2;
        if (taken > 0)
            continue;
        net::IP_PORT bind;
        if (std::strcmp(argv[i], "--bind") == 0 && value && bind.FromText(value) && bind.address != 0xFFFFFFFFu &&
            bind.port == 0xFFFF) {
            settings.bindAddress = bind.address;
            continue;
        }
        std::fprintf(stderr, "nettool: unexpected argument or value: %s %s\n", argv[i], value ? value : "");
        return 2;
    }
    net::COMMAND_PROCESSOR_PC lan(NettoolLanCompatibility(), settings);
    if (!lan.OpenSocket())
        return 1;
    if (!lan.BrowseLan())
        return 1;
    while (lan.IsBrowsing()) {
        lan.Think();
        usleep(2000);
    }
    const std::vector<net::LAN_FOUND_SESSION>& found = lan.GetFoundSessions();
    if (found.empty()) {
        std::printf("lan: no session found\n");
        return 1;
    }
    if (found.size() == 1) {
        std::printf("lan: 1 session at %s, %d player%s\n", found[0].publicAddress.ToText(), int(found[0].playerCount),
                    NettoolPlural(found[0].playerCount));
        return 0;
    }
    std::printf("lan: %d sessions\n", int(found.size()));
    for (const net::LAN_FOUND_SESSION& session : found)
        std::printf("lan: session at %s, %d player%s\n", session.publicAddress.ToText(), int(session.playerCount),
                    NettoolPlural(session.playerCount));
    return 0;
}
