#include "writer/fontlibraries.h"

#include <dlfcn.h>

namespace {

// The libraries as the system installs them: the names the programs would have linked.
constexpr char kHarfBuzzSubset[] = "libharfbuzz-subset.so.0";
constexpr char kFreeType[] = "libfreetype.so.6";

// Each call looked up in library (and what it depends on); false when one is missing.
template <typename Calls, typename Fill>
bool Load(const char* library, Calls& calls, Fill fill)
{
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    if (fill(handle, calls))
        return true;  // the library stays loaded for the process's lifetime
    ::dlclose(handle);
    return false;
}

template <typename Pointer>
bool Find(void* handle, const char* name, Pointer& call)
{
    call = reinterpret_cast<Pointer>(::dlsym(handle, name));
    return call != nullptr;
}

#define KORVATELLE_FIND_CALL(name) found = Find(handle, #name, calls.name) && found;

const HarfBuzzCalls* LoadHarfBuzz()
{
    static HarfBuzzCalls calls;
    const bool loaded = Load(kHarfBuzzSubset, calls, [](void* handle, HarfBuzzCalls& calls) {
        bool found = true;
        KORVATELLE_HARFBUZZ_CALLS(KORVATELLE_FIND_CALL)
        return found;
    });
    return loaded ? &calls : nullptr;
}

const FreeTypeCalls* LoadFreeType()
{
    static FreeTypeCalls calls;
    const bool loaded = Load(kFreeType, calls, [](void* handle, FreeTypeCalls& calls) {
        bool found = true;
        KORVATELLE_FREETYPE_CALLS(KORVATELLE_FIND_CALL)
        return found;
    });
    return loaded ? &calls : nullptr;
}

#undef KORVATELLE_FIND_CALL

}  // namespace

const HarfBuzzCalls* HarfBuzz()
{
    static const HarfBuzzCalls* const calls = LoadHarfBuzz();
    return calls;
}

const FreeTypeCalls* FreeType()
{
    static const FreeTypeCalls* const calls = LoadFreeType();
    return calls;
}

bool LoadFontLibraries()
{
    const bool harfBuzz = HarfBuzz() != nullptr;
    const bool freeType = FreeType() != nullptr;
    return harfBuzz && freeType;
}
