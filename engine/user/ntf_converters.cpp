/*
 * Turns a "params" section into a tree of converters and runs that tree on a source event to fill
 * an output parameter list. ntfBuildConverter picks the node kind for a section, and FillList
 * calls it again for nested sections, so the tree mirrors the nesting of the section. At run time
 * Convert passes the same source and output down the tree, except that a switch first runs its
 * selector into a private list. Switch cases and hint texts are both kept sorted by the address of
 * the interned name and found by binary search.
 */
#include "engine/user/ntf_converters.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/actor/brand.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_array.h"

namespace {

// Orders ids by the address of their text, which works because equal ids share one interned
// string. The order is not alphabetical and may differ from run to run, so it serves lookups
// within the process and must not be stored or shown.
uintptr_t NameKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

int TypeId(const dsDATA& value) { return value.IsEmpty() ? dsTYPE_ID_NONE : value.GetType()->GetTypeId(); }

// The id of the int's decimal text; a switch's case name has "_" before it.
dsSTRID IdOfInt(int value, bool caseName = false)
{
    // The longest text is "_-2147483648", 12 characters and the terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, caseName ? "_%d" : "%d", value);
    return dsSTRID(text);
}

// The value as an id: an int by its decimal text, a string id unchanged, a
// string interned; the null id for any other kind.
dsSTRID IdOfValue(const dsDATA& value)
{
    switch (TypeId(value)) {
    case dsTYPE_ID_INT: return IdOfInt(value.AsInt());
    case dsTYPE_ID_STRID: return value.AsStrId();
    case dsTYPE_ID_STRING: return dsSTRID(value.AsString());
    default: return dsSTRID();
    }
}

void AppendValueText(std::string& out, const dsDATA& value)
{
    // Ints are written here in decimal; other kinds go through AsString, and a null text adds
    // nothing.
    if (TypeId(value) == dsTYPE_ID_INT) {
        out += std::to_string(value.AsInt());
        return;
    }
    const dsSTRING text = value.AsString();
    if (text.CStr())
        out += text.CStr();
}

// Returns null for an unknown kind or unusable parameters; ntfBuildConverter then puts an
// ntfNULL_CONVERTER in its place.
ntfCONVERTER_PTR BuildNamed(const psSECTION& section, const dsSTRING& kind, const ntfBUILD_CONTEXT& context)
{
    const psARRAY params = section.GetArray("params");
    if (kind == "fromSrcEvent") {
        // Exactly one parameter is accepted, the key to read from the source event; none or two
        // make the section convert nothing.
        if (params.Count() != 1)
            return nullptr;
        return std::make_unique<ntfSRC_PARAM>(section.GetName(), params.GetStrId(0, dsSTRID()));
    }
    if (kind == "hintConverter") {
        if (!context.brand)
            return nullptr;
        BRAND_ENTRY* entry = context.brand->FindDesc("hint_converter");
        // Registers the class the first time a hint converter is built for this brand; later
        // builds find the entry. The two callbacks create an empty table and copy one table over
        // another.
        if (!entry)
            entry = BrandRegisterClass(
                context.brand, "hint_converter", "null", [] { return static_cast<dscDESC*>(new ntfHINT_DESC); },
                [](dscDESC* destination, const dscDESC* source) {
                    *static_cast<ntfHINT_DESC*>(destination) = *static_cast<const ntfHINT_DESC*>(source);
                });
        if (!entry)
            return nullptr;
        context.brand->ParseDescTree(entry);
        // If the prototype is of another type the cast gives null, and the converter then writes
        // the key instead of a text.
        const auto* desc = dynamic_cast<const ntfHINT_DESC*>(entry->prototype.Get());
        const dsSTRID key = params.Count() > 0 ? params.GetStrId(0, dsSTRID()) : dsSTRID();
        return std::make_unique<ntfHINT_CONVERTER>(section.GetName(), desc, key);
    }
    return nullptr;
}

// One converter per key of the section that gives one, in key order.
void FillList(std::vector<ntfCONVERTER_PTR>& list, const psSECTION& section, const ntfBUILD_CONTEXT& context)
{
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID name = section.GetKeyName(i);
        const dsDATA value = section.GetValueAt(i);
        switch (TypeId(value)) {
        case dsTYPE_ID_STRING:
        case dsTYPE_ID_STRID: {
            const dsSTRING text = value.AsString();
            // Just the first character counts: any text starting with "%" stands for the
            // iterator's current value, whatever follows it. With no iterator in the context the
            // key is dropped.
            if (text.CStr() && text.CStr()[0] == '%') {
                if (context.iterator)
                    list.push_back(std::make_unique<ntfITER_PARAM>(name, *context.iterator));
            } else {
                // A plain text is stored as a string id, so "abc" reaches the output as an id and
                // not as a string.
                dsDATA id;
                id.AssignStrId(dsSTRID(text));
                list.push_back(std::make_unique<ntfCONST_PARAM>(name, id));
            }
            break;
        }
        case dsTYPE_ID_INT:
        case dsTYPE_ID_BOOL:
        case dsTYPE_ID_PS_BOOL: list.push_back(std::make_unique<ntfCONST_PARAM>(name, value)); break;
        case dsTYPE_ID_PS_SECTION:
            // A nested section becomes one converter named after that section. The context is
            // handed on, so "%" texts at any depth read the same iterator, which must outlive the
            // tree because ntfITER_PARAM keeps a reference to it.
            if (ntfCONVERTER_PTR converter = ntfBuildConverter(psSECTION::FromData(value), context))
                list.push_back(std::move(converter));
            break;
        default: break;
        }
    }
}

}   // namespace

