#pragma once
// The error handler object: collects the chain of procedures an error travels through and
// reports it in a message box, in the per-user log and in the machine's event log. A report reads
// the client's error through ClientObjects.h, composes its texts in ReportText.h from the
// CallStack.h entries, shows the box (unless the process runs unattended, Unattended.h), and
// hands the event to WriteReportEvent (log/EventLog.h) and the log entry to WriteLog
// (log/Lib_WriteLog.h).
#include <optional>
#include <string>

#include <ErrObject.h>
#include <PBrisel3.h>

#include "automation/DualObject.h"
#include "errorhandler/CallStack.h"
#include "shared/ComPtr.h"

namespace brisel3::errorhandler {

class CBrisel3 final : public automation::DualObject<_CBrisel3, IID__CBrisel3> {
public:
    // A new object with one reference, owned by the caller.
    static ComPtr<CBrisel3> Create();

    STDMETHODIMP Init(BSTR* xProjectName, IDispatch** xParentApp, _ErrObject** xParentErr) override;
    STDMETHODIMP Push(BSTR* sModule, BSTR* sProcedure) override;
    STDMETHODIMP Report() override;
    STDMETHODIMP PushReport(BSTR* sModule, BSTR* sProcedure) override;
    STDMETHODIMP PushRaise(BSTR* sModule, BSTR* sProcedure) override;
    STDMETHODIMP SetProjectName(BSTR* xProjectName) override;

    CBrisel3() = default;

private:
    void DoPush(BSTR* sModule, BSTR* sProcedure);
    void DoReport();
    _ErrObject& ParentErr() const;
    IDispatch& ParentApp() const;
    CallStack& Stack();

    std::wstring mProjectName;
    ComPtr<_ErrObject> mParentErr;
    ComPtr<IDispatch> mParentApp;
    std::optional<CallStack> mStack;
};

}  // namespace brisel3::errorhandler
