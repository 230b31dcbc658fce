// The animation manager kinds: the animation sets (objBODY_SET, the plain
// kind "ANIM_MNG") whose animations are the templates of a shared project's
// holding, a cinematic store's files or a bank's sequences.
//
// A reference is an animation set key {template index, 16-bit file}: file
// -1 is the set's own holding (or own bank); another file is a project
// index of the registry (the project kinds), a file index of the cinematic
// store (VAVOZU_MNG) or a bank registry index (the bank kinds). Names are
// "name" (the own file; "|name" alike) or "prefix|name" (the file of that
// lower-cased name, loaded on first use; gmSplitAnimReference).
//
//   PROPS_MNG        the project of "nameFile", the holding "curClass" (the
//                    first holding for an empty one; none for a name the
//                    project lacks: no templates, while prefixed names
//                    still resolve); the dictionary "nameDictSkel" applied
//                    with the head rule; play rates from PLAY_RATE
//                    (PLAY_RATE_MP in a multiplayer match that is not
//                    co-op; a rate not above 1e-6 plays at 1.0);
//                    transitions through the project's graph.
//   PROP_MNG_SIMPLE  the same over the export rule, every play rate 1.0.
//   TRAN_CTRL_MNG    PROPS_MNG whose transition controllers are asked
//                    first (the first that answers ends the search).
//   VAVOZU_MNG       the template's own animations and "file|sequence" of
//                    the cinematic store (anm_cine_store.h), its dictionary
//                    applied with the export rule; no transitions.
//   BANK_MNG         the bank "nameFile" bound to the template: its
//                    sequences, "prefix|name" of other banks (loaded with
//                    the own bank's loader kind), its transition tables and
//                    play rates; without the bank a plain set.
//   CINE_BANK_MNG    the template's own animations; names found only in
//                    banks ("bank|name").
// PROPS_MNG, TRAN_CTRL_MNG and BANK_MNG (with or without its bank) host the
// body's animation part (objBODY_SET::HostsAttachedPart).
// The project kinds' animation table holds one animation per record of the
// holding, copies of the records' sequences (a record without one is an
// animation that plays nothing), each on the layer its "LAYER_ID" names
// (layer 0, the main layer, when it names none). Their layers are the
// project's (or bank's) layers with the class's layers of other names
// appended. A project index is kept with the registry's generation: once
// the projects are cleared (a level load) the old index names nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_set.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class animHOLDING;
class animLOADED_BANK;
class animPROJECT;
class animPROJECT_REGISTRY;
struct animSEQ_PROPS;

// A manager of projects' templates: the base of the three project kinds.
class animPROJECT_MNG : public objBODY_SET {
public:
    // The holding `holdingName` (empty: the first) of project
    // `projectIndex` of the registry (-1: none).
    animPROJECT_MNG(objINSTANCE* instance, int32_t projectIndex, const char* holdingName);

    int32_t GetProjectIndex() const { return m_projectIndex; }
    // The project and the chosen holding; null when there is none (or the
    // projects were cleared since).
    animPROJECT* GetProject() const;
    animHOLDING* GetHolding() const;
    // The template of a reference: the own holding's record, or the
    // record of the first holding of another project; null outside.
    const animSEQ_PROPS* GetTemplate(const objBODY_KEY& reference) const;

    objBODY_KEY FindKeyByName(const char* name) const override;
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override { return GetTemplate(key); }
    const animPROC_ANIM* FindProcAnim(dsSTRID name) const override;
    // FindKeyByName stored at `storage`; a found template also files the
    // address among the own project's bound references (the caller takes
    // it out, UnbindTemplate, before the storage goes).
    objBODY_KEY BindTemplate(const char* name, objBODY_KEY* storage);
    void UnbindTemplate(objBODY_KEY* storage);
    bool IsTemplateBased() const override { return true; }
    bool HasTemplates() const override { return true; }

    m3dANIM_RANGE* GetSequence(const animHANDLE& handle) const override;
    bool GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const override;
    void InitFromLayers(const dsVECTOR<animNAMED_LAYER_DESC>& layers) override;

protected:
    void BuildRanges() override;
    // PLAY_RATE (or PLAY_RATE_MP in a versus match) of the reference's
    // template; 1.0 without one or for a rate not above 1e-6.
    float TemplatePlayRate(const objBODY_KEY& reference) const;

private:
    animPROJECT* ProjectAt(int32_t index) const;

