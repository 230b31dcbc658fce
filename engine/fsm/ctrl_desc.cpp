/*
 * Builds trees of triggers and conditions from data sections and runs them against a context.
 * Child lists start from the inherited ones and are edited entry by entry, with new children made
 * by the brand factories. At run time Process checks the pass, then a container's condition, and
 * then either queues the work for the post pass or calls Execute. Lists marked isMP can instead
 * leave their children in a record that waits for an authority event. CollectPasses gathers the
 * passes of a trigger tree and applies "move2pass", which rewrites the passes of the children too.
 */
#include "engine/fsm/ctrl_desc.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_mp.h"
#include "engine/fsm/fsm_names.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/ps/ps_section.h"

namespace {

// clang-format off
struct PASS_NAME {
    uint8_t pass;
    const char* name;
};
// Both name lookups walk this table, so a new pass needs a row here before "move2pass" can name
// it.
const PASS_NAME kPassNames[] = {
    {ctrlPASS_MAIN,     "MainPass"},
    {ctrlPASS_UI,       "UiPass"},
    {ctrlPASS_EXCLUDED, "ExcludedPass"},
    {ctrlPASS_POST,     "PostExecPass"},
    {ctrlPASS_MODIFY,   "ModifyContextPass"},
};
// clang-format on

dsSTRING ChildPath(const char* path, dsSTRID name)
{
    // Path "door" and child "flags" give "door.flags"; a null path gives ".flags".
    dsSTRING result(path ? path : "");
    result += ".";
    result += name.GetStr();
    return result;
}

template <class CHILD>
int FindIndex(const dsVECTOR<CHILD>& children, dsSTRID name)
{
    for (int i = 0; i < children.Count(); ++i)
        if (children[i].name == name)
            return i;
    return -1;
}

// The class name of a description's registry entry; "" without one.
const char* EntryName(const dscDESC* desc)
{
    const BRAND_ENTRY* entry = desc ? desc->GetEntry() : nullptr;
    return entry ? entry->name.CStr() : "";
}

// A new description of the same class holding a copy of `desc`; null when
// the class has no functions to make one.
dscDESC* CloneThroughEntry(const dscDESC* desc)
{
    const BRAND_ENTRY* entry = desc->GetEntry();
    if (!entry || !entry->createFunc || !entry->copyFunc)
        return nullptr;
    dscDESC* copy = entry->createFunc();
    if (!copy)
        return nullptr;
    entry->copyFunc(copy, desc);
    // The copy needs the entry itself: cloning it again and GetClassName both go through it.
    copy->SetEntry(desc->GetEntry());
    return copy;
}

// Replaces every element of a freshly copied list with a clone. Copying the vector alone leaves
// both lists pointing at the same children, and SetPasses on one description would then change the
// other.
template <class CHILD, class CLONE>
void CloneChildren(dsVECTOR<CHILD>& children, CLONE clone)
{
    for (int i = 0; i < children.Count(); ++i)
        children[i].element = clone(children[i].element.Get());
}

// Applies one child section's edits (shared by triggers and conditions).
template <class DESC, class CHILD, class CREATE>
void ReadChildList(const psSECTION& section, dsVECTOR<CHILD>& children, const char* path, CREATE create)
{
    // Entries are applied in section order to the list as it stands, so an entry can refer to a
    // child added by an earlier one. Values that are not sections are skipped.
    const int count = section.Count();
    for (int i = 0; i < count; ++i) {
        psSECTION child;
        if (!psDataToSection(section.GetValueAt(i), child))
            continue;
        const dsSTRID name = section.GetKeyName(i);
        const int existing = FindIndex(children, name);
        // Removal comes before any creation; removing a name that is not in the list does nothing.
        if (child.GetBoolDef("remove", 0)) {
            if (existing >= 0)
                children.Erase(existing);
            continue;
        }
        dsREF_PTR<DESC> templateDesc;
        const dsSTRING parentName = child.GetStringDef("parent", dsSTRING());
        if (!parentName.IsEmpty()) {
            // "parent" names a sibling in this same list, not a registered class. An unknown name
            // is ignored, and the child falls back to its own inherited version below.
            const int parent = FindIndex(children, dsSTRID(parentName.CStr(), true));
            if (parent >= 0)
                templateDesc = children[parent].element;
        }
        if (!templateDesc && existing >= 0)
            templateDesc = children[existing].element;
        const dsSTRING childPath = ChildPath(path, name);
        dsREF_PTR<DESC> desc = create(name, child, childPath.CStr(), templateDesc.Get());
        // A child that cannot be made leaves the list as it was, including an inherited child of
        // that name.
        if (!desc)
            continue;
        if (existing < 0) {
            children.Push(CHILD{name, desc});
        } else if (child.GetBoolDef("move", 0)) {
            // In the list a, b, c an edit of b with "move" gives a, c, b; without it b is replaced
            // in place. Order matters because a list runs its children in sequence and a break
            // stops the later ones.
            children.Erase(existing);
            children.Push(CHILD{name, desc});
        } else {
            children[existing].element = desc;
        }
    }
}

// The class a new child is made of: the template's, else "type", else the
// child's own name.
dsSTRING ChildClass(dsSTRID childName, const psSECTION& section, const dscDESC* templateDesc)
{
    // With a template the "type" key is not read, so an edit cannot change the class of an
    // inherited child.
    if (templateDesc)
        return dsSTRING(EntryName(templateDesc));
    return section.GetStringDef("type", dsSTRING(childName.GetStr()));
}

// Runs elements like a list: each in order, stopping after one that fired
// and is marked isBreak.
void RunElements(const dsVECTOR<ctrlCHILD>& elements, ctrlCONTEXT& context)
{
    for (int i = 0; i < elements.Count(); ++i) {
        // An isBreak element that did not fire stops nothing: in a, b, c with b marked, c still
        // runs when b's Process returns false.
        ctrlDESC* element = elements[i].element.Get();
        if (element && element->Process(context) && element->IsBreak())
            break;
    }
}

}   // namespace

