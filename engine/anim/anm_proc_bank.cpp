/*
 * Loads animation banks whose extension data may carry procedural entries, and finds banks by
 * name. A lookup asks the registry first and on a miss hands it a fresh loader. That loader reads
 * the extension chunks, parses the procedural text into entries and sets each sequence's linear
 * distance. The entries stay with the loader, so animBankProcAnims reaches them through the bank.
 */
#include "engine/anim/anm_proc_bank.h"

#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/ps/ps_text_reader.h"

std::unique_ptr<animBANK_LOADER> animPROC_BANK_LOADER::MakeLoader() const
{
    // Only the owner is carried over. The entry list starts empty, so each bank collects its own.
    auto loader = std::make_unique<animPROC_BANK_LOADER>();
    loader->owner = owner;
    return loader;
}

bool animPROC_BANK_LOADER::ReadExtensionChunk(const fioCHUNK& chunk, fioFILE& file)
{
    if (chunk.id != animBANK_CHUNK_PROC)
        return animBANK_LOADER::ReadExtensionChunk(chunk, file);
    dsSTRING text;
    // A negative chunk.end means no limit is checked. With an end of 200, a string that leaves the
    // file at 204 fails the chunk.
    if (!file.ReadString(text) || (chunk.end >= 0 && file.GetPosition() > chunk.end))
        return false;
    // A text that does not parse gives no entries (the loader keeps the
    // reason); without the loader the text is read as it stands.
    psSECTION root;
    if (psLOADER* loader = psLOADER::Get()) {
        root = loader->ParseText(text, "", "", "bank_proc");
    } else {
        // A failed parse may leave the root partly filled, so it is replaced by an empty one.
        psPARSER parser;
        if (!parser.Parse(text.CStr(), text.CStr() + text.Length(), root))
            root = psSECTION();
    }
    for (psSECTION_ITERATOR it(root, -1); !it.IsEnd(); it.Next()) {
        // Pushed before the kind is tested: a top key that is not a section still takes a place,
        // with default values.
        animPROC_ANIM& entry = procAnims.PushDefault();
        if (psValueKind(it.GetValue()) == PS_KIND_SECTION)
            entry.LoadSection(it.GetSection());
    }
    return true;
}

void animPROC_BANK_LOADER::ApplyProperties(const psSECTION& section, animSEQ_PROPS& record)
{
    // The base runs first, so the distance set below replaces any value it gave.
    animBANK_LOADER::ApplyProperties(section, record);
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    record.SetFloat(schema.linearDist, animRootDisplacement(record.sequence));
}

animLOADED_BANK* animFindOrLoadBankWith(animBANK_REGISTRY& registry, const animBANK_LOADER* factory, const char* name,
                                        int32_t* index)
{
    int32_t at = registry.Find(name);
    if (at < 0 && name)
        at = registry.LoadBank(name, factory ? factory->MakeLoader() : std::make_unique<animBANK_LOADER>());
    if (index)
        *index = at;
    return registry.GetBank(at);
}

animLOADED_BANK* animFindOrLoadBank(animBANK_REGISTRY& registry, const char* name, int32_t* index)
{
    // The registry loads: the banks' sequences take their properties.
    animPROC_BANK_LOADER factory;
    // The factory can live on the stack, because the registry receives the loader made by
    // MakeLoader and not the factory.
    factory.owner = &registry;
    return animFindOrLoadBankWith(registry, &factory, name, index);
}

bool animLoadBankFromPackage(const char* name, fioFILE& stream)
{
    animBANK_REGISTRY& registry = animGetBankRegistry();
    // On a hit nothing is read from the stream.
    if (registry.Find(name) >= 0)
        return true;
    auto loader = std::make_unique<animPROC_BANK_LOADER>();
    loader->owner = &registry;
    return registry.LoadBankFromStream(name, std::move(loader), stream) >= 0;
}

const dsVECTOR<animPROC_ANIM>* animBankProcAnims(const animLOADED_BANK* bank)
{
    // A bank loaded with another loader class gives null here.
    const auto* loader = bank ? dynamic_cast<const animPROC_BANK_LOADER*>(bank->GetLoader()) : nullptr;
    return loader ? &loader->procAnims : nullptr;
}
