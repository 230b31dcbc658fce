// The animation manager kinds over projects, the cinematic store and banks.
#include "engine/anim/anm_mng_kinds.h"

#include <cstring>

#include "engine/anim/anm_anim_ref.h"
#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_cine_store.h"
#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_proc_bank.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/ds/ds_event.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

// A play rate must be strictly above this to be used, so zero, negative and NaN values all fail
// the comparison and fall back to 1.0.
constexpr float kMinPlayRate = 1e-6f;

// The index of the record of that name in a holding; -1 when none.
int32_t FindRecord(const animHOLDING* holding, const char* name) { return holding ? holding->FindRecord(name) : -1; }

// Binds the bank to the instance's template unless it is bound already.
void BindOnce(const animLOADED_BANK& bank, objINSTANCE* instance)
{
    // The address of the bank's clip tells whether the template already has the bank, so name
    // lookups can call this every time. Without an instance or a template nothing is bound and the
    // caller's lookup still goes on.
    objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    if (tpl && !tpl->FindSharedClip(&bank.clip))
        animBindBank(bank, *tpl);
}

// The transition of a bank's table between two of its sequences.
void BankTransition(const animLOADED_BANK& bank, int32_t from, int32_t to, objBODY_TRANSITION& out)
{
    // Either index may be -1, when that end of the transition lies outside this bank.
    bank.transitions.Get(from, to, out.cell, 0);
    out.target = out.cell.target;
    out.next = -1;
}

}   // namespace

bool animIsVersusMatch() { return dsIsVarTrue("IsMP") && !dsIsVarTrue("IsCoop"); }

dsVECTOR<animNAMED_LAYER_DESC> animMergeLayers(const dsVECTOR<animNAMED_LAYER_DESC>& base,
                                               const dsVECTOR<animNAMED_LAYER_DESC>& layers)
{
    // Starting from a copy of base keeps its entries first and in order, and base wins on an equal
    // name: {A, B} merged with {B, C} gives {A, B, C} with base's B.
    dsVECTOR<animNAMED_LAYER_DESC> merged = base;
    for (const animNAMED_LAYER_DESC& entry : layers) {
        bool present = false;
        // The search runs over merged, not base, so a name repeated within layers is also added
        // just once.
        for (const animNAMED_LAYER_DESC& have : merged)
            present = present || have.name == entry.name;
        if (!present)
            merged.Push(entry);
    }
    return merged;
}

// --- the project kinds ------------------------------------------------------------------

animPROJECT_MNG::animPROJECT_MNG(objINSTANCE* instance, int32_t projectIndex, const char* holdingName)
    : objBODY_SET(instance), m_projectIndex(projectIndex)
{
    // The generation has to be stored before GetProject is called, because ProjectAt compares it
    // with the registry's and answers null on a mismatch.
    const animPROJECT_REGISTRY* registry = animGetProjectRegistry();
    m_generation = registry ? registry->GetGeneration() : 0;
    if (const animPROJECT* project = GetProject())
        m_holdingIndex = holdingName && *holdingName ? project->FindHoldingIndex(holdingName)
                                                     : (project->GetHoldingCount() > 0 ? 0 : -1);
}

animPROJECT* animPROJECT_MNG::ProjectAt(int32_t index) const
{
    // The registry is fetched and its generation compared on each call, so an index taken before
    // the projects were cleared can't pick out whichever project holds that slot now.
    const animPROJECT_REGISTRY* registry = animGetProjectRegistry();
    return registry && registry->GetGeneration() == m_generation ? registry->GetProject(index) : nullptr;
}

animPROJECT* animPROJECT_MNG::GetProject() const { return m_projectIndex < 0 ? nullptr : ProjectAt(m_projectIndex); }

const animPROC_ANIM* animPROJECT_MNG::FindProcAnim(dsSTRID name) const
{
    const animPROJECT* project = GetProject();
    return project ? project->GetProcAnim(project->FindProcAnim(name)) : nullptr;
}