// --- pass names ------------------------------------------------------------------------

const char* ctrlPassName(uint8_t pass)
{
    for (const PASS_NAME& entry : kPassNames)
        if (entry.pass == pass)
            return entry.name;
    return "";
}

uint8_t ctrlPassFromName(const char* name)
{
    if (!name)
        return 0;
    for (const PASS_NAME& entry : kPassNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.pass;
    return 0;
}

void ctrlReadMove2Pass(const psSECTION& section, uint8_t& move2pass)
{
    // The current pass name is the default, so an absent key keeps the inherited move. An unknown
    // name gives 0, which means no move; 0 itself survives the round trip, as it maps to "" and
    // back to 0.
    const dsSTRING name = section.GetStringDef("move2pass", dsSTRING(ctrlPassName(move2pass)));
    move2pass = ctrlPassFromName(name.CStr());
}

// --- triggers ----------------------------------------------------------------------------

void ctrlDESC::DeclareFields(const psSECTION& section, const char* /*context*/)
{
    name = section.GetName();
    section.GetByteFlag("isAbstract", &flags, ctrlFLAG_ABSTRACT, 0);
    section.GetByteFlag("isBreak", &flags, ctrlFLAG_BREAK, -1);
    section.GetByteFlag("isPostExecution", &flags, ctrlPASS_POST, -1);
    section.GetByteFlag("isUiPass", &flags, ctrlPASS_UI, -1);
    section.GetByteFlag("isMainPass", &flags, ctrlPASS_MAIN, -1);
    section.GetByteFlag("isModifyContextPass", &flags, ctrlPASS_MODIFY, -1);
    section.GetByteFlag("isExcludedPass", &flags, ctrlPASS_EXCLUDED, -1);
    postTriggerPriority = section.GetIntDef("postTriggerPriority", postTriggerPriority);
    ctrlReadMove2Pass(section, move2pass);
}

bool ctrlDESC::IsInPass(const ctrlCONTEXT& context) const
{
    // The post bit is left out because Process handles it separately. Every other bit of the
    // current pass must be in the flags; with no bits left the test is true for any trigger.
    const uint8_t current = context.GetPass() & static_cast<uint8_t>(~ctrlPASS_POST);
    return (current & flags) == current;
}

bool ctrlDESC::Process(ctrlCONTEXT& context)
{
    if (!IsInPass(context))
        return false;
    // A post trigger met outside the post pass counts as fired as soon as it is queued, so its
    // isBreak stops the list now and not when it finally runs.
    if ((flags & ctrlPASS_POST) && !(context.GetPass() & ctrlPASS_POST)) {
        QueuePostTrigger(context);
        return true;
    }
    return Execute(context);
}

void ctrlDESC::SetPasses(uint8_t passes)
{
    // The same byte holds the break, abstract and MP flags, so only the pass bits may be replaced.
    flags = static_cast<uint8_t>((passes & ctrlPASS_BITS) | (flags & ~ctrlPASS_BITS));
}

int32_t ctrlDESC::GetPostTriggerPriority(const ctrlCONTEXT& context) const
{
    // The trigger's own priority wins, then the one published in the context or its parents;
    // without either the unset value is returned.
    if (postTriggerPriority != ctrlPRIORITY_UNSET)
        return postTriggerPriority;
    if (const int32_t* priority = static_cast<const int32_t*>(context.Lookup(gCtrlKeyPostTriggerPriority)))
        return *priority;
    return ctrlPRIORITY_UNSET;
}

void ctrlDESC::CollectPasses(uint8_t& accumulator)
{
    // SetPasses is virtual, so for a list this moves the children as well. It has to precede the
    // accumulation, or the caller would collect the passes from before the move.
    if (move2pass)
        SetPasses(move2pass);
    accumulator |= flags & ctrlPASS_COLLECTED;
}

bool ctrlDESC::Execute(ctrlCONTEXT& /*context*/) { return false; }

void ctrlDESC::AddToRecord(dsVECTOR<ctrlCHILD>& elements)
{
    // The record takes a reference to the trigger itself, under a null name, so the description
    // stays alive while it is queued.
    elements.Push(ctrlCHILD{dsSTRID(), dsREF_PTR<ctrlDESC>(this)});
}

const char* ctrlDESC::GetClassName() const { return EntryName(this); }

void ctrlDESC::QueuePostTrigger(ctrlCONTEXT& context)
{
    ctrlPOST_LIST* list = static_cast<ctrlPOST_LIST*>(context.Lookup(gCtrlKeyPostTriggers));
    if (!list)
        return;
    ctrlPOST_RECORD record;
    // Only the address is stored: the context must still exist when the post list is run. The
    // priority, in contrast, is resolved now, at queue time.
    record.context = &context;
    record.priority = GetPostTriggerPriority(context);
    AddToRecord(record.elements);
    list->Push(record);
}

// --- lists ---------------------------------------------------------------------------

ctrlLIST_DESC::ctrlLIST_DESC(const ctrlLIST_DESC& other) : ctrlDESC(other), children(other.children)
{
    // `children` was copied element by element above and still shares the other list's triggers
    // until this call.
    CloneChildren(children, ctrlCloneTrigger);
}

ctrlLIST_DESC& ctrlLIST_DESC::operator=(const ctrlLIST_DESC& other)
{
    if (this != &other) {
        ctrlDESC::operator=(other);
        children = other.children;
        CloneChildren(children, ctrlCloneTrigger);
    }
    return *this;
}

void ctrlLIST_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    ReadChildren(section, context);
    ctrlReadMove2Pass(section, move2pass);
    section.GetByteFlag("isMP", &flags, ctrlFLAG_MP, -1);
}

