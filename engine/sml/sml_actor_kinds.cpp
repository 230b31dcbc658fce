/*
 * Supplies the actor conditions and actions that state-machine rules can name. Each kind pairs a
 * compile step, which checks the text arguments and appends 32-bit words, with a run step that
 * reads those words back by position, so the two must change together. Engine work goes through
 * three tables of function pointers, tested for null before use. Some run steps write caches into
 * their rule's words, which makes the words mutable state of that rule, while names are stored as
 * indices into one shared list.
 */
#include "engine/sml/sml_actor_kinds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_string.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_stand_in.h"
#include "engine/sml/sml_registry.h"

namespace {

// Begin-frame and end events of a sequence cursor.
constexpr int32_t kEventFirst = 27;
constexpr int32_t kEventLast = 30;
// Bits of a state mask and of a material mask.
constexpr int32_t kStateBits = 64;
// Material indices are taken modulo this to pick a bit, so index 35 uses bit 3.
constexpr int32_t kMaterialBits = 32;
// "Material" mask states.
constexpr int32_t kMaskUnbuilt = 0;
// The mask states live in the second word of a compiled "Material" rule; a rule leaves the unbuilt
// state once, at its first full run.
constexpr int32_t kMaskBuilt = 1;
constexpr int32_t kMaskUnknownName = 2;
// A throttled "DbgPrint" writes once in this many runs.
constexpr int32_t kDbgPrintEvery = 21;

// Filled by smlRegisterActorKinds while "State" is not yet registered; later calls leave it alone.
smlACTOR_ACCESS gActorAccess;
smlANIM_ACCESS gAnimAccess;
// No actor carries a contact-material record until the physics side hands
// these over.
TVX_STAND_IN("smlMATERIAL_ACCESS", "the physics side's contact materials: no actor has a record, so \"Material\" "
                                   "never holds");
smlMATERIAL_ACCESS gMaterialAccess;

// The names the kinds store, by index: program words stay 32 bits wide.
dsVECTOR<dsSTRID>& NameList()
{
    // Allocated once and never deleted, so the list stays usable while other statics are being
    // destroyed.
    static dsVECTOR<dsSTRID>* names = new dsVECTOR<dsSTRID>();
    return *names;
}

// Entries are only ever appended, so an index compiled into a rule keeps its meaning. A repeated
// name gets its first index again: "a", "b", "a" on an empty list give 0, 1, 0.
int32_t NameIndex(const char* text)
{
    const dsSTRID id(text);
    dsVECTOR<dsSTRID>& names = NameList();
    for (int32_t i = 0; i < names.Count(); ++i)
        if (names[i] == id)
            return i;
    names.Push(id);
    return names.Count() - 1;
}

dsSTRID NameAt(int32_t index)
{
    const dsVECTOR<dsSTRID>& names = NameList();
    // An index outside the list gives an empty id, which callers can test with IsValid.
    return index >= 0 && index < names.Count() ? names[index] : dsSTRID();
}

// Returns nothing, so a compile step can refuse and leave in one return statement.
void Refuse(sslRESULT& result) { result.code = sslST_SYNTAX; }

// The text's decimal value; 0 for text that is no number.
int32_t DecimalOf(const char* text)
{
    // Trailing text is ignored, so "12abc" gives 12. Where long has 64 bits the value can exceed
    // the word, hence the clamping below.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Appends the text's bytes and terminator, padded with zeros to whole words.
void PushText(dsVECTOR<int32_t>& code, const char* text)
{
    // The terminator counts: "run" takes 4 bytes and one word, "walk" takes 5 bytes and two words.
    // Even an empty text takes one word, which the run steps' minimum counts rely on.
    const size_t length = std::strlen(text) + 1;
    for (size_t at = 0; at < length; at += 4) {
        uint8_t bytes[4] = {0, 0, 0, 0};
        // The last piece may be shorter than a word; copying only what is left avoids reading past
        // the text.
        std::memcpy(bytes, text + at, length - at < 4 ? length - at : 4);
        int32_t word;
        std::memcpy(&word, bytes, 4);
        code.Push(word);
    }
}

// The text PushText stored in `count` words (cut at the last word when its
// terminator is missing).
dsSTRING TextOf(const int32_t* words, int count)
{
    const char* bytes = reinterpret_cast<const char*>(words);
    const int size = count * 4;
    int length = 0;
    while (length < size && bytes[length] != 0)
        ++length;
    return dsSTRING(bytes, length);
}

// The sequence words of "ActionFrame" and "StartAnim": manager id cache,
// index cache, name. The index of the sequence on `manager` (-1 none),
// caching it on the first run and against a new manager's id as described
// in the header.
int32_t ResolveSequence(const void* manager, int count, int32_t* words)
{
    // Two cache words and at least one word of name.
    if (count < 3 || !gAnimAccess.managerId || !gAnimAccess.findSequence)
        return -1;
    const uint32_t id = gAnimAccess.managerId(manager);
    uint32_t cachedId;
    std::memcpy(&cachedId, &words[0], 4);
    // An id of 0 marks a cache not filled yet, so it never counts as a match.
    if (cachedId == id && cachedId != 0)
        return words[1];
    // The name is built only for a lookup, not on every cached run.
    const dsSTRING name = TextOf(words + 2, count - 2);
    // The first manager fills the cache, even with -1 when it lacks the sequence; later runs on
    // that manager then return -1 without a search.
    if (cachedId == 0) {
        const int32_t index = gAnimAccess.findSequence(manager, name.CStr());
        std::memcpy(&words[0], &id, 4);
        words[1] = index;
        return index;
    }
    // For another manager the cached index is only a first guess. With id 7 and index 3 cached, a
    // manager with id 9 is asked whether its sequence 3 has the name; if not, it is searched. The
    // cache stays with the first manager either way, so actors sharing a rule do not keep
    // overwriting it.
    if (words[1] >= 0 && gAnimAccess.sequenceHasName && gAnimAccess.sequenceHasName(manager, words[1], name.CStr()))
        return words[1];
    return gAnimAccess.findSequence(manager, name.CStr());
}

void* ManagerOf(void* actor) { return actor && gAnimAccess.getManager ? gAnimAccess.getManager(actor) : nullptr; }

// --- compile steps -------------------------------------------------------------

void entRuleStateCompile(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    // Without the naming operation there is no bit number to store, so the rule is refused at
    // compile time.
    if (args.Count() != 1 || !gActorAccess.addStateName)
        return Refuse(result);
    code.Push(gActorAccess.addStateName(desc, args[0].CStr()));
}

void entRuleActionFrameCompile(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() != 2)
        return Refuse(result);
    const char* mark = args[0].CStr();
    // "first" and "last" stand for fixed event numbers; other text is read as a decimal event
    // number.
    int32_t event;
    if (std::strcmp(mark, "first") == 0)
        event = kEventFirst;
    else if (std::strcmp(mark, "last") == 0)
        event = kEventLast;
    else
        event = DecimalOf(mark);
    code.Push(event);
    // An empty id cache and index cache, then the name: the layout ResolveSequence expects from
    // the second word on. "first" with "walk" compiles to 27, 0, -1 and two words of text, five in
    // all.
    code.Push(0);
    code.Push(-1);
    PushText(code, args[1].CStr());
}

void entRuleAnimEventCompile(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    // No argument is accepted as well; the rule then has no words and its test never holds.
    for (const dsSTRING& name : args)
        code.Push(NameIndex(name.CStr()));
}

void entRuleMaterialCompile(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() < 1)
        return Refuse(result);
    // Room for the mask and its state, which the first full run fills in; the names follow from
    // the third word on.
    code.Push(0);
    code.Push(kMaskUnbuilt);
    for (const dsSTRING& name : args)
        code.Push(NameIndex(name.CStr()));
}

