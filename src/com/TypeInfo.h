#pragma once
#include <oaidl.h>

#include "shared/ComPtr.h"

namespace brisel3::com {

// Type description of a dual interface from the type library stored in this module, as the
// vtable-bound description that ITypeInfo::Invoke calls through. Throws AutomationError.
ComPtr<ITypeInfo> LoadInterfaceTypeInfo(const IID& iid);

}  // namespace brisel3::com