// Asks for the count on each call, so a list that shrinks during the iteration still ends it.
bool ntfPLAYER_ITERATOR::AtEnd() const { return m_index >= gsGetPlayerList().GetCount(); }

void ntfPARAMS_CONVERTER::Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const
{
    for (const ntfCONVERTER_PTR& converter : m_list)
        converter->Convert(source, output);
}

void ntfSRC_PARAM::Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const
{
    // A parameter the source lacks writes nothing, so an entry already in the output under this
    // name survives.
    if (const dsDATA* value = source.FindParam(m_key))
        output.SetValue(GetName(), *value);
}

ntfSWITCH_CONVERTER::ntfSWITCH_CONVERTER(dsSTRID name, std::unique_ptr<ntfPARAMS_CONVERTER> selector,
                                         std::vector<ntfCONVERTER_PTR> cases, ntfCONVERTER_PTR fallback)
    : ntfCONVERTER(name), m_selector(std::move(selector)), m_cases(std::move(cases)), m_default(std::move(fallback))
{
    // The binary search in Convert needs this order. The sort is stable, so of two cases with the
    // same name the one listed first stays in front and is the one found.
    std::stable_sort(m_cases.begin(), m_cases.end(), [](const ntfCONVERTER_PTR& a, const ntfCONVERTER_PTR& b) {
        return NameKey(a->GetName()) < NameKey(b->GetName());
    });
}

void ntfSWITCH_CONVERTER::Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const
{
    static const dsSTRID switchKey("switch");
    // The selector writes into this local list, so its entries do not leak into the output.
    dsVECTOR_PARAM_LIST selected;
    m_selector->Convert(source, selected);
    const dsPARAM* choice = selected.FindEntry(switchKey);
    dsSTRID id;
    // Int 3 looks for the case "_3", while the string "3" looks for the case "3".
    if (choice && TypeId(choice->value) == dsTYPE_ID_INT)
        id = IdOfInt(choice->value.AsInt(), true);
    else if (choice)
        id = IdOfValue(choice->value);
    if (!id.IsEmpty()) {
        const auto found = std::lower_bound(
            m_cases.begin(), m_cases.end(), NameKey(id),
            [](const ntfCONVERTER_PTR& converter, uintptr_t key) { return NameKey(converter->GetName()) < key; });
        // lower_bound gives the first case not below the key, which may be a different name, so
        // equality is checked as well.
        if (found != m_cases.end() && (*found)->GetName() == id) {
            (*found)->Convert(source, output);
            return;
        }
    }
    if (m_default)
        m_default->Convert(source, output);
}

