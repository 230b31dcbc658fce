// Test support: a parameter-script text read into a section by the parser,
// the test failing (with the text) when the text does not read.
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace tvxtest {

inline psSECTION ParseSection(const char* text)
{
    psSECTION section;
    section.Create();
    psPARSER parser;
    EXPECT_TRUE(parser.Parse(text, text + std::strlen(text), section)) << text;
    return section;
}

}   // namespace tvxtest