void entRulePlaySoundCompile(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() < 1 || args.Count() > 3)
        return Refuse(result);
    float gain = 1.0f;
    if (args.Count() == 3) {
        // Decibels to a linear factor: 20 gives 10, 0 gives 1 and -6 about 0.5. Text that is no
        // number reads as 0 and so leaves the gain at 1.
        gain = static_cast<float>(std::pow(10.0, 0.05 * std::strtod(args[2].CStr(), nullptr)));
        // A level past what a float holds is no gain anyone can play.
        if (!std::isfinite(gain))
            return Refuse(result);
    }
    // With no lookup operation the rule still compiles, but holds the no-sound value, on which the
    // run step does nothing.
    code.Push(gActorAccess.findSound ? gActorAccess.findSound(desc, dsSTRID(args[0])) : smlNO_SOUND);
    // An omitted second argument still stores an index, so the rule has three words in every form.
    code.Push(NameIndex(args.Count() >= 2 ? args[1].CStr() : ""));
    int32_t gainWord;
    // The float's bits are carried in an integer word and copied back the same way at run time.
    std::memcpy(&gainWord, &gain, 4);
    code.Push(gainWord);
}

void entRuleMuteSoundCompile(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() < 1 || args.Count() > 2)
        return Refuse(result);
    code.Push(gActorAccess.findSound ? gActorAccess.findSound(desc, dsSTRID(args[0])) : smlNO_SOUND);
    // Only the exact text "now" sets the flag; another second argument is accepted and gives 0.
    code.Push(args.Count() == 2 && std::strcmp(args[1].CStr(), "now") == 0 ? 1 : 0);
}