// Rebuilds the table from nothing and inserts each hint at its sorted place, so Find can search at
// any time. For a repeated key the first text is kept.
void ntfHINT_DESC::DeclareFields(const psSECTION& section, const char*)
{
    m_hints.Clear();
    for (int i = 0; i < section.Count(); ++i) {
        const HINT hint{section.GetKeyName(i), section.GetValueAt(i).AsString()};
        const int32_t place =
            int32_t(std::lower_bound(m_hints.begin(), m_hints.end(), NameKey(hint.key),
                                     [](const HINT& held, uintptr_t key) { return NameKey(held.key) < key; }) -
                    m_hints.begin());
        if (place < m_hints.Count() && m_hints[place].key == hint.key)
            continue;
        m_hints.Insert(place, hint);
    }
}

// The pointer leads into m_hints and is valid until DeclareFields runs again.
const dsSTRING* ntfHINT_DESC::Find(dsSTRID key) const
{
    const HINT* found = std::lower_bound(m_hints.begin(), m_hints.end(), NameKey(key),
                                         [](const HINT& held, uintptr_t k) { return NameKey(held.key) < k; });
    return found != m_hints.end() && found->key == key ? &found->text : nullptr;
}

// Copies the text up to each pair of bars and replaces the pair. With NAME = "Bob", "Hi |NAME|!"
// gives "Hi Bob!"; without NAME it gives "Hi NAME!". An inserted value is not scanned again, so
// bars inside it stay. A null text gives an empty result.
dsSTRING ntfExpandHint(const char* text, const dsEVENT& source)
{
    std::string out;
    const char* at = text ? text : "";
    while (*at) {
        const char* open = std::strchr(at, '|');
        if (!open) {
            out += at;
            break;
        }
        out.append(at, open);
        const char* close = std::strchr(open + 1, '|');
        if (!close) {
            // A last bar without a partner is dropped.
            out += open + 1;
            break;
        }
        const std::string field(open + 1, close);
        if (const dsDATA* value = source.FindParam(dsSTRID(field.c_str(), true)); value && !field.empty())
            AppendValueText(out, *value);
        else
            out += field;
        at = close + 1;
    }
    return dsSTRING(out.c_str());
}

void ntfHINT_CONVERTER::Convert(const dsEVENT& source, dsVECTOR_PARAM_LIST& output) const
{
    if (m_key.IsEmpty())
        return;
    const dsDATA* value = source.FindParam(m_key);
    // A missing value, or one with no usable id, falls back to the key itself, which is then
    // looked up in the table like any other id.
    dsSTRID id = value ? IdOfValue(*value) : dsSTRID();
    if (id.IsEmpty())
        id = m_key;
    const dsSTRING* text = m_desc ? m_desc->Find(id) : nullptr;
    if (!text) {
        dsDATA key;
        key.AssignStrId(id);
        output.SetValue(GetName(), key);
        return;
    }
    output.SetValue(GetName(), dsDATA::FromString(ntfExpandHint(text->CStr(), source)));
}

// Does not return null: a named converter that cannot be built becomes one that does nothing.
// "convert" is tested before "switch", so a section with both is treated as named.
ntfCONVERTER_PTR ntfBuildConverter(const psSECTION& section, const ntfBUILD_CONTEXT& context)
{
    const dsSTRID name = section.GetName();
    const dsSTRING kind = section.GetStringDef("convert", dsSTRING());
    if (!kind.IsEmpty()) {
        ntfCONVERTER_PTR named = BuildNamed(section, kind, context);
        return named ? std::move(named) : std::make_unique<ntfNULL_CONVERTER>(name);
    }
    if (section.HasKey("switch")) {
        auto selector = std::make_unique<ntfPARAMS_CONVERTER>(name);
        // The selector is filled from the whole switch section, "default" and "select" included.
        // That does not reach the output, because Convert reads just the "switch" entry of the
        // selector's list.
        FillList(selector->GetList(), section, context);
        ntfCONVERTER_PTR fallback;
        if (section.HasKey("default"))
            fallback = ntfBuildConverter(section.GetSectionDef("default"), context);
        std::vector<ntfCONVERTER_PTR> cases;
        FillList(cases, section.GetSectionDef("select"), context);
        return std::make_unique<ntfSWITCH_CONVERTER>(name, std::move(selector), std::move(cases), std::move(fallback));
    }
    auto list = std::make_unique<ntfPARAMS_CONVERTER>(name);
    FillList(list->GetList(), section, context);
    return list;
}
