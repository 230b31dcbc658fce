// d3dSDR_COMPILER: the Direct3D 9 shader compiler, and its include handler.
//
// Compile reads "NAME.vsh" or "NAME.psh" (NAME the pass's shader name) whole
// from the source directory of the compiler's settings, defines the pass's
// names of the mask's set bits as "1", runs our shader preprocessor
// (vid_sdrc_preprocess.h) with a d3dINCLUDE_MANAGER, and makes the compiled
// blob of platform/d3d9 (d3d9_shader_blob.h) of the kind, the sorted define
// names and the code: the profile of the kind, a NUL, the entry function
// (the shader name), a NUL and the preprocessed text. Equal inputs give
// equal bytes. Log lines go to the debug print ("Compiled shader %s.%s
// (%3.3lfs, %s)"; on failure "SHADER %s.%s COMPILATION ERROR" and the
// error text). A failure (a source that cannot be read included) is also
// named on stderr, once per variant (vid_sdr_report.h).
//
// CreateShader makes the device shader through the running Direct3D driver
// (d3dGetDeviceDriver); without a driver or device, or when the device
// refuses the blob, the shader is null; a refusal is named on stderr as
// "shader NAME.EXT: the device does not compile it", once per variant. The
// device running out of memory stops the program (osFatal). The caller
// holds the video lock around CreateShader and ReleaseShader: the compiler
// takes no lock.
//
// d3dINCLUDE_MANAGER reads an include by its file part only (the text after
// its last '\', '/' or ':'; the name cut at its first '.', the extension
// after its last '.'), so no include reaches outside the source directory,
// and adds "NAME.EXT" to the compilation's include list.
#pragma once

#include <cstdint>
#include <string>

#include "engine/video/vid_sdrc.h"
#include "engine/video/vid_sdrc_preprocess.h"

class d3dINCLUDE_MANAGER : public vid_sdrc::INCLUDE_HANDLER {
public:
    // Reads from `sourceDirectory` (borrowed); adds to `includes` when not null.
    d3dINCLUDE_MANAGER(const char* sourceDirectory, vid_sdrc::INCLUDE_LIST* includes)
        : m_sourceDirectory(sourceDirectory), m_includes(includes)
    {
    }

    bool Open(int32_t type, const char* name, const void* parentData, const void*& data, int32_t& size) override;
    void Close(const void* data) override;

private:
    const char* m_sourceDirectory;
    vid_sdrc::INCLUDE_LIST* m_includes;
};

// What PreprocessSource made of a source.
enum class d3dSDR_PREPROCESS {
    OK,
    NO_SOURCE,   // the source file could not be read
    FAILED,      // the preprocessor reported an error
};

class d3dSDR_COMPILER : public vid_sdrc::SDR_COMPILER {
public:
    bool Compile(int32_t kind, int32_t pass, const uint32_t* mask, dsVECTOR<uint8_t>& bytecode, const char* description,
                 vid_sdrc::INCLUDE_LIST* includes) override;
    bool CreateShader(int32_t kind, int32_t pass, const uint32_t* mask, const dsVECTOR<uint8_t>& bytecode,
                      void*& shader) override;
    bool ReleaseShader(int32_t kind, void* shader) override;

    // The preprocessing step of Compile: reads "BASENAME.EXTENSION" whole
    // from the source directory, adds that name to `includes` (when not
    // null), preprocesses it with the macros (a list ending in nulls; may
    // be null) and the include handler. `error` says why it failed.
    static d3dSDR_PREPROCESS PreprocessSource(const char* sourceDirectory, const char* baseName, const char* extension,
                                              const vid_sdrc::MACRO* macros, vid_sdrc::INCLUDE_LIST* includes,
                                              std::string& text, std::string& error);
};
