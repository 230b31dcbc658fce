/*
 * Compiles the calls of class programs into 32-bit words and runs them on an entity. Parse works
 * once per call in the text: effect names become indices into the class's declarations, object and
 * compound names become indices into one shared name list, and numbers are stored as their float
 * bits. Run gets the words back with the actor as context, and does nothing when words are missing
 * or the context is no entity. Parse and Run of an action must therefore agree on the number and
 * order of words.
 */
#include "engine/fx/sfx_action.h"

#include <cstdlib>
#include <cstring>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/fx/csm_manager.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"

namespace {

// Names of compiled object and compound-effect words, by index; a name is
// added once and stays (programs of any class may hold its index).
dsVECTOR<dsSTRID>& NameList()
{
    static dsVECTOR<dsSTRID> names;
    return names;
}

// A linear search, paid only while programs compile. The empty name is not stored; its word -1 is
// turned back into the null name by sfxActionName.
int32_t NameWord(dsSTRID id)
{
    if (id.IsEmpty())
        return -1;
    dsVECTOR<dsSTRID>& names = NameList();
    for (int32_t i = 0; i < names.Count(); ++i)
        if (names[i] == id)
            return i;
    names.Push(id);
    return names.Count() - 1;
}

// Copies the bits, not the value, so fractions survive in an integer word: 1.0f becomes
// 0x3F800000. WordFloat is the exact reverse.
int32_t FloatWord(float value)
{
    int32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

float WordFloat(int32_t word)
{
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

// The text's number as the C library reads it (0 for no number), as float.
float ParamFloat(const dsSTRING& text) { return static_cast<float>(std::strtod(text.CStr(), nullptr)); }

// The context must have been turned into void* from an iaIACTOR pointer, since the static_cast can
// only undo that same conversion. The dynamic_cast then filters out actors that are no entity.
entENTITY* EntityOf(void* context)
{
    return context ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(context)) : nullptr;
}

// Needs a non-null owner. Callers test the effect first, and Target sets the owner before it
// returns one.
bool IsHidden(const entENTITY* owner) { return (owner->GetEntityFlags() & entFLAG_HIDDEN) != 0; }

// A refused parameter count: status 3 with the message, which also goes to
// the error output naming the class (the compiler's own line names only the
// call).
void RefuseCount(sslRESULT& result, const dscDESC* desc, const dsSTRING& message)
{
    // The message goes through "%s" so that a percent sign in it is not read as a format.
    result.SetCode(sslST_SYNTAX, "%s", message.CStr());
    const BRAND_ENTRY* entry = desc ? desc->GetEntry() : nullptr;
    osErrorOutput("sfx: %s.cls: %s\n", entry ? entry->name.CStr() : "?", message.CStr());
}

}   // namespace

int32_t sfxFindDeclaration(const entity* desc, const char* name)
{
    if (!desc || !name)
        return -1;
    const dsVECTOR<entSFX_ENTRY>& entries = desc->GetInlineEffects();
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (std::strcmp(entries[i].name.GetStr(), name) == 0)
            return i;
    return -1;
}

dsSTRID sfxActionName(int32_t word)
{
    const dsVECTOR<dsSTRID>& names = NameList();
    // The range test also catches -1, the word of an empty name.
    return word >= 0 && word < names.Count() ? names[word] : dsSTRID();
}

// --- the effect actions -----------------------------------------------------------------

void sfxACTION_SFX::Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() != 1 && args.Count() != 2) {
        RefuseCount(result, desc, dsStrFormat("Invalid sfx action param count %i", int(args.Count())));
        return;
    }
    // A description that is no entity class gives a null cast and so index -1. No word is pushed
    // and no error is set; at run time Target sees a count of 0 and the call does nothing.
    const int32_t index = sfxFindDeclaration(dynamic_cast<const entity*>(desc), args[0].CStr());
    if (index < 0)
        return;
    code.Push(index);
    // The second word exists only when a delay was written, which is what Delay tests. If "fire"
    // is the second declaration, StartSfx(fire, 0.5) compiles to 1 and 0x3F000000.
    if (args.Count() == 2)
        code.Push(FloatWord(ParamFloat(args[1])));
}

// Writes the owner only once the entity and its effect list are found, so callers start it at null
// and rely on the returned effect alone.
sfxEFFECT* sfxACTION_SFX::Target(void* context, int count, const int32_t* words, entENTITY** owner)
{
    if (count < 1 || !words)
        return nullptr;
    entENTITY* entity = EntityOf(context);
    sfxENTITY_EFFECTS* list = entity ? sfxGetEntityEffects(entity) : nullptr;
    if (!list)
        return nullptr;
    *owner = entity;
    return list->At(words[0]);
}

float sfxACTION_SFX::Delay(int count, const int32_t* words) { return count == 2 ? WordFloat(words[1]) : 0.0f; }

