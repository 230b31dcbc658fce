// The movie kit's values: what movie variables, members, function
// arguments and external-interface calls hold. A value is undefined, null,
// a boolean, a number (double), a text (UTF-8), a wide text (UTF-16), or a
// reference to a kit object: a plain object of named members, an array, or
// a display object (a clip of a movie). Object references are shared: a
// copy of the value is the same object.
//
// Objects and arrays are made in a kit heap (pltUiCreateObject and
// pltUiCreateArray, or a view's CreateObject and CreateArray); the heap
// must outlive them. An object is used by one thread at a time (the
// program's lock around kit calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

enum pltUI_VALUE_TYPE : uint8_t {
    pltUI_TYPE_UNDEFINED = 0,
    pltUI_TYPE_NULL = 1,
    pltUI_TYPE_BOOLEAN = 2,
    pltUI_TYPE_NUMBER = 3,
    pltUI_TYPE_STRING = 4,
    pltUI_TYPE_WSTRING = 5,
    pltUI_TYPE_OBJECT = 6,
    pltUI_TYPE_ARRAY = 7,
    pltUI_TYPE_DISPLAY_OBJECT = 8,
};

class pltUI_OBJECT;
class pltUI_VALUE;

// Called once a member of an object, in the object's order.
class pltUI_MEMBER_VISITOR {
public:
    virtual ~pltUI_MEMBER_VISITOR() = default;
    virtual void Visit(const std::string& name, const pltUI_VALUE& value) = 0;
};

// Called once an element of an array, in index order.
class pltUI_ELEMENT_VISITOR {
public:
    virtual ~pltUI_ELEMENT_VISITOR() = default;
    virtual void Visit(size_t index, const pltUI_VALUE& value) = 0;
};

class pltUI_VALUE {
public:
    pltUI_VALUE() = default;
    explicit pltUI_VALUE(bool b) : m_type(pltUI_TYPE_BOOLEAN), m_bool(b) {}
    explicit pltUI_VALUE(double n) : m_type(pltUI_TYPE_NUMBER), m_number(n) {}
    explicit pltUI_VALUE(std::string text) : m_type(pltUI_TYPE_STRING), m_text(std::move(text)) {}
    explicit pltUI_VALUE(const char* text) : pltUI_VALUE(std::string(text ? text : "")) {}
    explicit pltUI_VALUE(std::u16string text) : m_type(pltUI_TYPE_WSTRING), m_wtext(std::move(text)) {}
    // Object, array or display object, as the object says; null gives null.
    explicit pltUI_VALUE(std::shared_ptr<pltUI_OBJECT> object);
    static pltUI_VALUE Null();

    pltUI_VALUE_TYPE GetType() const { return m_type; }
    bool IsUndefined() const { return m_type == pltUI_TYPE_UNDEFINED; }
    bool IsNull() const { return m_type == pltUI_TYPE_NULL; }
    bool IsBool() const { return m_type == pltUI_TYPE_BOOLEAN; }
    bool IsNumber() const { return m_type == pltUI_TYPE_NUMBER; }
    bool IsString() const { return m_type == pltUI_TYPE_STRING; }
    bool IsWString() const { return m_type == pltUI_TYPE_WSTRING; }
    bool IsObject() const { return m_type == pltUI_TYPE_OBJECT; }
    bool IsArray() const { return m_type == pltUI_TYPE_ARRAY; }
    bool IsDisplayObject() const { return m_type == pltUI_TYPE_DISPLAY_OBJECT; }
    // Holds a reference to a kit object (object, array, display object).
    bool IsManaged() const { return m_object != nullptr; }

    bool GetBool() const { return m_bool; }
    double GetNumber() const { return m_number; }
    const std::string& GetString() const { return m_text; }
    const std::u16string& GetWString() const { return m_wtext; }
    pltUI_OBJECT* GetObject() const { return m_object.get(); }
    const std::shared_ptr<pltUI_OBJECT>& GetObjectRef() const { return m_object; }

    // The value as a movie shows it in a text: numbers in their shortest
    // form ("7", "0.5"), booleans "true"/"false", null "null", undefined
    // "undefined", wide texts in UTF-8, objects "[object]".
    std::string ToText() const;
    // The same kind and the same content; booleans, numbers and texts
    // compare by value, objects by identity.
    bool SameAs(const pltUI_VALUE& other) const;

