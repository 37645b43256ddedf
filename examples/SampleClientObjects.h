#pragma once
// The two objects a client program hands to Init, for C++ clients that have none of their own.
//
// A VB6 or VBA program passes its run time's Err and an object with EXEName (App in VB6). A C++
// program has neither, so it implements them: SampleErrObject holds the current error and raises
// it again the way the client run time's error object does; SampleApplication answers EXEName.
// Brisel3 calls the error object through its _ErrObject vtable and the application object late
// bound, by name, so these two implement exactly that.
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <utility>

#include <ErrObject.h>

#include "SampleSupport.h"

namespace brisel3::samples {

class SampleErrObject final : public _ErrObject {
public:
    static ComPtr<SampleErrObject> Create();
    SampleErrObject() = default;
    ~SampleErrObject() = default;

    // The error the program's code has just run into, as its run time would set it.
    void SetError(long number, std::wstring source, std::wstring description);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch: Brisel3 never calls the error object late bound, so this one offers no names.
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
    // Raises the error again: arguments passed as missing keep what the object holds.
    STDMETHODIMP Raise(LONG Number, VARIANT* Source, VARIANT* Description, VARIANT* HelpFile,
                       VARIANT* HelpContext) override;
    STDMETHODIMP Clear() override;
    STDMETHODIMP get_LastDllError(LONG* value) override;

private:
    LONG mReferences = 1;
    long mNumber = 0;
    std::wstring mSource;
    std::wstring mDescription;
    std::wstring mHelpFile;
    long mHelpContext = 0;
};

// An application object with one read-only property, EXEName, reached through IDispatch.
class SampleApplication final : public IDispatch {
public:
    static ComPtr<SampleApplication> Create(std::wstring exeName);
    explicit SampleApplication(std::wstring exeName) : mExeName(std::move(exeName)) {}
    ~SampleApplication() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argError) override;

private:
    LONG mReferences = 1;
    std::wstring mExeName;
};

}  // namespace brisel3::samples
