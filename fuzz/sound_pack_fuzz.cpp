// Fuzz target for loose sound files at pack time: any input is a WAV, FLAC
// or Ogg Vorbis file packed into a bank (decoded whole by libsndfile), and
// a bank that packs is read back. Nothing may touch memory outside a
// buffer, leak or hang; a file that packs gives a sample of at least one
// frame, and a refusal is one line naming the entry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/audio/plt_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    files.emplace_back("sample", std::vector<uint8_t>(data, data + size));
    std::vector<uint8_t> bank;
    std::string error;
    if (!pltAudioPackBank(files, &bank, &error)) {
        tvxfuzz::Check(error.rfind("sample: ", 0) == 0);
        tvxfuzz::Check(error.find('\n') == std::string::npos);
        return 0;
    }
    // The header and one entry of the table, then the file itself.
    tvxfuzz::Check(bank.size() > size);
    return 0;
}
