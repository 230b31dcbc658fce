// Fuzz target for movie files: any input is the text of a ".gfx" file read
// by the movie kit. Nothing may touch memory outside a buffer, leak or
// hang; a movie that reads has a tree whose parents come first and whose
// names are unique among siblings, labels and frame actions inside their
// timelines; a refusal is one line naming the file and a line, and leaves
// nothing in the heap.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/uikit/plt_ui_movie_data.h"

namespace {

class MALLOC_PAGES final : public pltUI_SYS_ALLOC {
public:
    void* Alloc(size_t size, size_t align) override { return std::aligned_alloc(std::max<size_t>(align, 16), size); }
    bool Free(void* p, size_t, size_t) override
    {
        std::free(p);
        return true;
    }
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MALLOC_PAGES pages;
    static bool started = pltUiSystemStart(pages);
    tvxfuzz::Check(started);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    {
        // Fonts are read from nowhere: a font line is refused.
        auto movie = pltUiReadMovie("f.gfx", text, *pltUiGlobalHeap(), nullptr, nullptr, &error);
        if (!movie) {
            tvxfuzz::Check(error.rfind("f.gfx(", 0) == 0 && error.find("): ") != std::string::npos);
            tvxfuzz::Check(error.find('\n') == std::string::npos);
        } else {
            const auto& nodes = movie->nodes;
            tvxfuzz::Check(!nodes.empty() && nodes[0].parent == -1);
            for (size_t i = 0; i < nodes.size(); ++i) {
                std::set<std::string> names;
                for (int c : nodes[i].children) {
                    tvxfuzz::Check(c > int(i) && size_t(c) < nodes.size() && nodes[size_t(c)].parent == int(i));
                    tvxfuzz::Check(names.insert(std::string(nodes[size_t(c)].name)).second);
                }
                for (const auto& l : nodes[i].labels)
                    tvxfuzz::Check(l.frame >= 1 && l.frame <= nodes[i].frames);
                for (const auto& f : nodes[i].frameActions)
                    tvxfuzz::Check(f.frame >= 1 && f.frame <= nodes[i].frames);
            }
        }
    }
    tvxfuzz::Check(pltUiGlobalHeap()->IsEmpty());
    return 0;
}
