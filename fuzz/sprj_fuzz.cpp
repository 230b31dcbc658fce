// Fuzz target for event projects: any input is the text of a ".sprj" file
// parsed by the audio kit. Nothing may touch memory outside a buffer, leak
// or hang; a project that parses names only groups, banks and categories it
// declares, lists each group after its parent, and a refusal is one line
// naming the file.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/audio/plt_audio_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    pltAUDIO_PROJECT_DESC desc;
    std::string error;
    if (!pltAudioParseProject("f.sprj", text, &desc, &error)) {
        tvxfuzz::Check(error.rfind("project f.sprj: ", 0) == 0);
        tvxfuzz::Check(error.find('\n') == std::string::npos);
        return 0;
    }
    std::set<std::string> groups, banks, categories{"master"};
    for (const auto& g : desc.groups) {
        tvxfuzz::Check(g.parent.empty() || groups.count(g.parent));
        groups.insert(g.name);
    }
    for (const auto& b : desc.banks)
        banks.insert(b.first);
    for (const auto& c : desc.categories)
        categories.insert(c);
    for (const auto& e : desc.events) {
        tvxfuzz::Check(groups.count(e.group) && banks.count(e.def.bank) && categories.count(e.def.category));
        tvxfuzz::Check(e.def.minDistance > 0 && e.def.maxDistance >= e.def.minDistance);
        tvxfuzz::Check(e.def.maxPlaybacks >= 1 && e.def.maxPlaybacks <= 256);
    }
    return 0;
}