void entRuleSetSndParamsCompile(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() != 2)
        return Refuse(result);
    // A missing conversion counts as a bad level, so the rule is refused. Both levels are checked
    // before either is pushed, so a refusal leaves no words behind.
    const int32_t first = gActorAccess.levelOfText ? gActorAccess.levelOfText(args[0].CStr()) : -1;
    const int32_t second = gActorAccess.levelOfText ? gActorAccess.levelOfText(args[1].CStr()) : -1;
    if (first < 0 || second < 0)
        return Refuse(result);
    code.Push(first);
    code.Push(second);
}

void entRuleStartAnimCompile(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
{
    if (args.Count() != 1)
        return Refuse(result);
    // The same cache and name layout as in "ActionFrame", without an event word in front.
    code.Push(0);
    code.Push(-1);
    PushText(code, args[0].CStr());
}

// --- run steps ----------------------------------------------------------------

bool entRuleStateTest(void* actor, int count, int32_t* words)
{
    // The bit number came from the compile step; one outside 0 to 63 makes the condition false
    // instead of reaching the state mask.
    if (count < 1 || !actor || words[0] < 0 || words[0] >= kStateBits || !gActorAccess.testStateBit)
        return false;
    return gActorAccess.testStateBit(actor, words[0]);
}

bool entRuleActionFrameTest(void* actor, int count, int32_t* words)
{
    void* manager = ManagerOf(actor);
    // Four words are the least the compile step makes: event, two caches and one word of name.
    if (count < 4 || !manager || !gAnimAccess.isEventRaised)
        return false;
    // Skips the event word, so the caches are written into the rule's own second and third words.
    const int32_t index = ResolveSequence(manager, count - 1, words + 1);
    return index != -1 && gAnimAccess.isEventRaised(manager, index, words[0]);
}

bool entRuleAnimEventTest(void* actor, int count, int32_t* words)
{
    void* manager = ManagerOf(actor);
    if (!manager || !gAnimAccess.hasEvent)
        return false;
    // One raised event is enough; the names are alternatives.
    for (int i = 0; i < count; ++i) {
        const dsSTRID name = NameAt(words[i]);
        if (name.IsValid() && gAnimAccess.hasEvent(manager, name))
            return true;
    }
    return false;
}

// A name the material database does not know makes the condition never
// hold; that answer is cached like the mask, so the lookup is not repeated
// on every run.
bool entRuleMaterialTest(void* actor, int count, int32_t* words)
{
    if (count < 2 || !actor || !gMaterialAccess.contactMaterials || !gMaterialAccess.findMaterial)
        return false;
    // One list for every run (rules run on the main thread only), so a
    // run allocates nothing once it has grown.
    static dsVECTOR<int32_t> touched;
    touched.Clear();
    // Leaves before the mask is built, so material names are not looked up until some actor has a
    // contact record.
    if (!gMaterialAccess.contactMaterials(actor, touched))
        return false;
    // Runs once per rule; the result goes back into the rule's words and serves every actor that
    // runs it.
    if (words[1] == kMaskUnbuilt) {
        uint32_t mask = 0;
        int32_t state = kMaskBuilt;
        for (int i = 2; i < count; ++i) {
            const int32_t index = gMaterialAccess.findMaterial(NameAt(words[i]));
            if (index < 0) {
                // One unknown name rules out the whole condition, even when the other names are
                // known.
                state = kMaskUnknownName;
                mask = 0;
                break;
            }
            // Materials 3 and 5 together give 0x28.
            mask |= 1u << (index % kMaterialBits);
        }
        std::memcpy(&words[0], &mask, 4);
        words[1] = state;
    }
    if (words[1] != kMaskBuilt)
        return false;
    uint32_t mask;
    std::memcpy(&mask, &words[0], 4);
    // A negative index is skipped before the shift, which is undefined for a negative count.
    for (const int32_t index : touched)
        if (index >= 0 && (mask >> (index % kMaterialBits)) & 1u)
            return true;
    return false;
}

void entRulePlaySoundRun(void* actor, int count, int32_t* words)
{
    if (count < 3 || !actor || words[0] == smlNO_SOUND || !gActorAccess.playSound)
        return;
    float gain;
    std::memcpy(&gain, &words[2], 4);
    // The operation takes the gain before the name, while the words hold the name second and the
    // gain third.
    gActorAccess.playSound(actor, words[0], gain, NameAt(words[1]));
}

void entRuleMuteSoundRun(void* actor, int count, int32_t* words)
{
    if (count < 2 || !actor || words[0] == smlNO_SOUND || !gActorAccess.muteSound)
        return;
    gActorAccess.muteSound(actor, words[0], words[1] != 0);
}

void entRuleSetSndParamsRun(void* actor, int count, int32_t* words)
{
    if (count < 2 || !actor || !gActorAccess.setSoundLevels)
        return;
    gActorAccess.setSoundLevels(actor, words[0], words[1]);
}

void entRuleStartAnimRun(void* actor, int count, int32_t* words)
{
    // An actor without an animation manager gives null here, and the action does nothing.
    void* manager = ManagerOf(actor);
    if (count < 3 || !manager || !gAnimAccess.play)
        return;
    // The caches start at the first word, so the words are passed whole, unlike in the
    // "ActionFrame" test.
    const int32_t index = ResolveSequence(manager, count, words);
    if (index != -1)
        gAnimAccess.play(manager, index);
}

// --- the kind objects -----------------------------------------------------------

using COMPILE_FN = void (*)(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&);
using TEST_FN = bool (*)(void*, int, int32_t*);
using RUN_FN = void (*)(void*, int, int32_t*);

// Adapts a pair of plain functions to the registry's condition interface. The object holds nothing
// about a single rule, so one instance serves every rule of its kind; what a rule remembers is in
// its words.
class CONDITION_KIND final : public smlCONDITION {
public:
    CONDITION_KIND(COMPILE_FN compile, TEST_FN test) : m_compile(compile), m_test(test) {}
    void Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        m_compile(result, desc, args, code);
    }
    bool Run(void* context, int count, int32_t* words) override { return m_test(context, count, words); }

private:
    COMPILE_FN m_compile;
    TEST_FN m_test;
};

