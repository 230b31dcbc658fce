/*
 * Collects natives into a list once and binds them to script classes on demand. The first
 * registration runs the fill function, which appends entries through sslAddNative; the walk then
 * passes each entry's signature to the class and copies the resulting member index into the
 * description.
 */
#include "engine/ssl/ssl_native_list.h"

#include <cstring>

void sslNATIVE_LIST::Fill()
{
    std::call_once(m_once, [this] {
        if (m_fill)
            m_fill(*this);
        // The release store pairs with the acquire load in IsFilled: a thread that reads true
        // there also sees the entries the fill function appended.
        m_filled.store(true, std::memory_order_release);
    });
}

void sslAddNative(sslNATIVE_LIST& list, sslCB_FUNC_EX first, sslCB_FUNC_EX second, size_t indexOffset,
                  const char* signature)
{
    sslNATIVE_REC& entry = list.m_entries.PushDefault();
    entry.first = first;
    entry.second = second;
    entry.indexOffset = indexOffset;
    entry.signature = signature;
}

namespace {

// True when an int at `offset` lies wholly inside `size` bytes.
bool IntFits(size_t offset, size_t size) { return size >= sizeof(int) && offset <= size - sizeof(int); }

}   // namespace

int sslRegisterNativeList(sslNATIVE_LIST& list, void* description, size_t descriptionSize, const sslCLASS_REF& cls,
                          bool useFirst)
{
    list.Fill();
    char* const base = static_cast<char*>(description);
    int allRegistered = 1;
    for (const sslNATIVE_REC& entry : list) {
        // With a 4-byte int and a 16-byte description, offset 12 passes and 13 is refused. IntFits
        // tests the size first, so its subtraction cannot wrap.
        if (base && !IntFits(entry.indexOffset, descriptionSize)) {
            // Writing there would overrun the description: refuse the entry.
            allRegistered = 0;
            continue;
        }
        int index = -1;
        sslRESULT r;
        if (entry.first)
            r = cls.AddCbFuncEx(entry.signature.CStr(), useFirst ? entry.first : entry.second, "", &index);
        else
            r = cls.AddEvent(entry.signature.CStr(), 0, "", &index);
        if (r.code != sslST_OK) {
            index = -1;
            allRegistered = 0;
        }
        if (base)
            std::memcpy(base + entry.indexOffset, &index, sizeof index);
    }
    return allRegistered;
}
