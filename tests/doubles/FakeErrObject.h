#pragma once
// A client's error object with the real _ErrObject layout and the documented Raise behaviour:
// arguments passed as missing keep the values held, and the error leaves as a failure HRESULT
// (0x800A0000 + N for 1..65535, the number itself otherwise) with error information set.
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <ErrObject.h>

#include "SeparateUnknown.h"
#include "shared/ComPtr.h"

namespace brisel3::test {

class FakeErrObject final : public _ErrObject {
public:
    static ComPtr<FakeErrObject> Create();
    FakeErrObject();
    ~FakeErrObject() = default;

    // The error the object holds, as a client's own code would set it.
    void SetError(long number, std::wstring source, std::wstring description);

    long number = 0;
    std::wstring source;
    std::wstring description;
    std::wstring helpFile;
    long helpContext = 0;

    // What Raise was called with: the number, and for each optional argument whether it was
    // passed as missing.
    struct RaiseCall {
        long number = 0;
        bool sourceMissing = false, descriptionMissing = false, helpFileMissing = false, helpContextMissing = false;
    };
    std::vector<RaiseCall> raiseCalls;

    // Fault injection: a getter that fails with this HRESULT (and error information), or a
    // Raise that reports success without raising.
    std::optional<HRESULT> failGetters;
    bool raiseSucceeds = false;

    // QueryInterface gives a separate IUnknown (every other interface on request), not the
    // _ErrObject itself.
    bool separateUnknown = false;
    // The IUnknown that QueryInterface gives, without a new reference.
    IUnknown* Unknown();
    // Calls made through the separate IUnknown as if it were the IDispatch.
    int WrongInterfaceCalls() const { return mSeparate.wrongCalls; }
    // Runs once, at the next QueryInterface.
    std::function<void()> whenQueried;

    ULONG References() const { return static_cast<ULONG>(mReferences.load()); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch, from the stand-in type library
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argError) override;
    // _ErrObject
    STDMETHODIMP get_Number(LONG* value) override;
    STDMETHODIMP put_Number(LONG value) override;
    STDMETHODIMP get_Source(BSTR* value) override;
    STDMETHODIMP put_Source(BSTR value) override;
    STDMETHODIMP get_Description(BSTR* value) override;
    STDMETHODIMP put_Description(BSTR value) override;
    STDMETHODIMP get_HelpFile(BSTR* value) override;
    STDMETHODIMP put_HelpFile(BSTR value) override;
    STDMETHODIMP get_HelpContext(LONG* value) override;
    STDMETHODIMP put_HelpContext(LONG value) override;
    STDMETHODIMP Raise(LONG Number, VARIANT* Source, VARIANT* Description, VARIANT* HelpFile,
                       VARIANT* HelpContext) override;
    STDMETHODIMP Clear() override;
    STDMETHODIMP get_LastDllError(LONG* value) override;

private:
    HRESULT Fail(HRESULT code) const;
    HRESULT EnsureTypeInfo();

    std::atomic<long> mReferences{1};
    ComPtr<ITypeInfo> mTypeInfo;
    SeparateUnknown mSeparate{*this};
};

// The HRESULT with which an error number leaves an automation call.
HRESULT ErrorNumberHresult(long number);

}  // namespace brisel3::test
