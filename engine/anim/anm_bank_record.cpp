#include "engine/anim/anm_bank_record.h"

#include "engine/geom/obj_template_chunks.h"
#include "engine/obj/obj_track.h"

namespace {

// Whether a bank object record may hold the sub-chunk.
bool BankObjectOwnsChunk(uint16_t id)
{
    switch (id) {
    case objCHUNK_MTL_NAME:
    case objCHUNK_MTL_START_FRAME:
    case objCHUNK_MTL_END_FRAME:
    case objCHUNK_MTL_VALUE_0:
    case objCHUNK_MTL_VALUE_1:
    case objCHUNK_MTL_VALUE_2:
    case objCHUNK_MTL_SLOTS:
    case objCHUNK_MTL_BOX: return true;
    default: return false;
    }
}

}   // namespace

bool animReadBankObject(fioFILE& file, objTEMPLATE_MATERIAL& record)
{
    if (file.HasError())
        return false;
    const int32_t start = file.GetPosition();
    fioCHUNK header;
    if (!fioReadListHeader(file, header))
        return false;
    file.SetPosition(start);
    if (header.id != animCHUNK_BANK_OBJECT)
        return false;

    // The record's framing is checked and its sub-chunk ids are vetted
    // first, each passed over by its end; the content is then read by the
    // template's material reader, which itself would pass over ids it does
    // not know.
    const bool ownChunks = animReadBankRecord(
        file, animCHUNK_BANK_OBJECT, [](const fioCHUNK& part) { return BankObjectOwnsChunk(part.id) ? 0 : -1; });
    if (ownChunks) {
        file.SetPosition(start);
        if (objReadTemplateMaterial(file, record)) {
            record.UpdateDerived();
            return true;
        }
    }
    // A bad record inside a sound frame: step over it so that the bank can
    // read on. Without chunk sizes there is no end to step to.
    if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS)
        return false;
    file.SetFlags(file.GetFlags() & ~fioFLAG_READ_ERROR);
    file.SetPosition(header.end);
    return false;
}
