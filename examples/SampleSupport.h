#pragma once
// What the sample clients share: a COM apartment for main(), the error handler created by its
// ProgID as a client program creates it, an owned BSTR, and printing of HRESULTs and error
// information. Needs only the Windows SDK, COM and the header generated from PBrisel3.idl.
#include <windows.h>
#include <oaidl.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <string_view>

#include <PBrisel3.h>

namespace brisel3::samples {

using Microsoft::WRL::ComPtr;

inline constexpr wchar_t kProgId[] = L"PBrisel3.CBrisel3";

// A single-threaded apartment for the calling thread, as classic client programs have.
class Apartment {
public:
    Apartment() : mHr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment()
    {
        if (SUCCEEDED(mHr)) ::CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    HRESULT Result() const { return mHr; }

private:
    HRESULT mHr;
};

// A BSTR that this program owns and frees.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text)
        : mText(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    ~Bstr() { ::SysFreeString(mText); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return mText; }
    // Out parameter for calls that hand back a new BSTR.
    BSTR* put()
    {
        ::SysFreeString(mText);
        mText = nullptr;
        return &mText;
    }
    // A null BSTR is the empty text.
    static std::wstring_view View(BSTR text)
    {
        return text ? std::wstring_view(text, ::SysStringLen(text)) : std::wstring_view();
    }
    std::wstring_view view() const { return View(mText); }

private:
    BSTR mText = nullptr;
};

// CLSIDFromProgID, then CoCreateInstance of an in-process server, asking for iid.
HRESULT CreateByProgId(const IID& iid, void** object);

template <typename T>
HRESULT CreateHandler(const IID& iid, ComPtr<T>& handler)
{
    return CreateByProgId(iid, reinterpret_cast<void**>(handler.ReleaseAndGetAddressOf()));
}

// The running program's file name without folder and extension, as a client's EXEName.
std::wstring ProgramBaseName();

// stdout without CR insertion, so the samples print the same bytes everywhere.
void UseBinaryStdout();
void Print(std::wstring_view text);
void PrintLine(std::wstring_view text = {});

std::wstring Hex(HRESULT hr);
// The error number a classic client reads from an HRESULT: N for 0x800A0000 + N.
long ErrorNumber(HRESULT hr);

struct ErrorText {
    std::wstring source;
    std::wstring description;
};

// Takes the thread's error information after a failed call (GetErrorInfo).
std::optional<ErrorText> TakeErrorInfo();

// Prints "<what>: HRESULT 0x........" and, for a failure, what the error information says.
void PrintOutcome(std::wstring_view what, HRESULT hr, IUnknown* object, const IID& iid);

}  // namespace brisel3::samples
