#include "engine/os/os_stand_in.h"

#include <cstring>

namespace {

// Filled by the marks' constructors while static objects are made (one
// thread, before main); constant-initialised, so it is null before the
// first of them runs whatever the order of the source files.
constinit osSTAND_IN* gFirstStandIn = nullptr;

// The roots of the repository's own source folders.
constexpr std::string_view kSourceRoots[] = {"engine/", "game/", "platform/", "apps/", "tests/"};

bool StandInBefore(const osSTAND_IN& a, const osSTAND_IN& b)
{
    if (a.Folder() != b.Folder())
        return a.Folder() < b.Folder();
    return std::strcmp(a.Name(), b.Name()) < 0;
}

bool SameStandIn(const osSTAND_IN& a, const osSTAND_IN& b)
{
    return a.Folder() == b.Folder() && std::strcmp(a.Name(), b.Name()) == 0;
}

}   // namespace

std::string_view osStandInFolder(const char* sourceFile)
{
    const std::string_view path = sourceFile ? sourceFile : "";
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    const std::string_view folder = path.substr(0, slash);
    // The last path element that is one of the roots: a checkout may itself
    // lie under a folder of such a name.
    size_t start = 0;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (i > 0 && folder[i - 1] != '/')
            continue;
        const std::string_view rest = path.substr(i);
        for (std::string_view root : kSourceRoots) {
            if (rest.substr(0, root.size()) == root && i + root.size() <= slash + 1)
                start = i;
        }
    }
    return folder.substr(start);
}

osSTAND_IN::osSTAND_IN(const char* sourceFile, const char* name, const char* waitsFor) noexcept
    : m_folder(osStandInFolder(sourceFile)), m_name(name ? name : ""), m_waitsFor(waitsFor ? waitsFor : "")
{
    osSTAND_IN** link = &gFirstStandIn;
    while (*link && StandInBefore(**link, *this))
        link = &(*link)->m_next;
    if (*link && SameStandIn(**link, *this))
        return;
    m_next = *link;
    *link = this;
}

const osSTAND_IN* osFirstStandIn() { return gFirstStandIn; }

int osPrintStandIns(std::FILE* out)
{
    int count = 0;
    for (const osSTAND_IN* standIn = gFirstStandIn; standIn; standIn = standIn->Next()) {
        std::fprintf(out, "%.*s\t%s\t%s\n", static_cast<int>(standIn->Folder().size()), standIn->Folder().data(),
                     standIn->Name(), standIn->WaitsFor());
        ++count;
    }
    return count;
}
