#include "com/Registration.h"

namespace brisel3::com {

HRESULT RegisterServer() noexcept { return E_NOTIMPL; }
HRESULT UnregisterServer() noexcept { return E_NOTIMPL; }

}  // namespace brisel3::com
