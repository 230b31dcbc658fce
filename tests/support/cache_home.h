// Test support: XDG_CACHE_HOME (the user's cache folder) pointed for a
// test's life at a fresh folder of its own, the old value put back after.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace tvxtest {

class CACHE_HOME {
public:
    explicit CACHE_HOME(const char* name) : m_dir(::testing::TempDir() + name + "/")
    {
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_had = old != nullptr;
        m_old = old ? old : "";
        std::filesystem::remove_all(m_dir);
        setenv("XDG_CACHE_HOME", m_dir.c_str(), 1);
    }
    ~CACHE_HOME()
    {
        if (m_had)
            setenv("XDG_CACHE_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    CACHE_HOME(const CACHE_HOME&) = delete;
    CACHE_HOME& operator=(const CACHE_HOME&) = delete;
    // The game's cache folder in it.
    std::string Folder() const { return m_dir + "torvexion/"; }

private:
    std::string m_dir;
    std::string m_old;
    bool m_had = false;
};

}   // namespace tvxtest
