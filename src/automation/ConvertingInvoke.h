#pragma once
#include <oaidl.h>

namespace brisel3::automation {

// IDispatch::Invoke of one method of `object` for when the standard dispatcher cannot carry it
// out (a parameter's type is described in a library that cannot be loaded). Converts the
// arguments as the dispatcher does for the parameter kinds this library's interfaces use: text
// by reference (BSTR*) and object by reference (an interface pointer's address), an
// unresolvable interface counting as IDispatch. A method with parameters of any other kind is
// left to the dispatcher, whose own failure then stands.
HRESULT InvokeConvertingArguments(ITypeInfo& info, IUnknown* object, MEMBERID id, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) noexcept;

}  // namespace brisel3::automation
