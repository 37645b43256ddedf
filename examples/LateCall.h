#pragma once
// A method called through IDispatch as a late-bound client calls it: every argument by
// reference (VT_BYREF|VT_BSTR, VT_BYREF|VT_DISPATCH), as the declared BSTR* and object**
// parameters expect, given in the order of the declaration.
#include <windows.h>
#include <oaidl.h>

#include <vector>

namespace brisel3::samples {

VARIANT TextByReference(BSTR* text);
VARIANT ObjectByReference(IDispatch** object);

// Invoke with DISPATCH_METHOD and the arguments in declaration order (DISPPARAMS holds them
// last to first); a failure's details are left in exception and badArgument.
HRESULT InvokeMethodById(IDispatch& object, DISPID id, std::vector<VARIANT> arguments, EXCEPINFO& exception,
                         UINT& badArgument);

}  // namespace brisel3::samples