animHOLDING* animPROJECT_MNG::GetHolding() const
{
    animPROJECT* project = GetProject();
    return project ? project->GetHolding(m_holdingIndex) : nullptr;
}

const animSEQ_PROPS* animPROJECT_MNG::GetTemplate(const objBODY_KEY& reference) const
{
    // Another project is always read through its holding 0, the same one FindKeyByName searches,
    // so the index and the file of a key agree. The chosen holding is reached only through file
    // -1.
    if (reference.sub == -1) {
        const animHOLDING* holding = GetHolding();
        return holding ? holding->GetRecord(reference.index) : nullptr;
    }
    const animPROJECT* project = ProjectAt(reference.sub);
    const animHOLDING* first = project ? project->GetHolding(0) : nullptr;
    return first ? first->GetRecord(reference.index) : nullptr;
}

objBODY_KEY animPROJECT_MNG::FindKeyByName(const char* name) const
{
    // Only the first bar splits the name: "a|b|c" is the record "b|c" of project "a". A null name
    // has no bar and ends as {-1, -1} below.
    const char* bar = name ? std::strchr(name, '|') : nullptr;
    // No prefix, or an empty one ("|name"): the own holding.
    if (!bar || bar == name) {
        const char* own = bar ? bar + 1 : name;
        const int32_t at = !own || own[0] == '\0' ? -1 : FindRecord(GetHolding(), own);
        return at < 0 ? objBODY_KEY{-1, -1} : objBODY_KEY{at, -1};
    }
    // This check must stay ahead of the prefix cache: m_lastProject is a raw pointer and is used
    // only while the registry still has the generation it was found in.
    animPROJECT_REGISTRY* registry = animGetProjectRegistry();
    if (!registry || registry->GetGeneration() != m_generation)
        return {-1, -1};
    // The prefix's project loads on first use (in this generation, which
    // no other registry has: what is kept below is of this registry); the
    // last prefix's index and project are kept, as names of one file come
    // together: a prefix equal to it in ASCII case needs no lower-casing.
    const size_t length = size_t(bar - name);
    const char* last = m_lastPrefix.CStr();
    // With "hero" kept, "Hero|run" has length 4, 'H' compares as 'h', and same reaches 4, so the
    // registry isn't asked again. The length test comes first and keeps last[same] within the kept
    // string.
    size_t same = 0;
    if (m_lastPrefixIndex >= 0 && size_t(m_lastPrefix.Length()) == length)
        while (same < length &&
               (name[same] >= 'A' && name[same] <= 'Z' ? char(name[same] + ('a' - 'A')) : name[same]) == last[same])
            ++same;
    // A prefix that failed is kept with index -1, which never counts as a match, so it is tried
    // again on its next use.
    if (m_lastPrefixIndex < 0 || same != length) {
        const animREF_SPLIT split(name);
        const int32_t index = split.HasPrefix() ? registry->FindOrLoadProject(split.Prefix(), true) : -1;
        m_lastPrefix = split.Prefix();
        m_lastPrefixIndex = index;
        // An index too large for the 16-bit file of a key gets a null project. The lookup below
        // then finds nothing, and the narrowing cast is never reached with a value it would
        // truncate.
        m_lastProject = index >= 0 && index <= INT16_MAX ? ProjectAt(index) : nullptr;
    }
    const int32_t at = m_lastProject ? FindRecord(m_lastProject->GetHolding(0), bar + 1) : -1;
    return at < 0 ? objBODY_KEY{-1, -1} : objBODY_KEY{at, int16_t(m_lastPrefixIndex)};
}

objBODY_KEY animPROJECT_MNG::BindTemplate(const char* name, objBODY_KEY* storage)
{
    // The lookup runs even without storage, so a prefixed name can load its project here. A failed
    // lookup overwrites the storage with {-1, -1} and files nothing.
    const objBODY_KEY found = FindKeyByName(name);
    if (!storage)
        return found;
    *storage = found;
    if (animPROJECT* project = GetProject(); project && found.index >= 0)
        project->AddBoundReference(storage);
    return found;
}

