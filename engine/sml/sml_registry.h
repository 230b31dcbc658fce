// The handler registry of the rule language: named conditions and actions.
//
// A rule program (sml_program.h) calls native handlers that other subsystems
// register by name at start-up. A condition tests something about the
// context object and answers true or false; an action does something to it.
// Both compile their own arguments: when the compiler meets a call it hands
// the argument texts to the handler's Parse, which appends the words its Run
// will later receive.
//
// A compiled call names its handler by the handler's index in the registry's
// condition or action array, so a program word stays 32 bits wide whatever
// the pointer size. Indices stay valid because handlers are only ever
// appended (Clear exists for tests only, and invalidates compiled programs).
//
// One process-wide registry (smlGetRegistry), made on first use and
// destroyed at exit with all its handlers. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

// The class description that owns a program; handlers that need it cast it
// to the description class they know.
class dscDESC;

// What conditions and actions share: argument compilation and deletion.
class smlHANDLER {
public:
    virtual ~smlHANDLER() = default;

    // Compiles the call's argument texts (one per argument, in order) for
    // `desc` by appending words to `code`, which starts empty. A code other
    // than 0 left in `result` fails the compilation with that code.
    virtual void Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) = 0;
};

class smlCONDITION : public smlHANDLER {
public:
    // Tests `context` with the `count` words Parse appended; it may write
    // caches back into them.
    virtual bool Run(void* context, int count, int32_t* words) = 0;
};

class smlACTION : public smlHANDLER {
public:
    // Acts on `context` with the `count` words Parse appended; it may write
    // caches back into them.
    virtual void Run(void* context, int count, int32_t* words) = 0;
};

class smlREGISTRY {
public:
    smlREGISTRY() = default;
    ~smlREGISTRY();
    smlREGISTRY(const smlREGISTRY&) = delete;
    smlREGISTRY& operator=(const smlREGISTRY&) = delete;

    // Appends the pair and takes the handler: {0, 0}. A name already
    // registered gives 5 ("Condition '%s' already exists"); a null handler or
    // an empty name gives 1. A refused handler is deleted at once, so the
    // caller never owns it after the call.
    sslRESULT AddCondition(const char* name, smlCONDITION* handler);
    sslRESULT AddAction(const char* name, smlACTION* handler);

    // The index of the first handler of that name; -1 when there is none.
    int FindCondition(dsSTRID name) const;
    int FindAction(dsSTRID name) const;
    // The handler at an index; null when out of range.
    smlCONDITION* GetCondition(int index) const;
    smlACTION* GetAction(int index) const;
    int ConditionCount() const { return conditions.Count(); }
    int ActionCount() const { return actions.Count(); }

    // Deletes every handler (tests: each starts from an empty registry).
    void Clear();

private:
    struct CONDITION_ENTRY {
        dsSTRID name;
        smlCONDITION* handler;
    };
    struct ACTION_ENTRY {
        dsSTRID name;
        smlACTION* handler;
    };

    dsVECTOR<CONDITION_ENTRY> conditions;
    dsVECTOR<ACTION_ENTRY> actions;
};

// The process-wide registry.
smlREGISTRY& smlGetRegistry();

// Registration into the process-wide registry (see smlREGISTRY::AddCondition).
sslRESULT smlAddCondition(const char* name, smlCONDITION* handler);
sslRESULT smlAddAction(const char* name, smlACTION* handler);
