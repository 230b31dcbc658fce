// Conditions and actions of a state machine's states.
//
// A condition answers whether it holds for the running machine; an action
// runs when its state is entered and answers whether it did its work. Both
// see the machine through its parameters (fsmPARAMS): named int and float
// values that the machine's driver and its elements share, and the object
// the machine runs for (the parameter "usable"), which takes events.
//
// Types are entered by name in two registries (fsmConditionRegistry,
// fsmActionRegistry), each under a parent type already there, with a
// factory and a copy function (a type's copy copies what its parent's
// holds too). Each registry starts with "base": its condition never holds,
// its action does nothing and answers false. A name is entered once: a
// second entry, an unknown parent or a missing function is refused.
//
// A state reads its elements from a section (fsmReadElements): every
// sub-section is one element whose "type" names its type and whose other
// keys are the element's own; an unknown or missing type is logged and the
// element skipped.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class psSECTION;

// Takes events: the object a machine runs for.
class fsmEVENT_SINK {
public:
    virtual ~fsmEVENT_SINK() = default;
    // The event with its record (null: none).
    virtual void SendEvent(dsSTRID eventId, void* data) = 0;
};

// A running machine's named parameters. A parameter is created on first
// request (an int with -1, a float with -1.0); a reference stays valid
// until the next parameter of its type is created.
class fsmPARAMS {
public:
    int32_t& GetOrCreateInt(dsSTRID name);
    float& GetOrCreateFloat(dsSTRID name);
    // Null when it was never created.
    int32_t* FindInt(dsSTRID name);
    float* FindFloat(dsSTRID name);
    const int32_t* FindInt(dsSTRID name) const;
    const float* FindFloat(dsSTRID name) const;
    // "usable", looked up only: null while none is set.
    fsmEVENT_SINK* GetUsable() const { return m_usable; }
    void SetUsable(fsmEVENT_SINK* usable) { m_usable = usable; }

private:
    template <class T>
    struct PARAM {
        dsSTRID name;
        T value;
    };
    dsVECTOR<PARAM<int32_t>> m_ints;
    dsVECTOR<PARAM<float>> m_floats;
    fsmEVENT_SINK* m_usable = nullptr;
};

// The part both kinds of element share: the type it was made as.
class fsmELEMENT {
public:
    virtual ~fsmELEMENT() = default;
    // Reads the element's keys; a missing key keeps the value.
    virtual void Load(const psSECTION& section) { (void)section; }
    dsSTRID GetType() const { return m_type; }
    void SetType(dsSTRID type) { m_type = type; }

private:
    dsSTRID m_type;
};

class fsmCONDITION : public fsmELEMENT {
public:
    virtual bool Holds(fsmPARAMS& params)
    {
        (void)params;
        return false;
    }
};

class fsmACTION : public fsmELEMENT {
public:
    virtual bool Run(fsmPARAMS& params)
    {
        (void)params;
        return false;
    }
};

template <class T>
class fsmELEMENT_REGISTRY {
public:
    using CREATE = T* (*)();
    using COPY = void (*)(const T& source, T& destination);

    // With the type "base".
    fsmELEMENT_REGISTRY();
    // False, nothing entered, for a taken name, an unknown parent or a
    // null function.
    bool Register(const char* type, const char* parent, CREATE create, COPY copy);
    bool Has(dsSTRID type) const { return Find(type) != nullptr; }
    // The parent's name; the null id for "base" and unknown types.
    dsSTRID ParentOf(dsSTRID type) const;
    // A new element of the type, its keys at their defaults; null for an
    // unknown type.
    std::unique_ptr<T> Create(dsSTRID type) const;
    // A new element of the same type with the same keys; null when its type
    // is not entered here.
    std::unique_ptr<T> Clone(const T& element) const;

private:
    struct TYPE {
        dsSTRID name;
        dsSTRID parent;
        CREATE create;
        COPY copy;
    };
    const TYPE* Find(dsSTRID type) const;

    std::vector<TYPE> m_types;
};

using fsmCONDITION_REGISTRY = fsmELEMENT_REGISTRY<fsmCONDITION>;
using fsmACTION_REGISTRY = fsmELEMENT_REGISTRY<fsmACTION>;
using fsmCONDITION_LIST = std::vector<std::unique_ptr<fsmCONDITION>>;
using fsmACTION_LIST = std::vector<std::unique_ptr<fsmACTION>>;

// The global registries, made on first use.
fsmCONDITION_REGISTRY& fsmConditionRegistry();
fsmACTION_REGISTRY& fsmActionRegistry();

// Appends the elements of the section's sub-sections (see the top);
// `context` names the state in the log lines.
void fsmReadElements(const psSECTION& section, const fsmCONDITION_REGISTRY& registry, fsmCONDITION_LIST& out,
                     const char* context);
void fsmReadElements(const psSECTION& section, const fsmACTION_REGISTRY& registry, fsmACTION_LIST& out,
                     const char* context);
// `to` becomes a copy of `from`, element by element.
void fsmCopyElements(const fsmCONDITION_REGISTRY& registry, const fsmCONDITION_LIST& from, fsmCONDITION_LIST& to);
void fsmCopyElements(const fsmACTION_REGISTRY& registry, const fsmACTION_LIST& from, fsmACTION_LIST& to);