void animPROJECT_MNG::UnbindTemplate(objBODY_KEY* storage)
{
    // Once the projects have been cleared GetProject is null and there is nothing left to take the
    // address out of.
    if (animPROJECT* project = GetProject())
        project->RemoveBoundReference(storage);
}

m3dANIM_RANGE* animPROJECT_MNG::GetSequence(const animHANDLE& handle) const
{
    // The set's own handles use the table BuildRanges filled with copies; handles into other
    // projects get the record's own sequence, which is null for a placeholder.
    if (handle.sub == -1)
        return objBODY_SET::GetSequence(handle);
    const animSEQ_PROPS* record = GetTemplate(handle);
    return record ? record->sequence : nullptr;
}

float animPROJECT_MNG::TemplatePlayRate(const objBODY_KEY& reference) const
{
    const animSEQ_PROPS* record = GetTemplate(reference);
    if (!record)
        return 1.0f;
    // The match kind is asked on each call, so the rate follows the event variables as they stand
    // now rather than at creation.
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    const float rate = record->values.GetFloat(animIsVersusMatch() ? schema.playRateMp : schema.playRate);
    return rate > kMinPlayRate ? rate : 1.0f;
}

bool animPROJECT_MNG::GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const
{
    // Working on a copy leaves out untouched when the own project, holding or graph is lacking and
    // the answer is false.
    animTRANSITION cell = out.cell;
    if (from.sub == -1 && to.sub == -1) {
        animPROJECT* project = GetProject();
        animHOLDING* holding = GetHolding();
        if (!project || !holding || !project->GetGraph())
            return false;
        project->FindTransition(from.index, *holding, to.index, cell);
        out.cell = cell;
        out.target = cell.sequence.index;
        out.next = -1;
        return true;
    }
    // Between projects: the target's project (the source's when the target
    // is own); an index counts only in that project.
    const int16_t file = to.sub != -1 ? to.sub : from.sub;
    // The end that isn't in this project is passed as -1. From {3, -1} to {5, 2} asks project 2
    // for -1 to 5; from {3, 2} to {5, -1} asks it for 3 to -1.
    animPROJECT* project = ProjectAt(file);
    animHOLDING* first = project ? project->GetHolding(0) : nullptr;
    // Without a graph the answer is still true: an own target {5, -1} gives target 5, a target in
    // another project gives -2.
    if (!first || !project->GetGraph()) {
        out.target = to.sub == -1 ? to.index : -2;
        out.next = -1;
        return true;
    }
    project->FindTransition(from.sub == file ? from.index : -1, *first, to.sub == file ? to.index : -1, cell);
    // The graph's index counts in that project's first holding, so the key needs its file; with -1
    // it would be read as a record of the own holding. out.target carries the index alone.
    cell.sequence.sub = file;
    out.cell = cell;
    out.target = cell.sequence.index;
    out.next = -1;
    return true;
}

void animPROJECT_MNG::InitFromLayers(const dsVECTOR<animNAMED_LAYER_DESC>& layers)
{
    const animPROJECT* project = GetProject();
    // With no project, or one cleared since, only the class's own layers are used.
    if (!project) {
        objBODY_SET::InitFromLayers(layers);
        return;
    }
    objBODY_SET::InitFromLayers(animMergeLayers(project->GetResolvingLayers(), layers));
}

void animPROJECT_MNG::BuildRanges()
{
    dsVECTOR<m3dANIM_RANGE>& ranges = Ranges();
    ranges.Clear();
    const animHOLDING* holding = GetHolding();
    if (!holding)
        return;
    ranges.Reserve(holding->records.Count());
    // Each record gets a range, even one without a sequence, so that a record index from
    // FindKeyByName is also the range index. Skipping a record would shift all later ones.
    for (const animSEQ_PROPS& record : holding->records) {
        m3dANIM_RANGE& range = ranges.PushDefault();
        if (record.sequence) {
            // This is a copy, so the layer correction below changes this set alone and not the
            // sequence shared through the project.
            range = *record.sequence;
        } else {
            // A placeholder (no file holds the sequence) plays as its
            // template's CYCLING says: a non-cyclic one ends at once.
            range.name = record.name;
            animTPL_FLAGS::Get().SetCyclingBits(record, range.flags);
        }
        // A sequence whose LAYER_ID names no layer plays on the main layer.
        if (range.layerIndex < 0)
            range.layerIndex = 0;
    }
}

