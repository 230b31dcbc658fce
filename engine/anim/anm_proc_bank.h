// Procedural animation banks: the game's bank loader (animPROC_BANK_LOADER)
// and the bank lookups of the bank manager kinds.
//
// The loader reads the bank's extension block as the base does and, in
// it, the chunk 640 ("bank_proc"): one string, a parameter-script text
// whose every top key is a procedural-animation entry in the class tree's
// "ProcAnim" form (animPROC_ANIM::LoadSection, anm_project.h), kept with
// the bank in key order; a text that does not parse gives no entries. Its
// property step is the base's, then every sequence's LINEAR_DIST is its
// root displacement (0 without root motion).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_project.h"

// The extension chunk of the procedural entries.
inline constexpr uint16_t animBANK_CHUNK_PROC = 640;

class animPROC_BANK_LOADER final : public animBANK_LOADER {
public:
    std::unique_ptr<animBANK_LOADER> MakeLoader() const override;
    bool ReadExtensionChunk(const fioCHUNK& chunk, fioFILE& file) override;
    void ApplyProperties(const psSECTION& section, animSEQ_PROPS& record) override;

    dsVECTOR<animPROC_ANIM> procAnims;   // chunk 640's entries, in key order
};

// The bank of that name in the registry (byte-wise, case-sensitive), else
// loaded now by name with a new procedural loader owned by the registry (so
// that its sequences take their properties); null (and index -1) when it
// does not load. index, when given, receives its registry index.
animLOADED_BANK* animFindOrLoadBank(animBANK_REGISTRY& registry, const char* name, int32_t* index);
// The same, a miss loading with the factory's MakeLoader (a base loader
// without a factory).
animLOADED_BANK* animFindOrLoadBankWith(animBANK_REGISTRY& registry, const animBANK_LOADER* factory, const char* name,
                                        int32_t* index);
// A bank record of a package: a bank of that name already registered stays
// (true); otherwise a new procedural loader reads it from the stream, and
// the answer says whether it was added.
bool animLoadBankFromPackage(const char* name, fioFILE& stream);
// The procedural entries of a bank; null when its loader keeps none.
const dsVECTOR<animPROC_ANIM>* animBankProcAnims(const animLOADED_BANK* bank);
