// Fuzz target for LAN discovery: the input is cut into datagrams handed to
// a browsing station's LAN helper (with the session layer's block readers),
// with the clock moved between them. Nothing may crash, a request must draw
// announcements only of the hosted session, and the found list must keep
// its bounds.
//
// Input: a sequence of chunks {control byte, length byte, bytes}. Control
// bit 0 restarts the browse first; bits 1-2 prefix the bytes with this
// version and the type (1 request, 2 announcement of a session, 3
// announcement of a player), so that the block readers are reached; bits
// 3-7 times 256 are the milliseconds the clock moves before the datagram.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/net/net_lan_helper.h"
#include "engine/net/net_mem_physical.h"
#include "engine/online/gs_lan_sessions.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    net::MEM_NETWORK network;
    auto clock = network.InstallClock();
    net::MEM_PHYSICAL* station = network.CreateStation(net::IP_PORT(0x7F000002u, 0));
    {
        net::LAN_SETTINGS settings;
        settings.port = 41001;
        settings.broadcast = 0x7FFFFFFFu;
        net::COMMAND_PROCESSOR_PC lan(7, settings);
        net::LAN_SESSION_INFO hosted;
        hosted.description = "fuzz";
        hosted.players.push_back(net::LAN_PLAYER_INFO{"u", "o", "n"});
        lan.SetHostedSessions({hosted});
        tvxfuzz::Check(lan.OpenSocket(net::CreateLanSocketOver(*station)));
        tvxfuzz::Check(lan.BrowseLan());
        station->ClearSent();
        size_t at = 0;
        while (at + 2 <= size) {
            const uint8_t control = data[at];
            const size_t length = data[at + 1];
            at += 2;
            const size_t take = length < size - at ? length : size - at;
            network.Advance(uint32_t(control >> 3) * 256u);
            if (control & 1)
                lan.BrowseLan();
            std::vector<uint8_t> datagram;
            const int kind = (control >> 1) & 3;
            if (kind != 0) {
                const uint32_t words[4] = {uint32_t(lan.GetVersion()), 0u, kind == 1 ? 1u : 2u, kind == 3 ? 2u : 1u};
                const size_t count = kind == 1 ? 3 : 4;
                for (size_t w = 0; w < count; ++w)
                    for (int b = 0; b < 4; ++b)
                        datagram.push_back(uint8_t(words[w] >> (8 * b)));
            }
            datagram.insert(datagram.end(), data + at, data + at + take);
            at += take;
            station->ClearSent();
            lan.HandleDatagram(0x7F000001u, datagram.data(), int(datagram.size()));
            lan.Think();
            // Only a request is answered: the session and its one player.
            const size_t sent = station->GetSent().size();
            tvxfuzz::Check(sent == 0 || sent == 2);
            for (const net::LAN_FOUND_SESSION& found : lan.GetFoundSessions()) {
                tvxfuzz::Check(found.playerCount >= 0 && found.playerCount <= found.info.maxPlayers);
                tvxfuzz::Check(found.info.maxPlayers <= net::kLanMaxPlayers);
                tvxfuzz::Check(found.info.players.size() <= size_t(found.playerCount));
                tvxfuzz::Check(found.publicAddress.address == 0x7F000001u && found.publicAddress.port != 0);
            }
        }
    }
    station->Release();
    return 0;
}