void animTRAN_CTRL_MNG::AddTransitionController(const animTRAN_CONTROLLER_PTR& controller)
{
    // Controllers are asked in the order they were added. A null one matches nothing here, as none
    // is ever stored, and is dropped below, which lets GetTransition call each entry unchecked.
    for (const animTRAN_CONTROLLER_PTR& have : m_controllers)
        if (have.Get() == controller.Get())
            return;
    if (controller)
        m_controllers.Push(controller);
}

void animTRAN_CTRL_MNG::RemoveTransitionController(const animTRAN_CONTROLLER_PTR& controller)
{
    for (int32_t i = 0; i < m_controllers.Count(); ++i)
        if (m_controllers[i].Get() == controller.Get()) {
            // One erase is enough because adding refuses duplicates.
            m_controllers.Erase(i);
            return;
        }
}

bool animTRAN_CTRL_MNG::GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const
{
    // Controllers write straight into out, so the project's graph is consulted only after every
    // one of them has answered false.
    for (const animTRAN_CONTROLLER_PTR& controller : m_controllers)
        if (controller->FindTransition(from, to, out))
            return true;
    return animPROPS_MNG::GetTransition(from, to, out);
}

// --- the cinematic kind -----------------------------------------------------------------

animVAVOZU_MNG::animVAVOZU_MNG(objINSTANCE* instance) : objBODY_SET(instance)
{
    // The dictionary is applied only here, so the store has to exist before the manager is
    // created.
    if (animCINE_STORE* store = animGetCineStore())
        store->ApplyDictionary(instance);
}

objBODY_KEY animVAVOZU_MNG::FindKeyByName(const char* name) const
{
    // The store is asked first: a name it knows hides an animation of the same name in the set
    // itself.
    if (animCINE_STORE* store = animGetCineStore()) {
        const objBODY_KEY found = store->FindSequence(name);
        if (found.index >= 0)
            return found;
    }
    return objBODY_SET::FindKeyByName(name);
}

m3dANIM_RANGE* animVAVOZU_MNG::GetSequence(const animHANDLE& handle) const
{
    if (handle.sub == -1)
        return objBODY_SET::GetSequence(handle);
    const animCINE_STORE* store = animGetCineStore();
    return store ? store->GetSequence(handle) : nullptr;
}

// --- the bank kinds ---------------------------------------------------------------------

animBANK_MNG::animBANK_MNG(objINSTANCE* instance, animLOADED_BANK* bank, int32_t bankIndex)
    : objBODY_SET(instance), m_bank(bank), m_bankIndex(bankIndex)
{
    if (m_bank)
        BindOnce(*m_bank, instance);
}

animLOADED_BANK* animBANK_MNG::BankOf(int16_t file) const
{
    // Only -1 means the own bank, which may be null; any other file goes to the registry, so
    // callers check the result.
    return file == -1 ? m_bank : animGetBankRegistry().GetBank(file);
}

objBODY_KEY animBANK_MNG::FindKeyByName(const char* name) const
{
    const animREF_SPLIT split(name);
    if (!split.HasPrefix()) {
        const int32_t at = split.Name()[0] == '\0' || !m_bank ? -1 : m_bank->FindSequence(split.Name());
        return at < 0 ? objBODY_KEY{-1, -1} : objBODY_KEY{at, -1};
    }
    int32_t index = -1;
    // Without an own bank there is no loader kind to pass on, and null is given instead.
    animLOADED_BANK* other =
        animFindOrLoadBankWith(animGetBankRegistry(), m_bank ? m_bank->GetLoader() : nullptr, split.Prefix(), &index);
    if (!other || index > INT16_MAX)
        return {-1, -1};
    // Binding comes before the sequence search, so the bank stays bound to the template even when
    // it lacks the name.
    BindOnce(*other, GetInstance());
    const int32_t at = other->FindSequence(split.Name());
    return at < 0 ? objBODY_KEY{-1, -1} : objBODY_KEY{at, int16_t(index)};
}

