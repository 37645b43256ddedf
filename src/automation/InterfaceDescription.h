#pragma once
#include <oaidl.h>

#include <algorithm>
#include <vector>

#include "shared/ComPtr.h"

namespace brisel3::automation {

// A dual interface's type description from the type library stored in this module, as the
// vtable-bound description that ITypeInfo::Invoke calls through, and the methods that the
// standard dispatcher cannot carry out here: those with a parameter whose type lives in an
// imported library that cannot be loaded on this machine.
struct InterfaceDescription {
    ComPtr<ITypeInfo> info;
    std::vector<MEMBERID> methodsWithUnloadableTypes;

    bool DispatcherCannotInvoke(MEMBERID id) const
    {
        return std::find(methodsWithUnloadableTypes.begin(), methodsWithUnloadableTypes.end(), id) !=
               methodsWithUnloadableTypes.end();
    }
};

// The description of the interface, loaded once and shared by every object of the module.
// Safe from any thread. Throws AutomationError.
InterfaceDescription SharedInterfaceDescription(const IID& iid);
// Lets go of the shared descriptions; a later request loads them again. Called when the module
// may be unloaded, so that nothing of oleaut32 is held (or released) at unload.
void ReleaseSharedInterfaceDescriptions() noexcept;

// Loads the description anew. Throws AutomationError.
InterfaceDescription LoadInterfaceDescription(const IID& iid);

}  // namespace brisel3::automation
