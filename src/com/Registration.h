#pragma once
#include <windows.h>

namespace brisel3::com {

// Writes, or removes, the type library, class and ProgID registration of this DLL.
HRESULT RegisterServer() noexcept;
HRESULT UnregisterServer() noexcept;

}  // namespace brisel3::com