const animSEQ_PROPS* animBANK_MNG::GetTemplateProps(const objBODY_KEY& key) const
{
    const animLOADED_BANK* bank = BankOf(key.sub);
    // The result points into the bank's own sequence list, so it is good only as long as that list
    // stays in place.
    return bank && key.index >= 0 && key.index < bank->sequences.Count() ? &bank->sequences[key.index] : nullptr;
}

float animBANK_MNG::GetPlayRateBase(const animHANDLE& handle) const
{
    const animLOADED_BANK* bank = BankOf(handle.sub);
    // A handle outside the bank plays at the normal rate, as does a sequence whose stored rate is
    // 0; a stored 0.5 is used as it is.
    if (!bank || handle.index < 0 || handle.index >= bank->sequences.Count())
        return 1.0f;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    const float rate =
        bank->sequences[handle.index].values.GetFloat(animIsVersusMatch() ? schema.playRateMp : schema.playRate);
    return rate > kMinPlayRate ? rate : 1.0f;
}

bool animBANK_MNG::GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const
{
    if (from.sub == -1 && to.sub == -1) {
        // Only a transition within a missing own bank goes unanswered; the mixed case below
        // answers true even without a bank.
        if (!m_bank)
            return false;
        BankTransition(*m_bank, from.index, to.index, out);
        return true;
    }
    const int16_t file = to.sub != -1 ? to.sub : from.sub;
    const animLOADED_BANK* bank = BankOf(file);
    if (!bank) {
        out.target = to.sub == -1 ? to.index : -2;
        out.next = -1;
        return true;
    }
    BankTransition(*bank, from.sub == file ? from.index : -1, to.sub == file ? to.index : -1, out);
    // This must follow BankTransition, which fills out.target. From {3, -1} to {5, 2}, bank 2 is
    // asked for -1 to 5 and the resulting index is given file 2.
    out.cell.sequence = objBODY_KEY{out.target, file};
    return true;
}

void animBANK_MNG::InitFromLayers(const dsVECTOR<animNAMED_LAYER_DESC>& layers)
{
    const animBANK_LOADER* loader = m_bank ? m_bank->GetLoader() : nullptr;
    // The loader's layers are the base, so they win over a class layer of the same name.
    objBODY_SET::InitFromLayers(loader ? animMergeLayers(loader->layers, layers) : layers);
}

void animBANK_MNG::BuildRanges()
{
    dsVECTOR<m3dANIM_RANGE>& ranges = Ranges();
    ranges.Clear();
    if (!m_bank)
        return;
    // The whole table is copied, so changes to this set's ranges don't reach the shared bank.
    // Without a bank the table stays empty.
    ranges = m_bank->ranges;
}

objBODY_KEY animCINE_BANK_MNG::FindKeyByName(const char* name) const
{
    const animREF_SPLIT split(name);
    // Only a name with neither prefix nor text is refused here; a bare name goes on with whatever
    // prefix the split gives.
    if (!split.HasPrefix() && split.Name()[0] == '\0')
        return {-1, -1};
    int32_t index = -1;
    animLOADED_BANK* bank = animFindOrLoadBank(animGetBankRegistry(), split.Prefix(), &index);
    if (!bank || index > INT16_MAX)
        return {-1, -1};
    // Keys found here always carry the bank's registry index, never -1, and the base set isn't
    // searched when the name is missing.
    BindOnce(*bank, GetInstance());
    const int32_t at = bank->FindSequence(split.Name());
    return at < 0 ? objBODY_KEY{-1, -1} : objBODY_KEY{at, int16_t(index)};
}