void ctrlLIST_DESC::ReadChildren(const psSECTION& section, const char* context)
{
    psSECTION list;
    // "actions" is read only when there is no "triggers" section; with both present it is ignored.
    // With neither, the inherited children stay as they are.
    if (!section.ReadSection("triggers", list) && !section.ReadSection("actions", list))
        return;
    ctrlReadTriggerList(list, children, context);
}

void ctrlLIST_DESC::SetPasses(uint8_t passes)
{
    ctrlDESC::SetPasses(passes);
    for (int i = 0; i < children.Count(); ++i)
        if (ctrlDESC* child = children[i].element.Get())
            child->SetPasses(passes);
}

void ctrlLIST_DESC::CollectPasses(uint8_t& accumulator)
{
    uint8_t collected = 0;
    for (int i = 0; i < children.Count(); ++i)
        if (ctrlDESC* child = children[i].element.Get())
            child->CollectPasses(collected);
    // The children are collected first so that the list takes part in every pass one of them
    // needs; otherwise Process would turn the pass away before reaching them. With children in
    // MainPass and "move2pass" set to UiPass, the list first gains the main bit, then the base
    // call puts the list and its children in the UI pass alone.
    flags |= collected;
    ctrlDESC::CollectPasses(accumulator);
}

bool ctrlLIST_DESC::Execute(ctrlCONTEXT& context)
{
    if (flags & ctrlFLAG_MP)
        return ExecuteMp(context);
    // The answer is true even for an empty list or when no child fired, so a list marked isBreak
    // stops its own parent list whenever it runs.
    RunElements(children, context);
    return true;
}

