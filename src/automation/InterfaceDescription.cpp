#include "automation/InterfaceDescription.h"

#include <mutex>
#include <new>
#include <utility>

#include "automation/ModuleState.h"
#include "shared/AutomationError.h"

namespace brisel3::automation {

namespace {

// Whether a parameter's type refers to an imported description that cannot be loaded; the
// standard dispatcher then fails the whole call (DISP_E_BADVARTYPE).
bool TypeCannotBeLoaded(ITypeInfo& info, const TYPEDESC& type)
{
    const TYPEDESC* t = &type;
    while (t->vt == VT_PTR) t = t->lptdesc;
    if (t->vt != VT_USERDEFINED) return false;
    ComPtr<ITypeInfo> referenced;
    return info.GetRefTypeInfo(t->hreftype, referenced.put()) == TYPE_E_CANTLOADLIBRARY;
}

std::vector<MEMBERID> MethodsWithUnloadableTypes(ITypeInfo& info)
{
    TYPEATTR* attributes = nullptr;
    CallObject([&] { return info.GetTypeAttr(&attributes); });
    const WORD functions = attributes->cFuncs;
    info.ReleaseTypeAttr(attributes);

    std::vector<MEMBERID> methods;
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        CallObject([&] { return info.GetFuncDesc(i, &function); });
        bool unloadable = false;
        for (SHORT p = 0; p < function->cParams && !unloadable; ++p)
            unloadable = TypeCannotBeLoaded(info, function->lprgelemdescParam[p].tdesc);
        const MEMBERID id = function->memid;
        info.ReleaseFuncDesc(function);
        if (unloadable) methods.push_back(id);
    }
    return methods;
}

struct CachedDescription {
    IID iid;
    InterfaceDescription description;
};

// Storage whose destructor never runs: the cache is emptied by ReleaseSharedInterfaceDescriptions,
// and a module unloaded without that leaves it as it is rather than calling oleaut32 at unload.
template <typename T>
class NeverDestroyed {
public:
    NeverDestroyed() { new (mStorage) T(); }
    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(mStorage)); }

private:
    alignas(T) unsigned char mStorage[sizeof(T)];
};

std::mutex gCacheMutex;

std::vector<CachedDescription>& Cache()
{
    static NeverDestroyed<std::vector<CachedDescription>> cache;
    return cache.get();
}

}  // namespace

InterfaceDescription LoadInterfaceDescription(const IID& iid)
{
    ComPtr<ITypeLib> library;
    CallObject([&] { return ::LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.put()); });
    ComPtr<ITypeInfo> info;
    CallObject([&] { return library->GetTypeInfoOfGuid(iid, info.put()); });

    // A dual interface is described as a dispatch interface; Invoke needs its vtable half.
    HREFTYPE vtableRef = 0;
    if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef))) {
        ComPtr<ITypeInfo> vtableInfo;
        CallObject([&] { return info->GetRefTypeInfo(vtableRef, vtableInfo.put()); });
        info = std::move(vtableInfo);
    }
    InterfaceDescription description{info, {}};
    description.methodsWithUnloadableTypes = MethodsWithUnloadableTypes(*info.get());
    return description;
}

InterfaceDescription SharedInterfaceDescription(const IID& iid)
{
    const std::lock_guard<std::mutex> lock(gCacheMutex);
    std::vector<CachedDescription>& cache = Cache();
    for (const CachedDescription& entry : cache)
        if (entry.iid == iid) return entry.description;
    cache.push_back({iid, LoadInterfaceDescription(iid)});
    return cache.back().description;
}

void ReleaseSharedInterfaceDescriptions() noexcept
{
    std::vector<CachedDescription> released;
    {
        const std::lock_guard<std::mutex> lock(gCacheMutex);
        released.swap(Cache());
    }
}

}  // namespace brisel3::automation
