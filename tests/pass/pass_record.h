// Test support of every pass kind's tests: a section from parameter-script
// text, and a record of a pass made, read and freed by the pass.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/vid_pass.h"

namespace tvxtest {

// A section from parameter-script text (an empty one for empty text).
inline psSECTION KindParse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << parser.GetError().CStr();
    if (section.IsNull())
        section.Create();
    return section;
}

// A record of the pass: made, filled and freed by the pass.
template <class PARAMS>
struct KIND_RECORD {
    explicit KIND_RECORD(const vidPASS& p) : pass(p), params(static_cast<PARAMS*>(p.CreateParams())) {}
    ~KIND_RECORD() { pass.DestroyParams(params); }
    KIND_RECORD(const KIND_RECORD&) = delete;
    KIND_RECORD& operator=(const KIND_RECORD&) = delete;
    PARAMS* operator->() { return params; }
    PARAMS& operator*() { return *params; }
    // ReadParams of the text's section.
    bool Read(const std::string& text) { return pass.ReadParams(params, KindParse(text), nullptr, ""); }

    const vidPASS& pass;
    PARAMS* params;
};

}   // namespace tvxtest