bool ctrlLIST_DESC::ExecuteMp(ctrlCONTEXT& context)
{
    ctrlMP_LIST* pending = static_cast<ctrlMP_LIST*>(context.Lookup(gCtrlKeyMpTriggers));
    // Without a pending list in the context there is nowhere to keep the children, so they run at
    // once, as in a list without the MP flag.
    if (!pending) {
        RunElements(children, context);
        return true;
    }
    propBASE* property = static_cast<propBASE*>(context.Lookup(gCtrlKeyPropMpSync));
    // The property is searched for through the controller's actor once and then stored in this
    // context, so later MP lists find it by Lookup. Each step may give null, which ends in the
    // direct run below.
    if (!property) {
        const ctrlBASE* controller = static_cast<const ctrlBASE*>(context.Lookup(gCtrlKeyCtrl));
        const iaIACTOR* actor = controller ? controller->GetActor() : nullptr;
        property = actor ? propFindByKind<propKIND_SYNCABLE>(actor->GetContainer()) : nullptr;
        if (property)
            context.SetValue(gCtrlKeyPropMpSync, property);
    }
    propSYNCABLE* syncable = dynamic_cast<propSYNCABLE*>(property);
    if (!syncable) {
        // Nobody to ask for authority: the actor is not synchronised.
        RunElements(children, context);
        return true;
    }
    ctrlMP_RECORD* record = pending->Add(&context);
    // The record holds its own copy of the child list, and with it references to the triggers,
    // because they may run after this call has returned.
    record->elements = children;
    mpAUTHORITY_NOTIFIER& notifier = syncable->GetAuthorityNotifier();
    const dsSTRID accept = gFsmIdEvAcceptAuthority;
    // Both handlers are subscribed before Notify, so the accept event sent below can already reach
    // this record. Nothing here touches the record after Notify, since a handler may have dealt
    // with it by then.
    record->onAccept = notifier.Subscribe(accept, record, &ctrlRunMpRecord);
    record->onDecline = notifier.Subscribe(gFsmIdEvDeclineAuthority, record, &ctrlDropMpRecord);
    notifier.Notify(accept);
    return true;
}

void ctrlLIST_DESC::AddToRecord(dsVECTOR<ctrlCHILD>& elements)
{
    // Queues the children in place of the list, so the post run works on them directly. For a
    // container this also means the condition is not part of the record; it was already tested in
    // Process.
    for (int i = 0; i < children.Count(); ++i)
        elements.Push(children[i]);
}

// --- containers ----------------------------------------------------------------------

ctrlCONTAINER_DESC::ctrlCONTAINER_DESC(const ctrlCONTAINER_DESC& other)
    : ctrlLIST_DESC(other), condition(ctrlCloneCondition(other.condition.Get()))
{
}

ctrlCONTAINER_DESC& ctrlCONTAINER_DESC::operator=(const ctrlCONTAINER_DESC& other)
{
    if (this != &other) {
        ctrlLIST_DESC::operator=(other);
        condition = ctrlCloneCondition(other.condition.Get());
    }
    return *this;
}

void ctrlCONTAINER_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlLIST_DESC::DeclareFields(section, context);
    // Dropped before the new condition is read, so a "condition" in the same section is built
    // without the inherited one as its template.
    if (section.GetBoolDef("remove_condition", 0))
        condition.Release();
    psSECTION found;
    dsSTRID conditionName;
    psSECTION list;
    if (section.ReadSection("condition", found)) {
        conditionName = dsSTRID("condition");
    } else if (section.ReadSection("conditions", list)) {
        // {"flags": {...}} alone becomes a condition named "flags", with no "and" around it. If
        // the single entry is not a section, `found` stays null and the inherited condition is
        // kept.
        if (list.Count() == 1) {
            // One entry is that condition; its key names it.
            if (psDataToSection(list.GetValueAt(0), found))
                conditionName = list.GetKeyName(0);
        } else {
            // Several (or none) form an implicit "and" of the entries.
            found = list;
            conditionName = dsSTRID("and");
        }
    }
    if (found.IsNull())
        return;
    const dsSTRING path = ChildPath(context, conditionName);
    condition = ctrlCreateCondition(conditionName, found, path.CStr(), condition.Get());
}

