// Test support: the pass recorder (pass_recorder.h) whose calls outside the
// ABI it checks fail the running test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/pass/pass_recorder.h"

namespace tvxtest {

class RECORDING_INTERFACE : public PASS_RECORDER {
protected:
    void Fault(const std::string& what) override
    {
        PASS_RECORDER::Fault(what);
        ADD_FAILURE() << what;
    }
};

}   // namespace tvxtest
