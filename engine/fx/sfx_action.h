// The effect actions of class programs ("sml_program", engine/sml): they
// start, stop, show and hide an entity's effects, show and hide named
// objects of its instance, and start a pooled compound effect at it.
//
//   StartSfx(name [, delay])    start the effect unless it runs
//   RestartSfx(name [, delay])  stop and start it (whether it ran or not)
//   StopSfx(name [, x])         stop it (also on a hidden entity)
//   ShowSfx(name [, x])         show it when hidden
//   HideSfx(name [, x])         hide it unless hidden (also on a hidden entity)
//   ShowObj(object), HideObj(object)   entENTITY::ShowObj / HideObj
//   StartCompSfx(class [, scale])      the compound effect manager's request
//
// An effect name is resolved when the program compiles: the index of the
// class's first effect declaration of exactly that name (case-sensitive).
// A name the class does not declare compiles to no words and does nothing;
// the entity's effect list mirrors the declarations, so the index finds the
// effect at run time. Start, restart and show do nothing while the entity
// is hidden. A delay under 1e-6 starts at once; a longer one leaves the
// effect pending (not running) for that many seconds of updates.
//
// A wrong parameter count fails the compilation with status 3 ("Invalid
// sfx action param count %i"; "Invalid hide-show action param count %i" for
// the object actions). Object and compound names compile to indices into a
// process-wide name table (-1: the null name); "StartCompSfx" only looks its
// name up, so a class name nothing interned before starts nothing.
//
// Main thread only (programs compile while descriptions load and run in the
// entity's update).
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/sml/sml_registry.h"

class entENTITY;
class sfxEFFECT;
class entity;

// The index of the class's first effect declaration whose name's text equals
// `name` byte for byte; -1 when none (or without a class).
int32_t sfxFindDeclaration(const entity* desc, const char* name);

// Parse of the five effect actions; Run stays each action's.
class sfxACTION_SFX : public smlACTION {
public:
    void Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override;

protected:
    // The entity and its effect at words[0]; null when the call compiled to
    // nothing, the context is no entity or the slot is empty or outside.
    static sfxEFFECT* Target(void* context, int count, const int32_t* words, entENTITY** owner);
    // The delay of words[1] when there are two words, else 0.
    static float Delay(int count, const int32_t* words);
};

class sfxACTION_START : public sfxACTION_SFX {
public:
    void Run(void* context, int count, int32_t* words) override;
};
class sfxACTION_RESTART : public sfxACTION_SFX {
public:
    void Run(void* context, int count, int32_t* words) override;
};
class sfxACTION_STOP : public sfxACTION_SFX {
public:
    void Run(void* context, int count, int32_t* words) override;
};
class sfxACTION_SHOW : public sfxACTION_SFX {
public:
    void Run(void* context, int count, int32_t* words) override;
};
class sfxACTION_HIDE : public sfxACTION_SFX {
public:
    void Run(void* context, int count, int32_t* words) override;
};

// Parse of "ShowObj" and "HideObj": one object name.
class sfxACTION_OBJ : public smlACTION {
public:
    void Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override;

protected:
    // The entity and the name of words[0]; false when there is no word or
    // the context is no entity.
    static bool Target(void* context, int count, const int32_t* words, entENTITY** owner, dsSTRING& name);
};

class sfxACTION_SHOW_OBJ : public sfxACTION_OBJ {
public:
    void Run(void* context, int count, int32_t* words) override;
};
class sfxACTION_HIDE_OBJ : public sfxACTION_OBJ {
public:
    void Run(void* context, int count, int32_t* words) override;
};

// "StartCompSfx": the class name (looked up only) and the scale (1.0
// without a second parameter), always two words.
class sfxACTION_COMP_SFX : public smlACTION {
public:
    void Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override;
    void Run(void* context, int count, int32_t* words) override;
};

// The name of a compiled name word; the null name for -1 or outside.
dsSTRID sfxActionName(int32_t word);
