// Test support: a shader cache over the stand-in pass sources
// (pass_sources.h), written into a folder of the test's own under the test
// temporary folder and installed as the running cache; the cache that ran
// before is put back, and this one deleted with its folder, when the test
// says so or at the latest when the object ends.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/video/vid_sdr_cache.h"
#include "tests/pass/pass_sources.h"

namespace tvxtest {

class PASS_SHADER_CACHE {
public:
    PASS_SHADER_CACHE() = default;
    PASS_SHADER_CACHE(const PASS_SHADER_CACHE&) = delete;
    PASS_SHADER_CACHE& operator=(const PASS_SHADER_CACHE&) = delete;
    ~PASS_SHADER_CACHE() { Remove(); }

    // Writes the sources into "<name>_<process id>" and installs a cache
    // over them with the compiler, which the cache owns; false (nothing
    // installed) when a source cannot be written.
    bool Install(const std::string& name, vid_sdrc::SDR_COMPILER* compiler)
    {
        m_root = std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_root);
        if (!WritePassStandInSources(m_root / "sources"))
            return false;
        m_saved = vidGetShaderCache();
        m_cache = std::make_unique<vid_sdrCACHE>();
        m_cache->Init((m_root / "local").c_str(), (m_root / "sources").c_str(), (m_root / "prebuild").c_str(),
                      compiler);
        m_cache->SetPlatform("pc_test", "vs_3_0", "ps_3_0", 0);
        vidSetShaderCache(m_cache.get());
        m_installed = true;
        return true;
    }
    // The cache that ran before is the running one again; this one lives
    // on until Remove (a driver stopping after this may still use it).
    void PutBack()
    {
        if (m_installed)
            vidSetShaderCache(m_saved);
        m_installed = false;
    }
    // Put back, then this cache deleted and its folder removed.
    void Remove()
    {
        PutBack();
        m_cache.reset();
        if (!m_root.empty())
            std::filesystem::remove_all(m_root);
        m_root.clear();
    }

    vid_sdrCACHE* Get() const { return m_cache.get(); }

private:
    std::filesystem::path m_root;
    vid_sdrCACHE* m_saved = nullptr;
    std::unique_ptr<vid_sdrCACHE> m_cache;
    bool m_installed = false;
};

}   // namespace tvxtest
