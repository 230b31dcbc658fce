#include "engine/online/mp_player_mng_startup.h"

#include <memory>

#include "engine/mp/ds_statistics.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_client_updater.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mp/mp_stat_packer.h"
#include "engine/mp/mp_str_sync.h"
#include "engine/net/net_handshake.h"
#include "engine/online/mp_game_session.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_stand_in.h"

namespace {

// The player manager's string dictionary, for the process's own machine.
std::unique_ptr<mpSTR_SYNC>& PlayerManagerStrSync()
{
    static std::unique_ptr<mpSTR_SYNC> sync;
    return sync;
}

}   // namespace

TVX_STAND_IN("mpInitPlayerManager",
             "creates the multiplayer player manager: so far it initialises the packer registry, reads the packer "
             "file, makes the client update driver and installs the game's network session; the player records "
             "and the multiplayer state object are not built");
bool mpInitPlayerManager(uint32_t protocolValue)
{
    // Both ends of a connection must run the same build.
    net::SetProtocolValue(protocolValue);
    // The statistics types first: the packer file's records create
    // statistics of them.
    dsSTATISTICS_REGISTRY::Instance().DestroyAll();
    dsSTATISTICS_REGISTRY::Instance().RegisterAll();
    mp::PACKER_REGISTRY& registry = mp::PACKER_REGISTRY::Instance();
    registry.Init();
    registry.SetCollecting(dsIsStatisticsCollectionEnabled());
    const dsSTRING packerFile = mp::PackerImportFileName();
    if (packerFile.Length() > 0) {
        const mp::PACKER_FILE_RESULT read = mp::ImportPackers(registry, packerFile.CStr());
        const mp::READY_PACKERS ready = mp::CountReadyStatisticsPackers(read);
        if (osDebugOutputOn() && read.opened)
            osDebugPrint(dsStrFormat("mp: %s\n", mp::PackerImportSummary(read, registry).CStr()).CStr());
        if (osDebugOutputOn() && read.opened)
            osDebugPrint(dsStrFormat("mp: packers.dat: %d statistics packers ready (%d Huffman, %d structure, %d "
                                     "range)\n",
                                     ready.ready, ready.huffman, ready.structure, ready.range)
                             .CStr());
    }
    // Script parameter lists travel through the handlers of their types;
    // the signatures are read again now that the script loader searches
    // the game's folders.
    mpPARAM_SYNC::Instance().RegisterBasicHandlers();
    mpPARAM_SYNC::Instance().LoadSignatures();
    // The static string dictionary (its text is part of the packer
    // import's signature, so machines with different ones do not meet).
    std::unique_ptr<mpSTR_SYNC>& strings = PlayerManagerStrSync();
    strings.reset();
    strings = std::make_unique<mpSTR_SYNC>(mpMACHINE::GetDefault());
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: string dictionary: %d static strings\n", int(strings->GetStaticCount())).CStr());
    const int32_t kinds = mpNumberReplicateKinds();
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: replication kinds: %d\n", kinds).CStr());
    mpRegisterEventDomainRecords();
    // The one network manager, then every sync interface built so far takes
    // its id and messages; those built later (made on first use, when their
    // class loads) are registered as they appear, in the same order on
    // every machine.
    mpMACHINE& machine = mpMACHINE::GetDefault();
    machine.GetNetwork();
    machine.GetDispatcher().RegisterAllInterfaces();
    mpCLIENT_UPDATER::Create();
    // A "Server" or "Client" game starts its session once the level has loaded.
    if (!mpInstallGameSession())
        return false;
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: packer registry: %d factories, %d data types\n", registry.GetFactoryCount(),
                                 registry.GetTypeTableSize())
                         .CStr());
    return true;
}

void mpStopPlayerManager()
{
    mpShutdownGameSession();
    PlayerManagerStrSync().reset();
    if (mp::PACKER_REGISTRY::Instance().IsCollecting())
        mp::ExportCollectedStatistics();
    mp::PACKER_REGISTRY::Instance().DeactivateAll();
}

TVX_STAND_IN("mpRegisterScriptFunctions", "registers the multiplayer manager's script functions");
bool mpRegisterScriptFunctions() { return true; }