// The same adapter for actions, whose run step returns nothing.
class ACTION_KIND final : public smlACTION {
public:
    ACTION_KIND(COMPILE_FN compile, RUN_FN run) : m_compile(compile), m_run(run) {}
    void Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        m_compile(result, desc, args, code);
    }
    void Run(void* context, int count, int32_t* words) override { m_run(context, count, words); }

private:
    COMPILE_FN m_compile;
    RUN_FN m_run;
};

// "DbgPrint" keeps its texts; a text already there reuses its index.
class DBG_PRINT_KIND final : public smlACTION {
public:
    // The words hold indices into this object's own text list, so a rule is only meaningful to the
    // object that compiled it.
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        entRuleDbgPrintCompile(result, args, code);
    }
    void Run(void* context, int count, int32_t* words) override { entRuleDbgPrintRun(context, count, words); }

private:
    int32_t TextIndex(const dsSTRING& text)
    {
        for (int32_t i = 0; i < m_texts.Count(); ++i)
            if (m_texts[i] == text)
                return i;
        m_texts.Push(text);
        return m_texts.Count() - 1;
    }

    void entRuleDbgPrintCompile(sslRESULT& result, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code)
    {
        // Needs both arguments: "show_msg" alone falls through and is printed like any other text.
        if (args.Count() == 2 && std::strcmp(args[0].CStr(), "show_msg") == 0) {
            // Text indices start at 0, so -1 in the first word cannot be mistaken for one and
            // marks the show form.
            code.Push(-1);
            code.Push(TextIndex(args[1]));
            return;
        }
        if (args.Count() < 1 || args.Count() > 2)
            return Refuse(result);
        code.Push(TextIndex(args[0]));
        // 0 marks a throttled rule and comes only from the exact text "loop"; another second
        // argument is accepted and gives 1.
        code.Push(args.Count() == 2 && std::strcmp(args[1].CStr(), "loop") == 0 ? 0 : 1);
    }

    // The show form hands the text to the actor's show-message operation;
    // the other writes it to the debug print sink, a throttled one (flag 0)
    // once in kDbgPrintEvery runs of all such rules.
    void entRuleDbgPrintRun(void* actor, int count, const int32_t* words)
    {
        if (count < 2)
            return;
        if (words[0] == -1) {
            if (actor && gActorAccess.showMsg && words[1] >= 0 && words[1] < m_texts.Count())
                gActorAccess.showMsg(actor, m_texts[words[1]].CStr());
            return;
        }
        if (words[0] < 0 || words[0] >= m_texts.Count())
            return;
        // The counter moves only for throttled rules, because the flag is tested first. Starting
        // from 0, their runs 1, 22 and 43 print.
        if (words[1] == 0 && m_throttle++ % kDbgPrintEvery != 0)
            return;
        // The text is passed as an argument, not as the format, so a percent sign in it is printed
        // as it stands.
        dbgPrint("%s\n", m_texts[words[0]].CStr());
    }

    dsVECTOR<dsSTRING> m_texts;
    uint32_t m_throttle = 0;
};

}   // namespace

