#include "engine/obj/obj_template.h"

#include <cstring>

#include "engine/obj/obj_matrix_table.h"
#include "engine/os/os_stand_in.h"

namespace {
dsSTRING Capped(const char* text)
{
    if (!text || !text[0])
        return dsSTRING();
    int length = int(strnlen(text, objTEMPLATE_NAME_MAX + 1));
    return dsSTRING(text, length > objTEMPLATE_NAME_MAX ? objTEMPLATE_NAME_MAX : length);
}
}   // namespace

TVX_STAND_IN("objTEMPLATE", "the object library: templates are filled by hand; no template file is read yet");
int32_t objPART_TABLE::MemEstimate() const
{
    int32_t bytes = 72;
    for (int32_t size : entrySizes)
        bytes += size;
    bytes += 68 * partCount + 2 * secondCount;
    bytes += secondBlockBytes && blockBytes ? secondBlockBytes : (blockBytes ? blockBytes : secondBlockBytes);
    return bytes;
}

objTEMPLATE::~objTEMPLATE() { DeleteMatrixTable(); }

objMATRIX_TABLE* objTEMPLATE::ReplaceMatrixTable(int32_t count, uint32_t flags)
{
    DeleteMatrixTable();
    matrixTable = new objMATRIX_TABLE(count, flags);
    return matrixTable;
}

void objTEMPLATE::DeleteMatrixTable()
{
    delete matrixTable;
    matrixTable = nullptr;
}

void objTEMPLATE::Reset()
{
    DeleteMatrixTable();
    name = dsSTRING();
    flags = 0;
    root = nullptr;
    partTable = nullptr;
    secondCount = 0;
    secondName = dsSTRING();
    skin = nullptr;
    marker = 0;
    slot = -1;
    propertyText = dsSTRING();
    bounds = m3dBOX{};
}

void objTEMPLATE::SetName(const char* text) { name = Capped(text); }
void objTEMPLATE::SetSecondName(const char* text) { secondName = Capped(text); }
bool objTEMPLATE::IsDummy() const { return std::strcmp(name.CStr(), objTEMPLATE_DUMMY_NAME) == 0; }