    int32_t m_projectIndex = -1;
    uint32_t m_generation = 0;
    int32_t m_holdingIndex = -1;
    // The last prefix FindKeyByName met (lower case), its project index
    // and project (good for the generation, which is one registry's).
    mutable dsSTRING m_lastPrefix;
    mutable int32_t m_lastPrefixIndex = -1;
    mutable const animPROJECT* m_lastProject = nullptr;
};

class animPROPS_MNG : public animPROJECT_MNG {
public:
    using animPROJECT_MNG::animPROJECT_MNG;
    float GetPlayRateBase(const animHANDLE& handle) const override { return TemplatePlayRate(handle); }
    bool HostsAttachedPart() const override { return true; }
};

class animPROP_MNG_SIMPLE final : public animPROJECT_MNG {
public:
    using animPROJECT_MNG::animPROJECT_MNG;
    bool IsTemplateBased() const override { return false; }
};

// What a transition controller of TRAN_CTRL_MNG answers: true with out
// filled when it knows the transition.
class animTRAN_CONTROLLER {
public:
    virtual ~animTRAN_CONTROLLER() = default;
    virtual bool FindTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) = 0;
};
using animTRAN_CONTROLLER_PTR = dsSHARED_PTR<animTRAN_CONTROLLER>;

class animTRAN_CTRL_MNG final : public animPROPS_MNG {
public:
    using animPROPS_MNG::animPROPS_MNG;
    // Appends the controller unless it is there (by identity).
    void AddTransitionController(const animTRAN_CONTROLLER_PTR& controller);
    void RemoveTransitionController(const animTRAN_CONTROLLER_PTR& controller);
    int32_t GetTransitionControllerCount() const { return m_controllers.Count(); }
    bool GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const override;

private:
    dsVECTOR<animTRAN_CONTROLLER_PTR> m_controllers;
};

class animVAVOZU_MNG final : public objBODY_SET {
public:
    explicit animVAVOZU_MNG(objINSTANCE* instance);
    objBODY_KEY FindKeyByName(const char* name) const override;
    m3dANIM_RANGE* GetSequence(const animHANDLE& handle) const override;
    bool HasTemplates() const override { return true; }
};

class animBANK_MNG final : public objBODY_SET {
public:
    // The bank (of registry index bankIndex) is bound to the instance's
    // template.
    animBANK_MNG(objINSTANCE* instance, animLOADED_BANK* bank, int32_t bankIndex);
    animLOADED_BANK* GetBank() const { return m_bank; }
    int32_t GetBankIndex() const { return m_bankIndex; }

    objBODY_KEY FindKeyByName(const char* name) const override;
    bool IsTemplateBased() const override { return true; }
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override;
    float GetPlayRateBase(const animHANDLE& handle) const override;
    bool GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const override;
    void InitFromLayers(const dsVECTOR<animNAMED_LAYER_DESC>& layers) override;
    bool HostsAttachedPart() const override { return true; }

protected:
    void BuildRanges() override;

private:
    // The bank of a reference's file (-1: the own bank).
    animLOADED_BANK* BankOf(int16_t file) const;

    animLOADED_BANK* m_bank;   // the registry's
    int32_t m_bankIndex;
};

// A plain set that hosts an attached part (the body's animation part).
class animPART_HOST_SET : public objBODY_SET {
public:
    using objBODY_SET::objBODY_SET;
    bool HostsAttachedPart() const override { return true; }
};

// BANK_MNG without its bank: a plain set with the kind's attached part,
// template-based.
class animBANKLESS_MNG final : public animPART_HOST_SET {
public:
    using animPART_HOST_SET::animPART_HOST_SET;
    bool IsTemplateBased() const override { return true; }
};

class animCINE_BANK_MNG final : public objBODY_SET {
public:
    explicit animCINE_BANK_MNG(objINSTANCE* instance) : objBODY_SET(instance) {}
    objBODY_KEY FindKeyByName(const char* name) const override;
    bool HasTemplates() const override { return true; }
};

// The layer list `layers` after `base`: base, then every entry of layers
// whose name base lacks.
dsVECTOR<animNAMED_LAYER_DESC> animMergeLayers(const dsVECTOR<animNAMED_LAYER_DESC>& base,
                                               const dsVECTOR<animNAMED_LAYER_DESC>& layers);
// Whether the match is multiplayer and not co-operative (the event
// variables "IsMP" and "IsCoop").
bool animIsVersusMatch();