bool ctrlCONTAINER_DESC::Process(ctrlCONTEXT& context)
{
    if (!IsInPass(context))
        return false;
    // A condition that does not belong to the current pass is not asked and does not block the
    // container.
    if (ctrlCONDITION_DESC* guard = condition.Get())
        if (guard->IsInPass(context) && !guard->Evaluate(context))
            return false;
    // This test comes after the condition on purpose: the condition is judged in the state that
    // raised the trigger, and a container whose condition is false never enters the post list.
    if ((flags & ctrlPASS_POST) && !(context.GetPass() & ctrlPASS_POST)) {
        QueuePostTrigger(context);
        return true;
    }
    return Execute(context);
}

void ctrlCONTAINER_DESC::SetPasses(uint8_t passes)
{
    ctrlLIST_DESC::SetPasses(passes);
    // The condition has to move along with the container. Left in its old pass, it would fail
    // IsInPass in the new one, and the container would run without being tested.
    if (condition)
        condition->SetPasses(passes);
}

// --- conditions ----------------------------------------------------------------------

void ctrlCONDITION_DESC::DeclareFields(const psSECTION& section, const char* /*context*/)
{
    section.GetByteFlag("isPostExecution", &flags, ctrlPASS_POST, -1);
    section.GetByteFlag("isUiPass", &flags, ctrlPASS_UI, -1);
    section.GetByteFlag("isMainPass", &flags, ctrlPASS_MAIN, -1);
    section.GetByteFlag("isModifyContextPass", &flags, ctrlPASS_MODIFY, -1);
    // The value is kept in one byte, so it should lie in 0 to 255; 300 would be stored as 44.
    priority = static_cast<uint8_t>(section.GetIntDef("priority", priority));
}

void ctrlCONDITION_DESC::CollectPasses(uint8_t& accumulator) { accumulator |= flags; }

// The whole byte is replaced, since DeclareFields reads nothing but pass bits into it. A flag of
// another kind added there would need the masking that ctrlDESC::SetPasses does.
void ctrlCONDITION_DESC::SetPasses(uint8_t passes) { flags = passes; }

bool ctrlCONDITION_DESC::Evaluate(ctrlCONTEXT& /*context*/) { return false; }

const char* ctrlCONDITION_DESC::GetClassName() const { return EntryName(this); }

bool ctrlCONDITION_DESC::IsInPass(const ctrlCONTEXT& context) const
{
    const uint8_t current = context.GetPass() & static_cast<uint8_t>(~ctrlPASS_POST);
    return (current & flags) == current;
}

ctrlCONDITION_OPERATOR_DESC::ctrlCONDITION_OPERATOR_DESC(const ctrlCONDITION_OPERATOR_DESC& other)
    : ctrlCONDITION_DESC(other), children(other.children)
{
    // Gives this operator its own children, so that SetPasses on it leaves the source's conditions
    // alone.
    CloneChildren(children, ctrlCloneCondition);
}

ctrlCONDITION_OPERATOR_DESC& ctrlCONDITION_OPERATOR_DESC::operator=(const ctrlCONDITION_OPERATOR_DESC& other)
{
    if (this != &other) {
        ctrlCONDITION_DESC::operator=(other);
        children = other.children;
        CloneChildren(children, ctrlCloneCondition);
    }
    return *this;
}

void ctrlCONDITION_OPERATOR_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    // The operator's own section is also its child list. Its settings, such as "priority", are
    // plain values, and the list reader skips whatever is not a section.
    ctrlReadConditionList(section, children, context);
}

void ctrlCONDITION_OPERATOR_DESC::CollectPasses(uint8_t& accumulator)
{
    ctrlCONDITION_DESC::CollectPasses(accumulator);
    for (int i = 0; i < children.Count(); ++i)
        if (ctrlCONDITION_DESC* child = children[i].element.Get())
            child->CollectPasses(accumulator);
}

void ctrlCONDITION_OPERATOR_DESC::SetPasses(uint8_t passes)
{
    ctrlCONDITION_DESC::SetPasses(passes);
    for (int i = 0; i < children.Count(); ++i)
        if (ctrlCONDITION_DESC* child = children[i].element.Get())
            child->SetPasses(passes);
}

// Fallback for operator classes that do not override it: true whatever the children answer.
bool ctrlCONDITION_OPERATOR_DESC::Evaluate(ctrlCONTEXT& /*context*/) { return true; }

bool ctrlCONDITION_AND_DESC::Evaluate(ctrlCONTEXT& context)
{
    // Missing children and those outside the current pass are skipped, so an "and" with nothing to
    // test is true. The first false ends the loop; later children are not asked, which matters for
    // conditions that record when they were evaluated, such as "timing".
    for (int i = 0; i < children.Count(); ++i) {
        ctrlCONDITION_DESC* child = children[i].element.Get();
        if (child && child->IsInPass(context) && !child->Evaluate(context))
            return false;
    }
    return true;
}

