// Test support for the transition descriptions and their compile: a set of
// named sequences per layer, the loader over them, and cell reads by name.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace tvxtest {

inline psSECTION ParseTranText(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section))
        << text << ": " << parser.GetError().CStr();
    return section;
}

// Layer i holds the names of layers[i] in slots 0, 1, ...
class TRAN_SETUP {
public:
    // A list of layers, each a list of names: `TRAN_SETUP s({{"a", "b"}})`
    // is one layer of two. (A vector of vectors would also take the inner
    // braces as a pair of iterators over a name's characters, which g++
    // finds ambiguous.)
    explicit TRAN_SETUP(std::initializer_list<std::vector<const char*>> layerList)
    {
        const std::vector<std::vector<const char*>> perLayer(layerList);
        for (size_t layer = 0; layer < perLayer.size(); ++layer) {
            for (size_t slot = 0; slot < perLayer[layer].size(); ++slot) {
                animSEQ_TABLE_ENTRY& e = sequences.entries.PushDefault();
                e.name = dsSTRING(perLayer[layer][slot]);
                e.layer = int32_t(layer);
                e.slot = int32_t(slot);
            }
            layers.Push(int32_t(perLayer[layer].size()));
        }
        loader.table = &set;
        loader.sequences = &sequences;
        loader.layers = &layers;
    }
    TRAN_SETUP(const TRAN_SETUP&) = delete;
    TRAN_SETUP& operator=(const TRAN_SETUP&) = delete;

    bool Compile(const std::string& text)
    {
        animTRAN_DESC_LIST list;
        animTranReadDescList(list, ParseTranText(text), &sequences);
        return animTranCompileAll(loader, list);
    }
    // A slot by name in the layer; "~UNDEF~" is the last.
    int32_t Slot(int32_t layer, const char* name) const
    {
        if (std::string(name) == "~UNDEF~")
            return set.tables[layer].GetStateCount() - 1;
        for (const animSEQ_TABLE_ENTRY& e : sequences.entries)
            if (e.layer == layer && e.name == name)
                return e.slot;
        ADD_FAILURE() << "no sequence " << name;
        return 0;
    }
    const animTRANSITION_CELL& Raw(int32_t layer, const char* from, const char* to) const
    {
        const animTRANSITION_TABLE& t = set.tables[layer];
        return *t.GetCell(Slot(layer, from) + Slot(layer, to) * t.GetStateCount());
    }
    animTRANSITION Cell(int32_t layer, const char* from, const char* to) const
    {
        animTRANSITION t;
        Raw(layer, from, to).Decode(t);
        return t;
    }
    // Expects the cell {time (within a code), next by name (null: none),
    // mode, blend}.
    void Expect(int32_t layer, const char* from, const char* to, float time, const char* next, int32_t tran,
                int32_t blend) const
    {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        const animTRANSITION t = Cell(layer, from, to);
        EXPECT_NEAR(t.time, time, 0.5f / 255.0f);
        EXPECT_EQ(t.target, next ? Slot(layer, next) : -1);
        EXPECT_EQ(t.tran, tran);
        EXPECT_EQ(t.blend, blend);
    }

    animSEQ_TABLE sequences;
    dsVECTOR<int32_t> layers;
    animTRANSITION_SET set;
    animTRAN_LOADER loader;
};

}   // namespace tvxtest
