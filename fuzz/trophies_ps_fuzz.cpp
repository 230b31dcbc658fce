// Fuzz target for "trophies.ps": any text that parses builds a trophy
// system or fails whole; a built one has every trophy valid, found by its
// id in byte order, and its data (with a trophy in it) reads back as it was
// written.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/stat_trophy_sys.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    dsEVENT_MGR::Create();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const std::vector<char> text(data, data + size);
    psSECTION section;
    psPARSER parser;
    parser.SetDataOnly(true);
    if (!parser.Parse(text.data(), text.data() + text.size(), section))
        return 0;
    statTROPHY_SYS system(0);
    if (!system.Load(section)) {
        tvxfuzz::Check(!system.GetError().IsEmpty());
        return 0;
    }
    for (int i = 0; i < system.GetTrophyCount(); ++i) {
        statTROPHY* trophy = system.GetTrophy(i);
        tvxfuzz::Check(trophy && trophy->IsValid() && system.FindTrophy(trophy->GetId()) == trophy);
        if (i > 0)
            tvxfuzz::Check(std::strcmp(system.GetTrophy(i - 1)->GetId().GetStr(), trophy->GetId().GetStr()) < 0);
        trophy->Enable();
        trophy->GetUIInfo();
        for (int child = 0; child < trophy->GetChildrenCount(); ++child)
            trophy->GetChild(child);
    }
    fioFILE_MEM out;
    out.OpenWrite(64, fioFLAG_WRITE);
    tvxfuzz::Check(system.WriteData(out));
    // A system without trophies writes the 12-byte header alone, which a
    // read refuses (it takes more than 12 bytes).
    if (out.GetSize() <= 12)
        return 0;
    statTROPHY_SYS again(0);
    tvxfuzz::Check(again.Load(section));
    fioFILE_MEM in;
    in.OpenBuffer(out.GetBuffer(), out.GetSize(), fioFLAG_READ);
    tvxfuzz::Check(again.ReadData(in));
    fioFILE_MEM back;
    back.OpenWrite(64, fioFLAG_WRITE);
    tvxfuzz::Check(again.WriteData(back));
    tvxfuzz::Check(back.GetSize() == out.GetSize() &&
                   std::memcmp(back.GetBuffer(), out.GetBuffer(), size_t(out.GetSize())) == 0);
    return 0;
}
