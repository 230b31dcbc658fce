// Kit values, plain objects and arrays.
#include "platform/uikit/plt_ui_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The type is read from the object once, here, so the kind tests and the object's own type agree.
// A null pointer gives a value of type null, not undefined.
pltUI_VALUE::pltUI_VALUE(std::shared_ptr<pltUI_OBJECT> object) : m_object(std::move(object))
{
    m_type = m_object ? m_object->GetType() : pltUI_TYPE_NULL;
}

// A default-made value is undefined, so null has to set its type itself.
pltUI_VALUE pltUI_VALUE::Null()
{
    pltUI_VALUE v;
    v.m_type = pltUI_TYPE_NULL;
    return v;
}

// Special cases come first, then whole numbers, then a search for the fewest digits that read back
// as the same double.
std::string pltUiNumberToText(double number)
{
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number > 0 ? "Infinity" : "-Infinity";
    // Negative zero equals 0.0 too and ends here; "%.0f" would print it as "-0".
    if (number == 0.0)
        return "0";
    char text[32];
    // Whole numbers below 1e21 are written in full: 1500000 gives "1500000", not "1.5e+06". That
    // is at most 21 digits and a sign, which fits the buffer.
    if (number == std::trunc(number) && std::fabs(number) < 1e21) {
        std::snprintf(text, sizeof text, "%.0f", number);
        return text;
    }
    // 0.25 with one digit prints as "0.2", which reads back as another number; with two it prints
    // "0.25" and the loop ends. Seventeen digits are enough for any double, so the last try always
    // reads back.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number)
            break;
    }
    return text;
}

namespace {

// Turns each UTF-16 unit, or pair of surrogates, into one code point and writes that as one to
// four UTF-8 bytes.
std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate counts only with a low one right after it, which ++i then uses up: D83D
        // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half on its own becomes U+FFFD, so the
        // output stays valid UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        // The lead byte tells the length, and each byte after it carries six bits: 0xE9 gives C3
        // A9.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}   // namespace

std::string pltUI_VALUE::ToText() const
{
    switch (m_type) {
    case pltUI_TYPE_UNDEFINED: return "undefined";
    case pltUI_TYPE_NULL: return "null";
    case pltUI_TYPE_BOOLEAN: return m_bool ? "true" : "false";
    case pltUI_TYPE_NUMBER: return pltUiNumberToText(m_number);
    case pltUI_TYPE_STRING: return m_text;
    case pltUI_TYPE_WSTRING: return Utf16ToUtf8(m_wtext);
    default: return "[object]";
    }
}

// Nothing is converted: the number 1 and the text "1" differ, and so do a text and a wide text
// with the same letters. NaN is not the same as itself.
bool pltUI_VALUE::SameAs(const pltUI_VALUE& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case pltUI_TYPE_UNDEFINED:
    case pltUI_TYPE_NULL: return true;
    case pltUI_TYPE_BOOLEAN: return m_bool == other.m_bool;
    case pltUI_TYPE_NUMBER: return m_number == other.m_number;
    case pltUI_TYPE_STRING: return m_text == other.m_text;
    case pltUI_TYPE_WSTRING: return m_wtext == other.m_wtext;
    default: return m_object == other.m_object;
    }
}

// Values without an object fail before any lookup, leaving out as it was. The other member and
// element calls guard themselves in the same way.
bool pltUI_VALUE::GetMember(std::string_view name, pltUI_VALUE& out) const
{
    return m_object && m_object->GetMember(name, out);
}

// Const because the value itself stays as it is; the change is made in the object, where other
// values that refer to it see it.
bool pltUI_VALUE::SetMember(std::string_view name, const pltUI_VALUE& value) const
{
    return m_object && m_object->SetMember(name, value);
}

bool pltUI_VALUE::VisitMembers(pltUI_MEMBER_VISITOR& visitor) const
{
    if (!m_object)
        return false;
    // True means there was an object to visit, even if it had no members.
    m_object->VisitMembers(visitor);
    return true;
}

bool pltUI_VALUE::Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result) const
{
    return m_object && m_object->Invoke(method, args, count, result);
}

size_t pltUI_VALUE::GetArraySize() const { return m_object ? m_object->GetArraySize() : 0; }

bool pltUI_VALUE::GetElement(size_t index, pltUI_VALUE& out) const
{
    return m_object && m_object->GetElement(index, out);
}

bool pltUI_VALUE::SetElement(size_t index, const pltUI_VALUE& value) const
{
    return m_object && m_object->SetElement(index, value);
}

bool pltUI_VALUE::PushBack(const pltUI_VALUE& value) const
{
    // The size of an array is the index just past its end, so SetElement grows it by one. The type
    // is checked because objects that are no arrays also report a size, 0 by default.
    return m_object && m_object->GetType() == pltUI_TYPE_ARRAY && m_object->SetElement(m_object->GetArraySize(), value);
}