    // Member and element access on an object value; false on any other.
    bool GetMember(std::string_view name, pltUI_VALUE& out) const;
    bool SetMember(std::string_view name, const pltUI_VALUE& value) const;
    bool VisitMembers(pltUI_MEMBER_VISITOR& visitor) const;
    // Calls the method of that name (a function member, or "call" on a
    // function: args[0] is then "this").
    bool Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result = nullptr) const;
    size_t GetArraySize() const;
    bool GetElement(size_t index, pltUI_VALUE& out) const;
    // Grows the array when index is past its end (new elements undefined).
    bool SetElement(size_t index, const pltUI_VALUE& value) const;
    bool PushBack(const pltUI_VALUE& value) const;
    bool VisitElements(pltUI_ELEMENT_VISITOR& visitor) const;

private:
    pltUI_VALUE_TYPE m_type = pltUI_TYPE_UNDEFINED;
    bool m_bool = false;
    double m_number = 0.0;
    std::string m_text;
    std::u16string m_wtext;
    std::shared_ptr<pltUI_OBJECT> m_object;
};

// A kit object. The defaults answer "no such member" and hold no elements.
// A function is an object whose method "call" runs it with args[0] as
// "this" and the rest as its arguments.
class pltUI_OBJECT : public std::enable_shared_from_this<pltUI_OBJECT> {
public:
    virtual ~pltUI_OBJECT() = default;
    // pltUI_TYPE_OBJECT, pltUI_TYPE_ARRAY or pltUI_TYPE_DISPLAY_OBJECT.
    virtual pltUI_VALUE_TYPE GetType() const { return pltUI_TYPE_OBJECT; }
    virtual bool GetMember(std::string_view name, pltUI_VALUE& out) const;
    virtual bool SetMember(std::string_view name, const pltUI_VALUE& value);
    virtual void VisitMembers(pltUI_MEMBER_VISITOR& visitor) const;
    virtual bool Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result);
    virtual size_t GetArraySize() const { return 0; }
    virtual bool GetElement(size_t index, pltUI_VALUE& out) const;
    virtual bool SetElement(size_t index, const pltUI_VALUE& value);
};

// A plain object: named members in the order they were first set.
class pltUI_PLAIN_OBJECT : public pltUI_OBJECT {
public:
    explicit pltUI_PLAIN_OBJECT(std::pmr::memory_resource* heap) : m_members(heap) {}
    bool GetMember(std::string_view name, pltUI_VALUE& out) const override;
    bool SetMember(std::string_view name, const pltUI_VALUE& value) override;
    void VisitMembers(pltUI_MEMBER_VISITOR& visitor) const override;
    // A member holding a function is called with this object as "this".
    bool Invoke(std::string_view method, const pltUI_VALUE* args, size_t count, pltUI_VALUE* result) override;

private:
    struct MEMBER {
        std::string name;
        pltUI_VALUE value;
    };
    std::pmr::vector<MEMBER> m_members;
};

class pltUI_ARRAY_OBJECT final : public pltUI_OBJECT {
public:
    // Arrays longer than this are refused (SetElement gives false).
    static constexpr size_t MAX_SIZE = 1 << 20;
    explicit pltUI_ARRAY_OBJECT(std::pmr::memory_resource* heap) : m_elements(heap) {}
    pltUI_VALUE_TYPE GetType() const override { return pltUI_TYPE_ARRAY; }
    bool GetMember(std::string_view name, pltUI_VALUE& out) const override;   // "length"
    size_t GetArraySize() const override { return m_elements.size(); }
    bool GetElement(size_t index, pltUI_VALUE& out) const override;
    bool SetElement(size_t index, const pltUI_VALUE& value) override;

private:
    std::pmr::vector<pltUI_VALUE> m_elements;
};

// A new empty object or array in the heap (which must outlive it).
std::shared_ptr<pltUI_OBJECT> pltUiCreateObject(std::pmr::memory_resource* heap);
std::shared_ptr<pltUI_OBJECT> pltUiCreateArray(std::pmr::memory_resource* heap);

// The shortest text that reads back as the number ("7", "-0.25", "1e+21").
std::string pltUiNumberToText(double number);
