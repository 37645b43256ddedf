#pragma once
// The two objects a client program hands to Init, for C++ clients that have none of their own.
//
// A VB6 or VBA program passes its run time's Err and an object with EXEName (App in VB6). A C++
// program has neither, so it implements them: SampleErrObject holds the current error and raises
// it again the way the client run time's error object does; SampleApplication answers EXEName.
// Brisel3 calls the error object through its _ErrObject vtable and the application object late
// bound, by name, so these two implement exactly that. Both may be derived from (the tests do):
// the held state and the reference count are there for a derived class to read.
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include <ErrObject.h>

#include "SampleSupport.h"

namespace brisel3::samples {

// A new object of a sample class (or of a class derived from one) held by the returned ComPtr
// alone, so that releasing the ComPtr destroys it. The objects start with one reference; the
// ComPtr takes its own and the first one is released, which holds with either ComPtr: the
// Windows SDK's Attach adopts a reference, MinGW-w64's adds one, so neither Attach is used.
template <typename Object, typename... Args>
ComPtr<Object> MakeSampleObject(Args&&... args)
{
    auto object = std::make_unique<Object>(std::forward<Args>(args)...);
    ComPtr<Object> counted(object.get());  // two references now
    object.release()->Release();           // one: the ComPtr's
    return counted;
}

class SampleErrObject : public _ErrObject {
public:
    static ComPtr<SampleErrObject> Create();
    SampleErrObject() = default;
    virtual ~SampleErrObject() = default;  // Release deletes a derived object through this class
    SampleErrObject(const SampleErrObject&) = delete;
    SampleErrObject& operator=(const SampleErrObject&) = delete;

    // The error the program's code has just run into, as its run time would set it.
    void SetError(long number, std::wstring source, std::wstring description);
    // The help file and topic that go with it.
    void SetHelp(std::wstring helpFile, long helpContext);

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

protected:
    // How an automation call marks an optional argument that the caller left out.
    static bool IsMissing(const VARIANT* v);
    // The thread's error information, which the caller of a failed method reads.
    static void SetThreadErrorInfo(const std::wstring& source, const std::wstring& description,
                                   const std::wstring& helpFile, long helpContext);
    // The part of Raise that takes its arguments into the error held, without raising it.
    void Keep(LONG number, const VARIANT* source, const VARIANT* description, const VARIANT* helpFile,
              const VARIANT* helpContext);
    ULONG References() const { return mReferences.load(); }

    long mNumber = 0;
    std::wstring mSource;
    std::wstring mDescription;
    std::wstring mHelpFile;
    long mHelpContext = 0;

private:
    std::atomic<ULONG> mReferences{1};
};

// An application object with one read-only property, EXEName, reached through IDispatch.
class SampleApplication : public IDispatch {
public:
    static ComPtr<SampleApplication> Create(std::wstring exeName);
    explicit SampleApplication(std::wstring exeName) : mExeName(std::move(exeName)) {}
    virtual ~SampleApplication() = default;  // Release deletes a derived object through this class
    SampleApplication(const SampleApplication&) = delete;
    SampleApplication& operator=(const SampleApplication&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argError) override;

protected:
    static constexpr DISPID kExeNameId = 1;
    // The value of EXEName, once Invoke has found the call to be a read of it.
    virtual HRESULT ReadExeName(VARIANT* result, EXCEPINFO* excepInfo);
    ULONG References() const { return mReferences.load(); }

    std::wstring mExeName;

private:
    std::atomic<ULONG> mReferences{1};
};

}  // namespace brisel3::samples
