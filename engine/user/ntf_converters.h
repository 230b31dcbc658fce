// The notification system's iterators and parameter converters: how one
// relayed event's parameters are rebuilt from the source event's.
//
// A converter adds or replaces entries of the output list (the list's set:
// the value under the same key is replaced, else appended). They form a
// tree built from a "params" section of a subscription (ntfBuildConverter):
//   ntfNULL_CONVERTER    nothing;
//   ntfPARAMS_CONVERTER  its list, in order, on the same source and output;
//   ntfCONST_PARAM       output[name] = its value;
//   ntfITER_PARAM        output[name] = the subscription iterator's value;
//   ntfSRC_PARAM         output[name] = source[key] when the source has it;
//   ntfSWITCH_CONVERTER  its selector writes "switch" into a list of its
//                        own: an int N picks the case "_N", a string or
//                        string id the case of that name; no case: the
//                        default, when there is one;
//   ntfHINT_CONVERTER    output[name] = the hint text of source[key] (an
//                        int as its decimal text; missing or empty: the
//                        key itself) with each "|FIELD|" replaced by the
//                        source's FIELD as text (a missing field stays as
//                        its name); a key the hint table lacks gives the
//                        key itself as a string id.
// Iterators: ntfPLAYER_ITERATOR counts 0 .. the player list's entries - 1
// (engine/online/gs_player_list.h); ntfONCE_ITERATOR gives 0 once.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

class BRAND;

// The class "hint_converter": a table of {key, text} from the keys of its
// section (each value as text), sorted by the key's identity.
class ntfHINT_DESC final : public dscDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The text of the key; null when the table lacks it.
    const dsSTRING* Find(dsSTRID key) const;

private:
    struct HINT {
        dsSTRID key;
        dsSTRING text;
    };
    dsVECTOR<HINT> m_hints;
};

class ntfITERATOR {
public:
    virtual ~ntfITERATOR() = default;
    virtual dsDATA Value() const = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    virtual bool AtEnd() const = 0;
};

class ntfPLAYER_ITERATOR final : public ntfITERATOR {
public:
    dsDATA Value() const override { return dsDATA(m_index); }
    void Next() override { ++m_index; }
    void Reset() override { m_index = 0; }
    bool AtEnd() const override;

private:
    int m_index = 0;
};

class ntfONCE_ITERATOR final : public ntfITERATOR {
public:
    dsDATA Value() const override { return dsDATA(0); }
    void Next() override { m_done = true; }
    void Reset() override { m_done = false; }
    bool AtEnd() const override { return m_done; }

private:
    bool m_done = false;
};

class ntfCONVERTER {
public:
    explicit ntfCONVERTER(dsSTRID name) : m_name(name) {}
    virtual ~ntfCONVERTER() = default;
    virtual void Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const = 0;
    dsSTRID GetName() const { return m_name; }

private:
    dsSTRID m_name;
};

using ntfCONVERTER_PTR = std::unique_ptr<ntfCONVERTER>;

class ntfNULL_CONVERTER final : public ntfCONVERTER {
public:
    using ntfCONVERTER::ntfCONVERTER;
    void Convert(const dsEVENT&, dsVECTOR_PARAM_LIST&) const override {}
};

class ntfPARAMS_CONVERTER final : public ntfCONVERTER {
public:
    using ntfCONVERTER::ntfCONVERTER;
    void Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const override;
    std::vector<ntfCONVERTER_PTR>& GetList() { return m_list; }

private:
    std::vector<ntfCONVERTER_PTR> m_list;
};

class ntfCONST_PARAM final : public ntfCONVERTER {
public:
    ntfCONST_PARAM(dsSTRID name, const dsDATA& value) : ntfCONVERTER(name), m_value(value) {}
    void Convert(const dsEVENT&, dsVECTOR_PARAM_LIST& output) const override { output.SetValue(GetName(), m_value); }

private:
    dsDATA m_value;
};

class ntfITER_PARAM final : public ntfCONVERTER {
public:
    ntfITER_PARAM(dsSTRID name, const ntfITERATOR& iterator) : ntfCONVERTER(name), m_iterator(iterator) {}
    void Convert(const dsEVENT&, dsVECTOR_PARAM_LIST& output) const override
    {
        output.SetValue(GetName(), m_iterator.Value());
    }

private:
    const ntfITERATOR& m_iterator;
};

class ntfSRC_PARAM final : public ntfCONVERTER {
public:
    ntfSRC_PARAM(dsSTRID name, dsSTRID key) : ntfCONVERTER(name), m_key(key) {}
    void Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const override;

private:
    dsSTRID m_key;
};

class ntfSWITCH_CONVERTER final : public ntfCONVERTER {
public:
    ntfSWITCH_CONVERTER(dsSTRID name, std::unique_ptr<ntfPARAMS_CONVERTER> selector,
                        std::vector<ntfCONVERTER_PTR> cases, ntfCONVERTER_PTR fallback);
    void Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const override;

private:
    std::unique_ptr<ntfPARAMS_CONVERTER> m_selector;
    std::vector<ntfCONVERTER_PTR> m_cases;   // sorted by name identity
    ntfCONVERTER_PTR m_default;
};

class ntfHINT_CONVERTER final : public ntfCONVERTER {
public:
    ntfHINT_CONVERTER(dsSTRID name, const ntfHINT_DESC* desc, dsSTRID key)
        : ntfCONVERTER(name), m_desc(desc), m_key(key)
    {
    }
    void Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const override;

private:
    dsREF_PTR<const ntfHINT_DESC> m_desc;
    dsSTRID m_key;
};

// What building a subscription's converters needs: the registry of the
// class "hint_converter" and the subscription's iterator.
struct ntfBUILD_CONTEXT {
    BRAND* brand = nullptr;
    const ntfITERATOR* iterator = nullptr;
};

// The converter of a section (its name the section's name): a named
// converter ("convert"), a switch ("switch") or the list of its keys.
ntfCONVERTER_PTR ntfBuildConverter(const psSECTION& section, const ntfBUILD_CONTEXT& context);
// "|FIELD|" expansion of a hint text over the source's parameters.
dsSTRING ntfExpandHint(const char* text, const dsEVENT& source);
