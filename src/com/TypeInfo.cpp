#include "com/TypeInfo.h"

#include "com/ModuleState.h"
#include "shared/AutomationError.h"

namespace brisel3::com {

ComPtr<ITypeInfo> LoadInterfaceTypeInfo(const IID& iid)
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
        return vtableInfo;
    }
    return info;
}

}  // namespace brisel3::com