bool pltUI_VALUE::VisitElements(pltUI_ELEMENT_VISITOR& visitor) const
{
    if (!m_object || m_object->GetType() != pltUI_TYPE_ARRAY)
        return false;
    pltUI_VALUE element;
    // The size is read again on each pass, so elements the visitor appends are visited too, and an
    // array that shrinks is not read past its end.
    for (size_t i = 0; i < m_object->GetArraySize(); ++i)
        if (m_object->GetElement(i, element))
            visitor.Visit(i, element);
    return true;
}

// The defaults refuse by returning false and leave out alone, so a subclass overrides only what it
// supports. An array keeps the default SetMember, for example, so its "length" cannot be set.
bool pltUI_OBJECT::GetMember(std::string_view, pltUI_VALUE&) const { return false; }

bool pltUI_OBJECT::SetMember(std::string_view, const pltUI_VALUE&) { return false; }

void pltUI_OBJECT::VisitMembers(pltUI_MEMBER_VISITOR&) const {}

bool pltUI_OBJECT::Invoke(std::string_view, const pltUI_VALUE*, size_t, pltUI_VALUE*) { return false; }

bool pltUI_OBJECT::GetElement(size_t, pltUI_VALUE&) const { return false; }

bool pltUI_OBJECT::SetElement(size_t, const pltUI_VALUE&) { return false; }

bool pltUI_PLAIN_OBJECT::GetMember(std::string_view name, pltUI_VALUE& out) const
{
    for (const MEMBER& m : m_members)
        if (m.name == name) {
            out = m.value;
            return true;
        }
    return false;
}

bool pltUI_PLAIN_OBJECT::SetMember(std::string_view name, const pltUI_VALUE& value)
{
    for (MEMBER& m : m_members)
        if (m.name == name) {
            m.value = value;
            return true;
        }
    // A new name goes to the end; setting an existing one keeps its place, which keeps the
    // visiting order steady.
    m_members.push_back({std::string(name), value});
    return true;
}

void pltUI_PLAIN_OBJECT::VisitMembers(pltUI_MEMBER_VISITOR& visitor) const
{
    // A copy: the visitor may set members.
    std::vector<MEMBER> members(m_members.begin(), m_members.end());
    for (const MEMBER& m : members)
        visitor.Visit(m.name, m.value);
}

bool pltUI_PLAIN_OBJECT::Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result)
{
    // This local copy keeps the function alive during the call, even if the call replaces or
    // overwrites the member.
    pltUI_VALUE function;
    if (!GetMember(method, function) || !function.IsManaged())
        return false;
    std::vector<pltUI_VALUE> withThis;
    withThis.reserve(count + 1);
    // The lock gives null instead of throwing when no shared pointer owns this object; "this" is
    // then a null value.
    withThis.emplace_back(weak_from_this().lock());
    withThis.insert(withThis.end(), args, args + count);
    return function.GetObject()->Invoke("call", withThis.data(), withThis.size(), result);
}

bool pltUI_ARRAY_OBJECT::GetMember(std::string_view name, pltUI_VALUE& out) const
{
    if (name != "length")
        return false;
    out = pltUI_VALUE(double(m_elements.size()));
    return true;
}

bool pltUI_ARRAY_OBJECT::GetElement(size_t index, pltUI_VALUE& out) const
{
    if (index >= m_elements.size())
        return false;
    out = m_elements[index];
    return true;
}

bool pltUI_ARRAY_OBJECT::SetElement(size_t index, const pltUI_VALUE& value)
{
    // Checked before the resize, so a huge index cannot ask for huge memory. The last index
    // accepted is MAX_SIZE - 1.
    if (index >= MAX_SIZE)
        return false;
    // Setting index 4 in an array of two makes it five long, with elements 2 and 3 undefined.
    if (index >= m_elements.size())
        m_elements.resize(index + 1);
    m_elements[index] = value;
    return true;
}

std::shared_ptr<pltUI_OBJECT> pltUiCreateObject(std::pmr::memory_resource* heap)
{
    // The heap is passed twice: the allocator places the object and its reference counts there,
    // and the constructor argument does the same for its member list.
    return std::allocate_shared<pltUI_PLAIN_OBJECT>(std::pmr::polymorphic_allocator<pltUI_PLAIN_OBJECT>(heap), heap);
}

std::shared_ptr<pltUI_OBJECT> pltUiCreateArray(std::pmr::memory_resource* heap)
{
    return std::allocate_shared<pltUI_ARRAY_OBJECT>(std::pmr::polymorphic_allocator<pltUI_ARRAY_OBJECT>(heap), heap);
}
