#pragma once
// A client's application object for the tests: the sample client's application object, which
// answers EXEName by name (in any letter case) through IDispatch, with switches that make it
// fail the way a real object can, give another identity or a default value, and a record of
// its calls.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <optional>
#include <string>

#include "SampleClientObjects.h"
#include "SeparateUnknown.h"
#include "shared/ComPtr.h"

namespace brisel3::test {

class FakeApplication final : public samples::SampleApplication {
public:
    enum class Mode {
        Answers,          // EXEName gives the name (or exeNameValue when set)
        NoSuchMember,     // GetIDsOfNames fails with DISP_E_UNKNOWNNAME
        RaisesException,  // Invoke fails with DISP_E_EXCEPTION and the exception below
        MemberNotFound,   // GetIDsOfNames answers, Invoke fails with DISP_E_MEMBERNOTFOUND
        LookupFails,      // GetIDsOfNames fails with failure
        CallFails,        // GetIDsOfNames answers, Invoke fails with failure
    };

    static ComPtr<FakeApplication> Create(std::wstring exeName = L"Client");
    explicit FakeApplication(std::wstring exeName);
    ~FakeApplication() override;

    Mode mode = Mode::Answers;
    VARIANT exeNameValue;  // used instead of the name when its type is not VT_EMPTY
    HRESULT failure = DISP_E_TYPEMISMATCH;  // of LookupFails and CallFails
    HRESULT exceptionCode = static_cast<HRESULT>(0x800A01A8);
    std::wstring exceptionSource = L"ClientApp";
    std::wstring exceptionDescription = L"Application failed";
    // The exception's error number (wCode); an empty text is passed as a null BSTR. With
    // deferFill, Invoke hands back only pfnDeferredFillIn, which fills in codes and texts.
    WORD exceptionNumber = 0;
    bool deferFill = false;

    // What QueryInterface gives for IUnknown: the IDispatch itself, a separate IUnknown (the
    // IDispatch on request), or a separate IUnknown and no IDispatch at all.
    enum class Identity { Dispatch, Separate, WithoutDispatch };
    Identity identity = Identity::Dispatch;
    // The IUnknown that QueryInterface gives, without a new reference.
    IUnknown* Unknown();
    // Calls made through the separate IUnknown as if it were the IDispatch.
    int WrongInterfaceCalls() const { return mSeparate.wrongCalls; }

    // When set, the default member (DISPID_VALUE) reads as this text, as it is read where the
    // object is passed in place of a text.
    std::optional<std::wstring> defaultValue;
    // Each runs once: at the next QueryInterface, at the next read of the default member.
    std::function<void()> whenQueried;
    std::function<void()> whenValueRead;

    int invokeCalls = 0;
    WORD lastInvokeFlags = 0;
    UINT lastArgumentCount = 0;
    using SampleApplication::References;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argError) override;

private:
    HRESULT ReadExeName(VARIANT* result, EXCEPINFO* excepInfo) override;

    SeparateUnknown mSeparate{*this};
};

}  // namespace brisel3::test