void sfxACTION_START::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = nullptr;
    sfxEFFECT* effect = Target(context, count, words, &owner);
    // An effect still waiting for its delay is not running, so a second StartSfx reaches
    // SetStartDelay again.
    if (effect && !IsHidden(owner) && !effect->IsRunning())
        effect->SetStartDelay(Delay(count, words));
}

void sfxACTION_RESTART::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = nullptr;
    sfxEFFECT* effect = Target(context, count, words, &owner);
    // Unlike StartSfx there is no running test, so a running effect begins again.
    if (effect && !IsHidden(owner))
        effect->Restart(Delay(count, words));
}

void sfxACTION_STOP::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = nullptr;
    // The hidden flag is not tested, so an effect started before its entity was hidden can still
    // be stopped.
    if (sfxEFFECT* effect = Target(context, count, words, &owner))
        effect->Stop();
}

void sfxACTION_SHOW::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = nullptr;
    sfxEFFECT* effect = Target(context, count, words, &owner);
    // ShowAll takes no value: a second parameter passes the shared Parse but is not read here, nor
    // by StopSfx and HideSfx.
    if (effect && !IsHidden(owner))
        effect->ShowAll();
}

void sfxACTION_HIDE::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = nullptr;
    if (sfxEFFECT* effect = Target(context, count, words, &owner))
        effect->HideAll();
}

// --- the object actions ------------------------------------------------------------------

void sfxACTION_OBJ::Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() != 1) {
        RefuseCount(result, desc, dsStrFormat("Invalid hide-show action param count %i", int(args.Count())));
        return;
    }
    // An empty name still pushes a word, because Target demands exactly one; ShowObj or HideObj
    // then receives the text of the null name.
    code.Push(args[0].IsEmpty() ? -1 : NameWord(dsSTRID(args[0].CStr())));
}

bool sfxACTION_OBJ::Target(void* context, int count, const int32_t* words, entENTITY** owner, dsSTRING& name)
{
    if (count != 1 || !words)
        return false;
    *owner = EntityOf(context);
    if (!*owner)
        return false;
    name = dsSTRING(sfxActionName(words[0]).GetStr());
    return true;
}

void sfxACTION_SHOW_OBJ::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = nullptr;
    dsSTRING name;
    if (Target(context, count, words, &owner, name))
        owner->ShowObj(name.CStr());
}

void sfxACTION_HIDE_OBJ::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = nullptr;
    dsSTRING name;
    if (Target(context, count, words, &owner, name))
        owner->HideObj(name.CStr());
}

// --- the compound effect ------------------------------------------------------------------

void sfxACTION_COMP_SFX::Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args,
                               dsVECTOR<int32_t>& code)
{
    if (args.Count() != 1 && args.Count() != 2) {
        RefuseCount(result, desc, dsStrFormat("Invalid sfx action param count %i", int(args.Count())));
        return;
    }
    // The flag makes this a lookup without interning. An unknown class name becomes the null name,
    // then the word -1, and Run returns early.
    code.Push(NameWord(dsSTRID(args[0].CStr(), true)));
    // The scale word is pushed even when it was not given, so Run can demand two words and read
    // the scale without a case of its own.
    code.Push(FloatWord(args.Count() == 2 ? ParamFloat(args[1]) : 1.0f));
}

void sfxACTION_COMP_SFX::Run(void* context, int count, int32_t* words)
{
    entENTITY* owner = EntityOf(context);
    if (!owner || count < 2 || !words)
        return;
    const dsSTRID name = sfxActionName(words[0]);
    if (name.IsEmpty())
        return;
    objINSTANCE* instance = owner->GetInstance();
    // An entity without an instance still makes the request, with a null root object.
    csmStartCompoundSfx(name, csmGetManager(), owner, instance ? instance->GetRootObject() : nullptr,
                        WordFloat(words[1]));
}

// --- registration -----------------------------------------------------------------------------

bool sfxRegisterActions()
{
    // A name already registered (a second start-up) is refused by the
    // registry, which deletes the new handler; the first one serves on.
    smlAddAction("StartSfx", new sfxACTION_START());
    smlAddAction("RestartSfx", new sfxACTION_RESTART());
    smlAddAction("StopSfx", new sfxACTION_STOP());
    smlAddAction("ShowObj", new sfxACTION_SHOW_OBJ());
    smlAddAction("HideObj", new sfxACTION_HIDE_OBJ());
    smlAddAction("ShowSfx", new sfxACTION_SHOW());
    smlAddAction("HideSfx", new sfxACTION_HIDE());
    // True even when names were refused, as the results of the calls are not looked at.
    return true;
}

bool sfxRegisterCompActions()
{
    smlAddAction("StartCompSfx", new sfxACTION_COMP_SFX());
    return true;
}
