// Fuzz target for the entity-reference manager's fourteen messages: bytes
// arrive as the record of one message into a started manager with three
// records. Whatever the bytes, a message that is refused is counted and
// changes nothing; one that is taken leaves every record in a known state,
// and only the termination of all records empties the table.
//
// Input layout: byte 0 picks the message (modulo 14), byte 1 the sender
// (255 is -1); the rest is the record, copied into a heap block of exactly
// that size so that the address sanitizer sees any access past it.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_startup.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_ent_ref_mng.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

constexpr const char* kEntRefFuzzRecords =
    "listEntities {\n"
    " lamp {\n  paramsRec {\n   isCreateOnInit = true\n  }\n"
    "  paramsCreation {\n   nameClass = \"no_such_lamp\"\n   modeTrk = \"SNAP\"\n  }\n }\n"
    " pick {\n  paramsRec {\n   isConst = false\n  }\n }\n"
    " loose {\n  paramsRec {\n   isConst = false\n   isSyncRec = false\n  }\n }\n"
    "}\n";

propENT_REF_MNG_DESC* EntRefFuzzDesc()
{
    static propENT_REF_MNG_DESC* desc = [] {
        dsDataRuntimeInit();
        iaMANAGER::Get().Init();
        sslGetSystem()->Init();
        psLoaderCreate();
        Check(iaRegisterActorClasses());
        Check(propRegisterSyncable());
        Check(propRegisterEntRefMng());
        auto* made = new propENT_REF_MNG_DESC();
        made->ReadParams(psLOADER::Get()->ParseText(dsSTRING(kEntRefFuzzRecords), "fuzz", "", "mem"), "fuzz");
        Check(made->GetRecords().size() == 3);
        // The managers take counted references; this one keeps it alive.
        static dsREF_PTR<propENT_REF_MNG_DESC> kept(made);
        return made;
    }();
    return desc;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    propENT_REF_MNG_DESC* desc = EntRefFuzzDesc();
    if (size < 2)
        return 0;
    const int32_t message = int32_t(data[0] % 14);
    const int32_t sender = data[1] == 255 ? -1 : int32_t(data[1]);
    std::vector<uint8_t> block(data + 2, data + size);

    std::unique_ptr<propENT_REF_MNG> manager(new propENT_REF_MNG());
    manager->SetDesc(desc);
    Check(manager->Init());
    manager->Update();
    Check(manager->IsStarted() && manager->IsHost());
    Check(manager->GetRecordCount() == 3);
    int32_t before[3];
    for (int32_t i = 0; i < 3; ++i)
        before[i] = manager->GetState(i);

    const uint64_t drops = propEntRefMngDropCount();
    const bool taken =
        propEntRefMngReceive(*manager, message, sender, block.empty() ? nullptr : block.data(), uint32_t(block.size()));
    if (!taken) {
        Check(propEntRefMngDropCount() == drops + 1);
        Check(manager->GetRecordCount() == 3);
        for (int32_t i = 0; i < 3; ++i)
            Check(manager->GetState(i) == before[i]);
    } else if (message == propENT_REF_MSG_TERM_ALL) {
        Check(manager->GetRecordCount() == 0);
    } else {
        Check(manager->GetRecordCount() == 3);
        for (int32_t i = 0; i < 3; ++i)
            Check(manager->GetState(i) >= ERS_UNDEF && manager->GetState(i) <= ERS_LOST);
    }
    manager->TermAll();
    return 0;
}
