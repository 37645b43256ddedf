#pragma once
// Calls through IDispatch as a script client does: names to DISPIDs, then Invoke with the
// arguments in reverse order, and the exception information kept for the test to read.
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "ComExpectations.h"
#include "shared/UniqueBstr.h"

namespace brisel3::test {

struct LateCall {
    HRESULT hr = E_FAIL;
    Exception exception;
};

// One by-reference text argument: owns the BSTR variable that the argument points at.
class TextArgument {
public:
    explicit TextArgument(const std::wstring& text);
    ~TextArgument() { ::VariantClear(&mValue); }
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    VARIANT Variant();

private:
    VARIANT mValue;
};

VARIANT ObjectArgument(IDispatch** object);

// Invokes the method `name` with DISPATCH_METHOD; arguments in the order of the declaration.
LateCall InvokeMethod(IDispatch* object, const std::wstring& name, std::vector<VARIANT> arguments);

}  // namespace brisel3::test
