/*
 * Does the common work of the console samples: creating the COM server, writing text to stdout as
 * UTF-8 and describing failed calls. PrintOutcome joins the parts: it formats the HRESULT, asks
 * the object about error information, takes that from the thread and prints it through PrintLine
 * and Print.
 */
#include "SampleSupport.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace brisel3::samples {

HRESULT CreateByProgId(const IID& iid, void** object)
{
    CLSID clsid{};
    const HRESULT hr = ::CLSIDFromProgID(kProgId, &clsid);
    if (FAILED(hr)) return hr;
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

std::wstring ProgramBaseName()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so nothing is erased.
    name.erase(0, name.find_last_of(L"\\/") + 1);
    // Only the last extension goes: "a.b.exe" becomes "a.b".
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.erase(dot);
    return name;
}

void UseBinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

void Print(std::wstring_view text)
{
    // WideCharToMultiByte treats a length of 0 as an error.
    if (text.empty()) return;
    // This first call only measures, as UTF-8 may need more bytes than there are characters.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void PrintLine(std::wstring_view text)
{
    Print(text);
    Print(L"\n");
}

std::wstring Hex(HRESULT hr)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

long ErrorNumber(HRESULT hr)
{
    const auto code = static_cast<unsigned long>(hr);
    // 0x800A0035 gives 53; 0x80004005 has another upper half and stays whole, as -2147467259.
    return (code & 0xFFFF0000u) == 0x800A0000u ? static_cast<long>(code & 0xFFFFu) : static_cast<long>(hr);
}

std::optional<ErrorText> TakeErrorInfo()
{
    ComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so a second call finds nothing until
    // another error is set.
    if (::GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return std::nullopt;
    Bstr source, description;
    info->GetSource(source.put());
    info->GetDescription(description.put());
    return ErrorText{std::wstring(source.view()), std::wstring(description.view())};
}

void PrintOutcome(std::wstring_view what, HRESULT hr, IUnknown* object, const IID& iid)
{
    PrintLine(std::wstring(what) + L": HRESULT " + Hex(hr));
    if (SUCCEEDED(hr)) return;
    // A careful client asks whether the object sets error information before reading it.
    ComPtr<ISupportErrorInfo> supports;
    // InterfaceSupportsErrorInfo says no with S_FALSE, a success code, hence the comparison with
    // S_OK.
    if (!object ||
        FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(supports.GetAddressOf()))) ||
        supports->InterfaceSupportsErrorInfo(iid) != S_OK) {
        PrintLine(L"  (no error information)");
        return;
    }
    const auto info = TakeErrorInfo();
    if (!info) {
        PrintLine(L"  (no error information)");
        return;
    }
    PrintLine(L"  Err.Number: " + std::to_wstring(ErrorNumber(hr)));
    PrintLine(L"  Err.Source: " + info->source);
    PrintLine(L"  Err.Description: " + info->description);
}

}  // namespace brisel3::samples
