// The shader compiler interface.
//
// vid_sdrc::SDR_COMPILER turns one shader variant (a kind, a render pass and
// a variant mask over the pass's define table) into a compiled blob, and a
// blob into a device shader object. The shader cache owns one, obtained
// from the running driver (vidDRIVER::CreateShaderCompiler; the Direct3D
// one is d3dSDR_COMPILER), and calls it only when neither of its archives
// holds the variant.
//
// The compiler reads the shader source directory and the profile of each
// kind from a COMPILE_SETTINGS record that its owner keeps and points it
// at (SetSettings); without one every compilation fails.
//
// Compile and CreateShader run under the shader cache's lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

namespace vid_sdrc {

// Shader kinds and the extension of their source files.
enum : int32_t {
    SDR_KIND_VERTEX = 0,
    SDR_KIND_PIXEL = 1,
};
inline const char* SourceExtension(int32_t kind) { return kind == SDR_KIND_VERTEX ? "vsh" : "psh"; }

// Words of a variant mask: 192 bits, bit j selecting define j of the pass
// (the low bit of word 0 is define 0).
inline constexpr int32_t SDR_MASK_WORDS = 6;

// Where sources are read and what each kind compiles for: the shader
// cache's source directory and its vertex (index 0) and pixel (index 1)
// profiles.
struct COMPILE_SETTINGS {
    dsSTRING sourceDirectory;
    dsSTRING profiles[2];
};

// The files a compilation read: names with their extension and without
// directories, sorted by bytes, each once.
using INCLUDE_LIST = dsSORTED_STRING_VECTOR;

class SDR_COMPILER {
public:
    SDR_COMPILER() = default;
    SDR_COMPILER(const SDR_COMPILER&) = delete;
    SDR_COMPILER& operator=(const SDR_COMPILER&) = delete;
    virtual ~SDR_COMPILER() = default;

    // Compiles the variant of `kind` of the pass `pass` (0-34) with the
    // defines of `mask` set. True with `bytecode` holding exactly the blob;
    // false with `bytecode` unchanged. `description` goes into the log line
    // (the shader cache passes its level name); the files read are added to
    // `includes` when it is not null.
    virtual bool Compile(int32_t kind, int32_t pass, const uint32_t* mask, dsVECTOR<uint8_t>& bytecode,
                         const char* description, INCLUDE_LIST* includes) = 0;
    // Makes the device shader of a blob into `shader`: null when the device
    // refused it. True in every case but the device running out of memory,
    // which stops the program.
    virtual bool CreateShader(int32_t kind, int32_t pass, const uint32_t* mask, const dsVECTOR<uint8_t>& bytecode,
                              void*& shader) = 0;
    // Releases a shader CreateShader made (null is ignored); true.
    virtual bool ReleaseShader(int32_t kind, void* shader) = 0;

    // The settings record (not owned; null: none).
    void SetSettings(const COMPILE_SETTINGS* settings) { m_settings = settings; }
    const COMPILE_SETTINGS* GetSettings() const { return m_settings; }

private:
    const COMPILE_SETTINGS* m_settings = nullptr;
};

}   // namespace vid_sdrc
