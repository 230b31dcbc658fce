// An animation set for the sequence state tests whose layers answer what
// the test tells them: which sequences play, looped, ended or passed a
// marker, what the layer plays now, and which multi-mixes it holds. The
// set's sequences are named ranges on layer 0 or 1; templates with a
// CYCLING value may be given.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_body_data.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/body/bsm_state_test_support.h"

namespace bsm_test {

class LAYER_STUB : public objBODY_PART {
public:
    struct KEY_STATE {
        bool playing = false;
        bool looped = false;
        bool ended = false;
        int32_t passedMarker = -1;   // markers up to this one are passed
    };

    int32_t KeyQuery(const objBODY_KEY& key) const override { return State(key).playing ? 1 : 0; }
    int32_t KeyQueryB(const objBODY_KEY& key) const override { return State(key).looped ? 1 : 0; }
    int32_t KeyQueryD(const objBODY_KEY& key) const override { return State(key).ended ? 1 : 0; }
    int32_t KeyValueQuery(const objBODY_KEY& key, float marker) const override
    {
        return marker <= float(State(key).passedMarker) ? 1 : 0;
    }
    const objBODY_PLAY_RECORD* GetPlayRecord() const override { return &current; }
    void ApplyChange(const objBODY_SET_CHANGE& change, uint32_t&) override
    {
        if (change.GetKind() == animMsgTypeId<animCMD_MULTI_MIX_ADD>()) {
            const auto& add = static_cast<const animCMD_MULTI_MIX_ADD&>(change);
            add.key = nextMix++;
            mixes.insert(add.key);
            lastAdd.clear();
            for (const animMULTI_MIX_ENTRY& entry : add.entries)
                lastAdd.emplace_back(entry.sequence.index, entry.weight);
            lastMain = add.mainIndex;
        } else if (change.GetKind() == animMsgTypeId<animCMD_MULTI_MIX_REMOVE>()) {
            mixes.erase(static_cast<const animCMD_MULTI_MIX_REMOVE&>(change).key);
        } else if (change.GetKind() == animMsgTypeId<animCMD_MULTI_MIX_PLAY>()) {
            ++plays;
        } else if (change.GetKind() == animMsgTypeId<animCMD_MULTI_MIX_WEIGHTS>()) {
            lastWeights = static_cast<const animCMD_MULTI_MIX_WEIGHTS&>(change).weights;
        } else if (change.GetKind() == animMsgTypeId<animCMD_RESET>()) {
            ++resets;
        }
    }

    KEY_STATE& Key(const objBODY_KEY& key) { return m_keys[key.index]; }
    // The layer plays `key` now, `time` into it.
    void Show(const objBODY_KEY& key, float time)
    {
        current.key = key;
        current.active = true;
        current.time = time;
    }

    objBODY_PLAY_RECORD current;
    std::set<int32_t> mixes;
    int32_t nextMix = 1;
    int32_t plays = 0;
    int32_t resets = 0;   // animation resets applied
    int32_t lastMain = -1;
    std::vector<std::pair<int32_t, float>> lastAdd;
    dsVECTOR<float> lastWeights;

private:
    KEY_STATE State(const objBODY_KEY& key) const
    {
        const auto found = m_keys.find(key.index);
        return found == m_keys.end() ? KEY_STATE() : found->second;
    }
    std::map<int32_t, KEY_STATE> m_keys;
};

class LAYER_SET : public objBODY_SET {
public:
    struct SEQUENCE {
        const char* name;
        float length = 1.0f;
        int32_t layer = 0;
    };

    explicit LAYER_SET(std::vector<SEQUENCE> sequences) : m_sequences(std::move(sequences))
    {
        static const objBODY_PART_FACTORY factories[] = {
            {dsSTRID("MainLayer"), [](objINSTANCE*, int32_t, int32_t) -> objBODY_PART* { return new LAYER_STUB(); }},
            {dsSTRID("Upper"), [](objINSTANCE*, int32_t, int32_t) -> objBODY_PART* { return new LAYER_STUB(); }},
        };
        InitFromFactories(factories, 2);
    }

    objBODY_KEY Key(const char* name) const { return FindKeyByName(name); }
    LAYER_STUB& Layer(int32_t index) { return *static_cast<LAYER_STUB*>(GetPart(index)); }
    LAYER_STUB::KEY_STATE& State(const char* name)
    {
        const objBODY_KEY key = Key(name);
        return Layer(GetPartIndexCached(key)).Key(key);
    }
    // The sequence's template says CYCLING value `cycling` (0 CYCLIC,
    // 1 NON_CYCLIC); the set then answers templates for every sequence.
    void SetCycling(const char* name, uint8_t cycling)
    {
        m_props[Key(name).index].SetEnum(animTPL_FLAGS::Get().cycling[0], cycling);
    }
    // The sequence's template, made on first use (the set then answers
    // templates for every sequence).
    animSEQ_PROPS& Template(const char* name) { return m_props[Key(name).index]; }
    bool IsTemplateBased() const override { return !m_props.empty(); }
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override
    {
        const auto found = m_props.find(key.index);
        return found == m_props.end() ? nullptr : &found->second;
    }
    // A new frame: the marks of the last one are gone.
    void NewFrame()
    {
        uint32_t out = 0;
        Update(0.0f, 1.0f, 0, out);
    }
    void Mark(const char* name, int32_t bit)
    {
        objBODY_PLAY_RECORD record;
        record.key = Key(name);
        MarkEvent(record, bit);
    }

protected:
    void BuildRanges() override
    {
        for (const SEQUENCE& sequence : m_sequences) {
            m3dANIM_RANGE& range = Ranges().PushDefault();
            range.name = sequence.name;
            range.startFrame = 0.0f;
            range.endFrame = sequence.length;
            range.duration = sequence.length;
            range.partIndex = sequence.layer;
            range.layerIndex = sequence.layer;
            range.UpdateDirection();
        }
    }

private:
    std::vector<SEQUENCE> m_sequences;
    std::map<int32_t, animSEQ_PROPS> m_props;
};

// A description read from parameter-script text.
inline psSECTION ParseSection(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    parser.Parse(text.data(), text.data() + text.size(), root);
    return root;
}

// One state of a description over a LAYER_SET, below a machine stub, with a
// context for its properties and a body record without a body.
template <class STATE, class DESC>
struct STATE_RIG {
    STATE_RIG(const std::string& text, std::vector<LAYER_SET::SEQUENCE> sequences) : set(std::move(sequences))
    {
        desc.Load(ParseSection(text), "rig");
        desc.name = dsSTRID("rig_state");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetAnimationSet(&set);
    }
    bool Raised(const char* property) { return context.GetPendingFlags().Test(fsmNAME_ID(property).index); }

    LAYER_SET set;
    MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    DESC desc;
    STATE state;
};

}   // namespace bsm_test
