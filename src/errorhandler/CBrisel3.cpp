#include "errorhandler/CBrisel3.h"

#include <windows.h>

#include <memory>
#include <new>

#include "errorhandler/ClientObjects.h"
#include "errorhandler/EventStrings.h"
#include "errorhandler/ReportText.h"
#include "errorhandler/Unattended.h"
#include "log/EventLog.h"
#include "log/Lib_WriteLog.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"
#include "shared/UniqueBstr.h"

namespace brisel3::errorhandler {

namespace {

// Text parameters arrive by reference; a null pointer or a null BSTR is the empty text.
std::wstring_view TextParameter(const BSTR* text) noexcept { return text ? UniqueBstr::View(*text) : std::wstring_view(); }

// An object parameter as the interface it is called through, asked of the object itself: a
// dispatcher may hand any object through as it is, an IUnknown among them. Nothing for a null
// object; an object without the interface is a type mismatch.
template <typename Interface, typename Passed>
ComPtr<Interface> ObjectParameter(Passed* const* object, const IID& iid)
{
    ComPtr<Interface> asked;
    if (object && *object && FAILED((*object)->QueryInterface(iid, asked.put_void()))) RaiseError(err::TypeMismatch);
    return asked;
}

constexpr wchar_t kReportBoxTitle[] = L"Ekro Error";

// Shows the report in a box with one OK button, no icon, above every window (MB_OK |
// MB_SYSTEMMODAL), and waits until it is closed. Which button closed it does not matter.
void ShowReportBox(const std::wstring& text)
{
    ::MessageBoxW(nullptr, text.c_str(), kReportBoxTitle, MB_OK | MB_SYSTEMMODAL);
}

// Local date and time read in one call, so the two cannot straddle midnight.
LocalDateTime CurrentLocalDateTime()
{
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace

ComPtr<CBrisel3> CBrisel3::Create() { return ComPtr<CBrisel3>::Attach(std::make_unique<CBrisel3>().release()); }

STDMETHODIMP CBrisel3::Init(BSTR* /*xProjectName*/, IDispatch** xParentApp, _ErrObject** xParentErr)
{
    return Method([&] {
        // Both are asked before either is kept: a failed Init keeps the earlier objects.
        ComPtr<_ErrObject> parentErr = ObjectParameter<_ErrObject>(xParentErr, IID__ErrObject);
        ComPtr<IDispatch> parentApp = ObjectParameter<IDispatch>(xParentApp, IID_IDispatch);
        mParentErr = std::move(parentErr);
        mParentApp = std::move(parentApp);
        mStack.emplace();
    });
}

STDMETHODIMP CBrisel3::Push(BSTR* sModule, BSTR* sProcedure)
{
    return Method([&] { DoPush(sModule, sProcedure); });
}

STDMETHODIMP CBrisel3::Report()
{
    return Method([&] { DoReport(); });
}

STDMETHODIMP CBrisel3::PushReport(BSTR* sModule, BSTR* sProcedure)
{
    return Method([&] {
        DoPush(sModule, sProcedure);
        DoReport();
        mStack.emplace();
    });
}

STDMETHODIMP CBrisel3::PushRaise(BSTR* sModule, BSTR* sProcedure)
{
    return Method([&] {
        DoPush(sModule, sProcedure);
        ComPtr<_ErrObject> parentErr(&ParentErr());
        const long number = ReadErrorNumber(*parentErr.get());
        RaiseAgain(*parentErr.get(), number);
    });
}

STDMETHODIMP CBrisel3::SetProjectName(BSTR* xProjectName)
{
    return Method([&] { mProjectName = TextParameter(xProjectName); });
}

void CBrisel3::DoPush(BSTR* sModule, BSTR* sProcedure)
{
    Stack().Append(TextParameter(sModule), TextParameter(sProcedure));
}

void CBrisel3::DoReport()
{
    // Hold the client's objects for the whole report: a call that arrives while the box is
    // open may replace them.
    ComPtr<_ErrObject> parentErr(&ParentErr());
    const long number = ReadErrorNumber(*parentErr.get());
    const std::wstring source = ReadErrorSource(*parentErr.get());
    ComPtr<IDispatch> parentApp(&ParentApp());
    const std::wstring exeName = ReadExeName(*parentApp.get());
    const std::wstring description = ReadErrorDescription(*parentErr.get());

    const CallStack& stack = Stack();
    if (stack.Count() > kMaxReportedStackEntries) RaiseError(err::Overflow);
    const ReportedError error{number, source, exeName, description};
    const std::wstring report = ComposeReportText(error, stack);
    // The event's copy of the stack as the box shows it; the event never fails the report, so
    // where memory runs out for it the event goes without its stack, or without itself below.
    CallStack eventStack;
    try {
        eventStack = EventStackEntries(stack);
    } catch (const std::bad_alloc&) {
    }

    // Where no one can see the box, the report goes on as if OK had been pressed at once.
    if (!RunsUnattended()) ShowReportBox(report);

    const std::wstring entry = ComposeLogEntry(CurrentLocalDateTime(), mProjectName, report);
    // The event goes out with the log entry, first, so that it is written even when the log
    // file cannot be; the event log never fails the report.
    try {
        log::WriteReportEvent(ComposeEventStrings(mProjectName, error, eventStack, report).Pointers());
    } catch (const std::bad_alloc&) {
    }
    log::WriteLog(entry);
}

_ErrObject& CBrisel3::ParentErr() const
{
    if (!mParentErr) RaiseError(err::ObjectNotSet);
    return *mParentErr.get();
}

IDispatch& CBrisel3::ParentApp() const
{
    if (!mParentApp) RaiseError(err::ObjectNotSet);
    return *mParentApp.get();
}

CallStack& CBrisel3::Stack()
{
    if (!mStack) RaiseError(err::ObjectNotSet);
    return *mStack;
}

}  // namespace brisel3::errorhandler
