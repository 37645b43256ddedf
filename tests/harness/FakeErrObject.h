#pragma once
// A client's error object for the tests: the sample client's error object (the real _ErrObject
// layout and the documented Raise behaviour) with a record of the Raise calls and switches that
// make it fail the way a real object can.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <optional>
#include <vector>

#include "SampleClientObjects.h"
#include "SeparateUnknown.h"
#include "shared/ComPtr.h"

namespace brisel3::test {

class FakeErrObject final : public samples::SampleErrObject {
public:
    static ComPtr<FakeErrObject> Create();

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

    using SampleErrObject::References;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP get_Number(LONG* value) override;
    STDMETHODIMP get_Source(BSTR* value) override;
    STDMETHODIMP get_Description(BSTR* value) override;
    STDMETHODIMP Raise(LONG Number, VARIANT* Source, VARIANT* Description, VARIANT* HelpFile,
                       VARIANT* HelpContext) override;

private:
    HRESULT Fail(HRESULT code) const;

    SeparateUnknown mSeparate{*this};
};

}  // namespace brisel3::test