bool smlRegisterActorKinds(const smlACTOR_ACCESS& access, dsVECTOR<int32_t>* codes)
{
    // Leaves before anything is registered, so the caller's code list gets no entries in this
    // case.
    if (!access.addStateName || !access.testStateBit)
        return false;
    // The first registration's operations stay with its objects.
    if (smlGetRegistry().FindCondition(dsSTRID("State")) < 0)
        gActorAccess = access;
    bool ok = true;
    // Adds one code per kind, in the order of the calls below, and goes on after a failure. A
    // duplicate does not count as one, so registering again still returns true.
    auto record = [&](const sslRESULT& result) {
        if (codes)
            codes->Push(result.code);
        ok = ok && (result.IsOk() || result.code == sslST_DUPLICATE);
    };
    record(smlAddCondition("State", new CONDITION_KIND(&entRuleStateCompile, &entRuleStateTest)));
    record(smlAddCondition("ActionFrame", new CONDITION_KIND(&entRuleActionFrameCompile, &entRuleActionFrameTest)));
    record(smlAddCondition("AnimEvent", new CONDITION_KIND(&entRuleAnimEventCompile, &entRuleAnimEventTest)));
    record(smlAddCondition("Material", new CONDITION_KIND(&entRuleMaterialCompile, &entRuleMaterialTest)));
    record(smlAddAction("PlaySound", new ACTION_KIND(&entRulePlaySoundCompile, &entRulePlaySoundRun)));
    // Shares both steps with "PlaySound", so the two names accept the same arguments and act
    // alike.
    record(smlAddAction("PlaySoundVolume", new ACTION_KIND(&entRulePlaySoundCompile, &entRulePlaySoundRun)));
    record(smlAddAction("MuteSound", new ACTION_KIND(&entRuleMuteSoundCompile, &entRuleMuteSoundRun)));
    record(smlAddAction("SetSndParams", new ACTION_KIND(&entRuleSetSndParamsCompile, &entRuleSetSndParamsRun)));
    record(smlAddAction("DbgPrint", new DBG_PRINT_KIND()));
    record(smlAddAction("StartAnim", new ACTION_KIND(&entRuleStartAnimCompile, &entRuleStartAnimRun)));
    return ok;
}

// Run steps read the table on each run, so rules compiled earlier use the new functions from their
// next run; sequence caches already in their words are kept.
void smlSetAnimAccess(const smlANIM_ACCESS& access) { gAnimAccess = access; }

// Until both functions are set, "Material" tests return false before building a mask, so no early
// answer is cached. Masks built afterwards are not rebuilt when the table is replaced.
void smlSetMaterialAccess(const smlMATERIAL_ACCESS& access) { gMaterialAccess = access; }
