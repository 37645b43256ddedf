/*
 * Reads what a failed COM call leaves behind, in the thread's error object or in an EXCEPINFO, and
 * compares it with what a test expects. Both readers consume their source: one clears the thread's
 * error information, the other frees the texts. The early functions pass their texts through
 * WithTexts, which makes the call and then checks that the parameters were left alone.
 */
#include "ComExpectations.h"

#include "shared/UniqueBstr.h"

namespace brisel3::test {

namespace {

std::string Printed(std::wstring_view text) { return ::testing::PrintToString(std::wstring(text)); }

// The call gets the addresses of pa and pb, which are copies of the owners' pointers. A method
// that swaps a BSTR shows up as a changed pointer, one that writes into it as a changed view.
template <typename Call>
HRESULT WithTexts(std::wstring_view a, std::wstring_view b, Call&& call)
{
    UniqueBstr first(a), second(b);
    BSTR pa = first.get(), pb = second.get();
    const HRESULT hr = call(&pa, &pb);
    // Text parameters are read, never written back.
    EXPECT_EQ(pa, first.get());
    EXPECT_EQ(pb, second.get());
    EXPECT_EQ(first.view(), a);
    EXPECT_EQ(second.view(), b);
    return hr;
}

}  // namespace

std::optional<ThreadError> TakeErrorInfo()
{
    ThreadError e;
    // GetErrorInfo reports an absent error object with S_FALSE, which is a success code, so the
    // test is against S_OK and not SUCCEEDED.
    if (::GetErrorInfo(0, e.info.put()) != S_OK || !e.info) return std::nullopt;
    UniqueBstr source, description, helpFile;
    e.info->GetGUID(&e.guid);
    e.info->GetSource(source.put());
    e.info->GetDescription(description.put());
    e.info->GetHelpFile(helpFile.put());
    e.info->GetHelpContext(&e.helpContext);
    e.source = source.view();
    e.description = description.view();
    e.helpFile = helpFile.view();
    return e;
}

// The texts are freed whatever hr is, so info must be zeroed before the Invoke; otherwise stray
// pointers would be freed.
Exception TakeException(HRESULT hr, EXCEPINFO& info)
{
    Exception exception;
    if (hr == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        exception.scode = info.scode;
        exception.wCode = info.wCode;
        exception.source = UniqueBstr::View(info.bstrSource);
        exception.description = UniqueBstr::View(info.bstrDescription);
        exception.helpFile = UniqueBstr::View(info.bstrHelpFile);
        exception.helpContext = info.dwHelpContext;
    }
    ::SysFreeString(info.bstrSource);
    ::SysFreeString(info.bstrDescription);
    ::SysFreeString(info.bstrHelpFile);
    // Keeps a second TakeException on the same info from freeing the texts twice.
    info.bstrSource = info.bstrDescription = info.bstrHelpFile = nullptr;
    return exception;
}

::testing::AssertionResult Raised(HRESULT actual, HRESULT expected, std::wstring_view source,
                                  std::wstring_view description)
{
    // Taken before the HRESULT is compared, so a mismatch does not leave this call's error
    // information for the next check.
    const std::optional<ThreadError> e = TakeErrorInfo();
    auto failure = [&] {
        return ::testing::AssertionFailure() << std::hex << std::showbase << "HRESULT " << static_cast<unsigned long>(actual)
                                             << " (expected " << static_cast<unsigned long>(expected) << ")";
    };
    if (actual != expected) return failure();
    if (!e) return failure() << ", no error information";
    // The GUID, help file and help context play no part in the verdict.
    if (e->source != source || e->description != description)
        return failure() << ", source " << Printed(e->source) << " (expected " << Printed(source)
                         << "), description " << Printed(e->description) << " (expected " << Printed(description)
                         << ")";
    return ::testing::AssertionSuccess();
}

namespace early {

HRESULT Init(::_CBrisel3& object, IDispatch* application, _ErrObject* error, std::wstring_view project)
{
    // Init takes the address of each object pointer. These are the addresses of this function's
    // own parameters, so a pointer written back would not reach the caller.
    return WithTexts(project, L"", [&](BSTR* name, BSTR*) { return object.Init(name, &application, &error); });
}

HRESULT Push(::_CBrisel3& object, std::wstring_view module, std::wstring_view procedure)
{
    return WithTexts(module, procedure, [&](BSTR* m, BSTR* p) { return object.Push(m, p); });
}

HRESULT PushRaise(::_CBrisel3& object, std::wstring_view module, std::wstring_view procedure)
{
    return WithTexts(module, procedure, [&](BSTR* m, BSTR* p) { return object.PushRaise(m, p); });
}

HRESULT PushReport(::_CBrisel3& object, std::wstring_view module, std::wstring_view procedure)
{
    return WithTexts(module, procedure, [&](BSTR* m, BSTR* p) { return object.PushReport(m, p); });
}

HRESULT SetProjectName(::_CBrisel3& object, std::wstring_view name)
{
    // There is only one text to pass, so the second BSTR from WithTexts stays unused.
    return WithTexts(name, L"", [&](BSTR* n, BSTR*) { return object.SetProjectName(n); });
}

}  // namespace early

}  // namespace brisel3::test
