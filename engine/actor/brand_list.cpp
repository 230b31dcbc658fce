#include "actor/brand.h"

namespace {

BRAND_LIST* g_brandList = nullptr;

} // namespace

BRAND_LIST* BRAND_LIST::Instance()
{
    if (!g_brandList)
        g_brandList = new BRAND_LIST();
    return g_brandList;
}

BRAND_LIST* BRAND_LIST::Existing() { return g_brandList; }

void BRAND_LIST::Destroy()
{
    BRAND_LIST* list = g_brandList;
    if (!list)
        return;
    // Each brand leaves the array before it is deleted; its destructor then
    // finds nothing to remove.
    while (!list->m_brands.IsEmpty()) {
        BRAND* brand = list->m_brands.Last();
        list->m_brands.Pop();
        delete brand;
    }
    g_brandList = nullptr;
    delete list;
}

int BRAND_LIST::LowerBound(const char* name) const
{
    const dsSTRING key(name);
    int low = 0;
    int high = m_brands.Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_brands[middle]->GetName().Compare(key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool BRAND_LIST::AddBrand(BRAND* brand)
{
    if (!brand)
        return false;
    const int at = LowerBound(brand->GetName().CStr());
    if (at < m_brands.Count() && m_brands[at]->GetName() == brand->GetName())
        return false;
    m_brands.Insert(at, brand);
    return true;
}

void BRAND_LIST::RemoveBrand(BRAND* brand)
{
    if (!brand)
        return;
    const int at = LowerBound(brand->GetName().CStr());
    if (at < m_brands.Count() && m_brands[at] == brand)
        m_brands.Erase(at);
}

BRAND* BRAND_LIST::FindBrand(const char* name) const
{
    const int at = LowerBound(name);
    if (at < m_brands.Count() && m_brands[at]->GetName() == (name ? name : ""))
        return m_brands[at];
    return nullptr;
}