bool ctrlCONDITION_OR_DESC::Evaluate(ctrlCONTEXT& context)
{
    // The reverse of "and" for the empty case: with no child to test in this pass the answer is
    // false. The first true ends the loop.
    for (int i = 0; i < children.Count(); ++i) {
        ctrlCONDITION_DESC* child = children[i].element.Get();
        if (child && child->IsInPass(context) && child->Evaluate(context))
            return true;
    }
    return false;
}

// --- creation and child lists ---------------------------------------------------------

dsREF_PTR<ctrlDESC> ctrlCreateTrigger(dsSTRID childName, const psSECTION& section, const char* path,
                                      const ctrlDESC* templateDesc)
{
    BRAND_FACTORY* brand = ctrlGetTriggerBrand();
    if (!brand)
        return dsREF_PTR<ctrlDESC>();
    const dsSTRING className = ChildClass(childName, section, templateDesc);
    dsREF_PTR<dscDESC> desc = brand->InitDescByName(className.CStr(), section, path, templateDesc);
    // Null when the factory made nothing or made something that is not a trigger; ReadChildList
    // then leaves its list unchanged.
    return dsREF_PTR<ctrlDESC>(dynamic_cast<ctrlDESC*>(desc.Get()));
}

dsREF_PTR<ctrlCONDITION_DESC> ctrlCreateCondition(dsSTRID childName, const psSECTION& section, const char* path,
                                                  const ctrlCONDITION_DESC* templateDesc)
{
    BRAND_FACTORY* brand = ctrlGetConditionBrand();
    if (!brand)
        return dsREF_PTR<ctrlCONDITION_DESC>();
    const dsSTRING className = ChildClass(childName, section, templateDesc);
    dsREF_PTR<dscDESC> desc = brand->InitDescByName(className.CStr(), section, path, templateDesc);
    return dsREF_PTR<ctrlCONDITION_DESC>(dynamic_cast<ctrlCONDITION_DESC*>(desc.Get()));
}

void ctrlReadTriggerList(const psSECTION& section, dsVECTOR<ctrlCHILD>& children, const char* path)
{
    ReadChildList<ctrlDESC>(section, children, path, ctrlCreateTrigger);
}

void ctrlReadConditionList(const psSECTION& section, dsVECTOR<ctrlCONDITION_CHILD>& children, const char* path)
{
    ReadChildList<ctrlCONDITION_DESC>(section, children, path, ctrlCreateCondition);
}

dsREF_PTR<ctrlDESC> ctrlFindChild(const ctrlLIST_DESC& list, dsSTRID name)
{
    // Looks at the direct children only and returns the first with that name; null when there is
    // none.
    const int index = FindIndex(list.children, name);
    return index >= 0 ? list.children[index].element : dsREF_PTR<ctrlDESC>();
}

dsREF_PTR<ctrlDESC> ctrlCloneTrigger(const ctrlDESC* desc)
{
    if (!desc)
        return dsREF_PTR<ctrlDESC>();
    if (dscDESC* copy = CloneThroughEntry(desc)) {
        if (ctrlDESC* trigger = dynamic_cast<ctrlDESC*>(copy))
            return dsREF_PTR<ctrlDESC>(trigger);
        // No reference holds the copy yet, so it has to be deleted by hand when it turns out not
        // to be a trigger.
        delete copy;
    }
    // A class that cannot be cloned is shared instead: the caller gets the original, and a change
    // made through one owner shows in the other.
    return dsREF_PTR<ctrlDESC>(const_cast<ctrlDESC*>(desc));
}

dsREF_PTR<ctrlCONDITION_DESC> ctrlCloneCondition(const ctrlCONDITION_DESC* desc)
{
    if (!desc)
        return dsREF_PTR<ctrlCONDITION_DESC>();
    // Works as ctrlCloneTrigger does, including the fallback of sharing the original. Null stays
    // null, so a container without a condition is copied as one without a condition.
    if (dscDESC* copy = CloneThroughEntry(desc)) {
        if (ctrlCONDITION_DESC* condition = dynamic_cast<ctrlCONDITION_DESC*>(copy))
            return dsREF_PTR<ctrlCONDITION_DESC>(condition);
        delete copy;
    }
    return dsREF_PTR<ctrlCONDITION_DESC>(const_cast<ctrlCONDITION_DESC*>(desc));
}
