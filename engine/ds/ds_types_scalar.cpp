/*
 * Implements the scalar value types as one template whose branches are chosen at compile time from
 * the traits table. Construct builds a value in a raw word, allocating a heap cell for wide types;
 * Store overwrites a value that already exists, and Destroy ends it. The virtual methods pair
 * these helpers with ScalarData, which hides whether the bytes lie in the word or in a cell. The
 * file form goes through a byte stream and exists for the inline types except null.
 */
#include "engine/ds/ds_types_scalar.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "engine/ds/ds_byte_stream.h"
#include "engine/os/os_heap.h"

namespace ds_data {

namespace {

// --- value words -----------------------------------------------------------------
//
// An inline type has its T constructed in the first bytes of the word; a wide
// type has a T* to its heap cell there; the null type uses nothing.

template <class T>
T* Inline(void* value)
{
    return std::launder(static_cast<T*>(value));
}
template <class T>
const T* Inline(const void* value)
{
    return std::launder(static_cast<const T*>(value));
}

template <class T>
T* Cell(const void* value)
{
    // The word holds a T*, so this reads the pointer out of it; the word must already hold a
    // constructed wide value.
    return *std::launder(static_cast<T* const*>(value));
}

template <class T>
T Load(const void* value)
{
    return *ScalarData<T>(value);
}

template <class T>
void Construct(void* value, const T& v)
{
    if constexpr (std::is_same_v<T, NULL_TYPE>) {
        (void)value;
        (void)v;
    } else if constexpr (SCALAR_TRAITS<T>::wide) {
        // Each wide value owns a cell of its own, so copies never share one. Constructing over a
        // live wide value would leak its cell.
        T* cell = static_cast<T*>(dsMalloc(sizeof(T)));
        *cell = v;
        ::new (value) T*(cell);
    } else {
        ::new (value) T(v);
    }
}

// The target must already be constructed: a wide type writes through the cell pointer in the word,
// which stays the same, so nothing is allocated.
template <class T>
void Store(void* value, const T& v)
{
    if constexpr (std::is_same_v<T, NULL_TYPE>) {
        (void)value;
        (void)v;
    } else if constexpr (SCALAR_TRAITS<T>::wide) {
        *Cell<T>(value) = v;
    } else {
        *Inline<T>(value) = v;
    }
}

}   // namespace

// --- the type template --------------------------------------------------------------

template <dsSCALAR_VALUE T>
constinit dsIMMORTAL<dsDATA_TYPE_IMPL<T>> dsSCALAR_TYPE_SINGLETON<T>::instance{};

template <dsSCALAR_VALUE T>
void* dsDATA_TYPE_IMPL<T>::ConstructDefault(void* value) const
{
    // T{} is zero for the numbers and false for bool. A null destination constructs nothing and
    // comes back as null.
    if (value)
        Construct<T>(value, T{});
    return value;
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::ConstructCopy(void* destination, const void* source) const
{
    if (destination)
        Construct<T>(destination, *ScalarData<T>(source));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::ConstructFrom(void* destination, const void* data) const
{
    // Here the source is a plain T, whereas ConstructCopy takes a value word; for a wide type
    // mixing them up would read a number as a pointer.
    if (destination)
        Construct<T>(destination, *static_cast<const T*>(data));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::Destroy(void* value) const
{
    if constexpr (TRAITS::wide)
        dsFree(Cell<T>(value));
    // Clears the whole word, not just sizeof(T) bytes, so a one-byte type leaves no remains and a
    // wide type no pointer to its freed cell.
    std::memset(value, 0, sizeof(uintptr_t));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::Assign(const void* source, void* destination) const
{
    Store<T>(destination, *ScalarData<T>(source));
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::AssignFrom(const void* data, void* destination) const
{
    Store<T>(destination, *static_cast<const T*>(data));
}

template <dsSCALAR_VALUE T>
void* dsDATA_TYPE_IMPL<T>::GetData(void* value) const
{
    if constexpr (TRAITS::wide)
        return Cell<T>(value);
    else
        return value;
}

template <dsSCALAR_VALUE T>
const void* dsDATA_TYPE_IMPL<T>::GetConstData(const void* value) const
{
    if constexpr (TRAITS::wide)
        return Cell<T>(value);
    else
        return value;
}

template <dsSCALAR_VALUE T>
void dsDATA_TYPE_IMPL<T>::ToText(dsSTRING& out, const void* value) const
{
    if constexpr (TRAITS::textForm == SCALAR_TEXT::NULL_TEXT) {
        out = "null";
    } else if constexpr (TRAITS::textForm == SCALAR_TEXT::INT) {
        out.Format("%i", static_cast<int>(Load<T>(value)));
    } else if constexpr (TRAITS::textForm == SCALAR_TEXT::BOOL) {
        out = Load<T>(value) ? "true" : "false";
    } else if constexpr (TRAITS::textForm == SCALAR_TEXT::FLOAT) {
        // Six decimals: 1.5 gives "1.500000".
        out.Format("%f", static_cast<double>(Load<T>(value)));
    } else {
        (void)value;
        out = "undef";
    }
}

// --- file form -----------------------------------------------------------------------

namespace {

template <class T>
constexpr bool kHasFileForm = !std::is_same_v<T, NULL_TYPE> && !SCALAR_TRAITS<T>::wide;

// Float goes byte by byte, so swapping files leave it unswapped.
template <class T>
constexpr int32_t kFileElementSize = std::is_same_v<T, float> ? 1 : int32_t(sizeof(T));

}   // namespace

template <dsSCALAR_VALUE T>
bool dsDATA_TYPE_IMPL<T>::Write(const void* value, dsBYTE_STREAM* file) const
{
    if constexpr (!kHasFileForm<T>) {
        (void)value;
        (void)file;
        return false;
    } else {
        if (!file)
            return false;
        file->WriteElements(ScalarData<T>(value), int32_t(sizeof(T)), kFileElementSize<T>);
        return !file->HasWriteFailed();
    }
}

template <dsSCALAR_VALUE T>
bool dsDATA_TYPE_IMPL<T>::Read(dsBYTE_STREAM* file, void* value) const
{
    if constexpr (!kHasFileForm<T>) {
        (void)value;
        (void)file;
        return false;
    } else {
        if (!file)
            return false;
        // The bytes land in a local buffer first, so a short read returns before the value is
        // touched.
        unsigned char bytes[sizeof(T)];
        if (file->ReadElements(bytes, int32_t(sizeof(T)), kFileElementSize<T>) != int32_t(sizeof(T)))
            return false;
        // A bool is built by comparison because copying a byte such as 2 into one would give it an
        // invalid representation.
        T read;
        if constexpr (std::is_same_v<T, bool>)
            read = bytes[0] != 0;   // any stored byte but 0 is true
        else
            std::memcpy(&read, bytes, sizeof(T));
        Store<T>(value, read);
        return true;
    }
}

#define DS_SCALAR_INSTANTIATE(T, ...)                                                                                  \
    template class dsDATA_TYPE_IMPL<T>;                                                                                \
    template struct dsSCALAR_TYPE_SINGLETON<T>;
// The header declares these templates extern, so their code is emitted here, after the member
// definitions it needs.
DS_SCALAR_TYPE_TABLE(DS_SCALAR_INSTANTIATE)
#undef DS_SCALAR_INSTANTIATE

void RegisterScalarTypes()
{
// The macro uses just the type column; the index each type registers under was set by its
// constructor.
#define DS_SCALAR_REGISTER(T, ...) RegisterTypeIndexRaw(&dsDATA_TYPE_IMPL<T>::Instance());
    DS_SCALAR_TYPE_TABLE(DS_SCALAR_REGISTER)
#undef DS_SCALAR_REGISTER
}

}   // namespace ds_data
