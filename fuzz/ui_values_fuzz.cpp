// Fuzz target for the values that cross between the movie kit and the
// engine: the input builds a kit value (the bytes are a small program of
// values, objects, arrays and references back to an enclosing object, so
// that a value may hold itself), which converts to an engine value and
// back. Nothing may touch memory outside a buffer, leak or hang however
// deep or cyclic the value; texts and booleans come back as they went,
// numbers within four-byte precision, objects and arrays keep their sizes
// inside the depth bound.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ui/ui_gfx_values.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

class MALLOC_PAGES final : public pltUI_SYS_ALLOC {
public:
    void* Alloc(size_t size, size_t align) override { return std::aligned_alloc(std::max<size_t>(align, 16), size); }
    bool Free(void* p, size_t, size_t) override
    {
        std::free(p);
        return true;
    }
};

class MEMORY_MOVIE final : public pltUI_FILE_OPENER {
public:
    pltUI_OPEN_RESULT Read(const std::string&, size_t, std::vector<uint8_t>& bytes) override
    {
        static const char kMovie[] = "gfx 1\n";
        bytes.assign(kMovie, kMovie + sizeof kMovie - 1);
        return pltUI_OPEN_OK;
    }
};

struct READER {
    const uint8_t* at;
    const uint8_t* end;
    std::vector<pltUI_VALUE> open;   // enclosing objects and arrays
    int budget = 256;                // values left to make
    uint8_t Next() { return at < end ? *at++ : 0; }
};

pltUI_VALUE Build(READER& r, pltUI_VIEW& view)
{
    if (--r.budget < 0)
        return pltUI_VALUE();
    switch (r.Next() % 9) {
    case 0: return pltUI_VALUE();
    case 1: return pltUI_VALUE::Null();
    case 2: return pltUI_VALUE((r.Next() & 1) != 0);
    case 3: return pltUI_VALUE(double(int8_t(r.Next())) * 0.5);
    case 4: {
        std::string text(size_t(r.Next() % 8), char('a' + r.Next() % 26));
        return pltUI_VALUE(text);
    }
    case 5: return pltUI_VALUE(std::u16string(size_t(r.Next() % 4), u'\u00e9'));
    case 6:
    case 7: {
        bool isObject = (r.at[-1] % 9) == 6;
        pltUI_VALUE v = isObject ? view.CreateObject() : view.CreateArray();
        r.open.push_back(v);
        int n = r.Next() % 5;
        for (int i = 0; i < n; ++i) {
            pltUI_VALUE member = Build(r, view);
            if (isObject)
                v.SetMember(std::string(1, char('a' + i)), member);
            else
                v.PushBack(member);
        }
        r.open.pop_back();
        return v;
    }
    default:   // a reference back to an enclosing value: a cycle
        return r.open.empty() ? pltUI_VALUE() : r.open[r.Next() % r.open.size()];
    }
}

void CheckSame(const pltUI_VALUE& kit, const dsDATA& engine, int depth)
{
    switch (kit.GetType()) {
    case pltUI_TYPE_BOOLEAN: tvxfuzz::Check(engine.AsBool() == kit.GetBool()); break;
    case pltUI_TYPE_NUMBER: tvxfuzz::Check(std::fabs(engine.AsFloat() - kit.GetNumber()) < 1e-6); break;
    case pltUI_TYPE_STRING: tvxfuzz::Check(std::string(engine.AsString().CStr()) == kit.GetString()); break;
    case pltUI_TYPE_OBJECT:
        if (depth < ui_new::GFX_VALUE_MAX_DEPTH) {
            dsVECTOR_PARAM_LIST::REF list = dsDataToParams(engine);
            tvxfuzz::Check(list.Get() != nullptr);
        } else {
            tvxfuzz::Check(engine.IsEmpty());
        }
        break;
    case pltUI_TYPE_ARRAY:
        if (depth < ui_new::GFX_VALUE_MAX_DEPTH) {
            const dsREF_VECTOR* v = ds_data::dsDATA_TYPE_IMPL<dsREF_VECTOR::REF>::ObjectOf(engine);
            tvxfuzz::Check(v && size_t(v->GetCount()) == kit.GetArraySize());
        }
        break;
    default: tvxfuzz::Check(engine.IsEmpty()); break;
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MALLOC_PAGES pages;
    static MEMORY_MOVIE files;
    static pltUI_LOADER* loader = nullptr;
    static pltUI_MOVIE_DEF* def = nullptr;
    if (!loader) {
        tvxfuzz::StartDataSystem();
        tvxfuzz::Check(pltUiSystemStart(pages));
        loader = new pltUI_LOADER();
        loader->SetFileOpener(&files);
        def = loader->CreateMovie("v.gfx", nullptr, nullptr);
        tvxfuzz::Check(def != nullptr);
    }
    pltUI_VIEW* view = def->CreateInstance();
    {
        READER r{data, data + size, {}};
        pltUI_VALUE kit = Build(r, *view);
        dsDATA engine = ui_new::GFX_ToEngineValue(kit);
        CheckSame(kit, engine, 0);
        pltUI_VALUE back = ui_new::GFX_ToKitValue(*view, engine);
        if (kit.IsBool() || kit.IsString())
            tvxfuzz::Check(back.SameAs(kit));
        if (kit.IsObject() || kit.IsArray())
            tvxfuzz::Check(back.GetType() == kit.GetType() && back.GetArraySize() == kit.GetArraySize());
        // Values that hold themselves are cycles of shared pointers: break them.
        struct BREAK final : pltUI_MEMBER_VISITOR, pltUI_ELEMENT_VISITOR {
            std::vector<pltUI_VALUE> seen;
            void Visit(const std::string&, const pltUI_VALUE& v) override { Take(v); }
            void Visit(size_t, const pltUI_VALUE& v) override { Take(v); }
            void Take(const pltUI_VALUE& v)
            {
                if (!v.IsManaged())
                    return;
                for (auto& s : seen)
                    if (s.SameAs(v))
                        return;
                seen.push_back(v);
            }
        } cycles;
        cycles.Take(kit);
        for (size_t i = 0; i < cycles.seen.size(); ++i) {
            pltUI_VALUE v = cycles.seen[i];
            v.VisitMembers(cycles);
            v.VisitElements(cycles);
        }
        for (auto& v : cycles.seen) {
            struct NAMES final : pltUI_MEMBER_VISITOR {
                std::vector<std::string> names;
                void Visit(const std::string& n, const pltUI_VALUE&) override { names.push_back(n); }
            } names;
            v.VisitMembers(names);
            for (auto& n : names.names)
                v.SetMember(n, pltUI_VALUE());
            for (size_t i = 0; i < v.GetArraySize(); ++i)
                v.SetElement(i, pltUI_VALUE());
        }
    }
    view->Release();
    return 0;
}
