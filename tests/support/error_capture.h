// Test support: the engine's error output (os/os_log_output.h) kept line
// by line while an ERROR_CAPTURE lives; the hook it replaced comes back
// when it goes. One at a time.
#pragma once

#include <string>
#include <vector>

#include "engine/os/os_log_output.h"

namespace tvxtest {

class ERROR_CAPTURE {
public:
    ERROR_CAPTURE() : m_previous(osSetErrorOutputHook(&Keep)) { Lines().clear(); }
    ~ERROR_CAPTURE() { osSetErrorOutputHook(m_previous); }
    ERROR_CAPTURE(const ERROR_CAPTURE&) = delete;
    ERROR_CAPTURE& operator=(const ERROR_CAPTURE&) = delete;

    // The texts written so far, each as the error output got it.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Keep(const char* text) { Lines().push_back(text ? text : ""); }

    osOUTPUT_HOOK m_previous;
};

}   // namespace tvxtest
