// Fuzz target for the shader preprocessor and the local shader archive
// reader. Byte 0 chooses: even, the rest is a shader source whose every
// #include is answered with the rest again (so includes nest until the depth
// limit); odd, the rest is a ".sdrc" file. Nothing may touch memory outside
// the input, leak or hang; an accepted source's text stays within the output
// limit, and an accepted archive's entries lie inside the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/video/vid_sdrc_archive.h"
#include "engine/video/vid_sdrc_preprocess.h"
#include "fuzz/fuzz_check.h"

namespace {

class FUZZ_INCLUDES final : public vid_sdrc::INCLUDE_HANDLER {
public:
    FUZZ_INCLUDES(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Open(int32_t, const char*, const void*, const void*& data, int32_t& size) override
    {
        data = m_data;
        size = int32_t(m_size);
        ++m_open;
        return true;
    }
    void Close(const void*) override { --m_open; }
    int m_open = 0;

private:
    const uint8_t* m_data;
    size_t m_size;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    if (data[0] % 2 == 0) {
        static const vid_sdrc::MACRO kMacros[] = {{"SKIN", "1"}, {"LIGHTS", "3"}, {nullptr, nullptr}};
        FUZZ_INCLUDES includes(rest, restSize);
        std::string out, error;
        const bool ok = vid_sdrc::Preprocess(reinterpret_cast<const char*>(rest), int32_t(restSize), "fuzz.vsh",
                                             kMacros, &includes, out, error);
        tvxfuzz::Check(includes.m_open == 0);
        tvxfuzz::Check(ok ? out.size() <= vid_sdrc::vidSDRC_MAX_OUTPUT_BYTES : !error.empty());
    } else {
        vid_sdrc::LOCAL_ARCHIVE_FILE file;
        std::string error;
        if (vid_sdrc::ReadLocalArchiveFile(rest, restSize, file, error)) {
            tvxfuzz::Check(file.defines.size() == size_t(vid_sdrc::SDRC_DEFINE_SLOTS));
            for (const auto& entry : file.entries) {
                tvxfuzz::Check(entry.size >= 0 && entry.code >= rest && entry.code + entry.size <= rest + restSize);
                for (uint8_t bit : entry.bits)
                    tvxfuzz::Check(bit >= 1 && !file.defines[bit - 1u].empty());
            }
        }
    }
    return 0;
}
