// Fuzz target for wave banks: any input is a ".sbnk" file read through the
// audio kit's file callbacks, held in memory (every entry decoded by
// libsndfile over the virtual I/O) and streamed (the table alone). Nothing
// may touch memory outside a buffer, leak or hang; a bank that loads holds
// each entry's frames in full, and a refusal names the bank.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/audio/plt_audio.h"

namespace {

const uint8_t* gData = nullptr;
unsigned gSize = 0;

struct CURSOR {
    unsigned pos = 0;
};

pltAUDIO_RESULT Open(const char* name, unsigned* size, void** handle, void**)
{
    if (std::strcmp(name, "f.sbnk") != 0)
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    *size = gSize;
    *handle = new CURSOR;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT Close(void* handle, void*)
{
    delete static_cast<CURSOR*>(handle);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT Read(void* handle, void* buffer, unsigned count, unsigned* got, void*)
{
    auto* c = static_cast<CURSOR*>(handle);
    unsigned n = count < gSize - c->pos ? count : gSize - c->pos;
    if (n)
        std::memcpy(buffer, gData + c->pos, n);
    c->pos += n;
    *got = n;
    return n < count ? pltAUDIO_ERR_FILE_EOF : pltAUDIO_OK;
}

pltAUDIO_RESULT Seek(void* handle, unsigned position, void*)
{
    if (position > gSize)
        return pltAUDIO_ERR_FILE_EOF;
    static_cast<CURSOR*>(handle)->pos = position;
    return pltAUDIO_OK;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gData = data;
    gSize = unsigned(size);
    pltAUDIO_FILE_CALLBACKS files;
    files.open = Open;
    files.close = Close;
    files.read = Read;
    files.seek = Seek;
    files.blockAlign = 64;
    for (bool streamed : {false, true}) {
        pltAUDIO_BANK bank;
        std::string error;
        if (pltAudioLoadBank(files, "f.sbnk", streamed, &bank, &error) != pltAUDIO_OK) {
            tvxfuzz::Check(error.rfind("bank f.sbnk: ", 0) == 0);
            tvxfuzz::Check(bank.samples.empty());
            continue;
        }
        for (size_t i = 0; i < bank.samples.size(); ++i) {
            const pltAUDIO_SAMPLE_INFO& s = bank.samples[i];
            tvxfuzz::Check(uint64_t(s.offset) + s.size <= size);
            if (!streamed)
                tvxfuzz::Check(bank.pcm[i].size() == size_t(s.frames) * s.channels);
        }
    }
    return 0;
}
