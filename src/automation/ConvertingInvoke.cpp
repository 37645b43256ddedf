/*
 * Carries out a method call by hand: it looks up the method's description, sorts its parameters
 * into text and object references, converts the caller's arguments to match and calls through the
 * vtable. The description is judged first, and a method that does not fit goes to
 * ITypeInfo::Invoke with the original arguments. After that point each failure is answered here.
 * Converted values live in local arrays that must stay in place until the call returns, because
 * the method receives addresses into them.
 */
#include "automation/ConvertingInvoke.h"

#include <oleauto.h>

#include <optional>
#include <vector>

#include "automation/Boundary.h"
#include "shared/ComPtr.h"
#include "shared/UniqueBstr.h"

namespace brisel3::automation {

namespace {

enum class ParameterKind { Text, Object };

std::optional<ParameterKind> KindOf(const TYPEDESC& type)
{
    // The nesting of VT_PTR decides: VT_PTR to VT_BSTR is text, and VT_PTR to VT_PTR to
    // VT_USERDEFINED is an object reference. A BSTR passed by value has no VT_PTR, so it yields
    // nothing and the whole method goes to the dispatcher.
    if (type.vt != VT_PTR) return std::nullopt;
    const TYPEDESC& pointee = *type.lptdesc;
    if (pointee.vt == VT_BSTR) return ParameterKind::Text;
    if (pointee.vt == VT_DISPATCH) return ParameterKind::Object;  // IDispatch** as the library records it
    if (pointee.vt != VT_PTR) return std::nullopt;
    const VARTYPE object = pointee.lptdesc->vt;
    if (object == VT_USERDEFINED || object == VT_DISPATCH) return ParameterKind::Object;
    return std::nullopt;
}

// The FUNCDESC of one method, released with the owner.
class Function {
public:
    // Keeps only a reference to info, which must outlive this object because the destructor
    // releases the description through it.
    Function(ITypeInfo& info, MEMBERID id) : mInfo(info)
    {
        TYPEATTR* attributes = nullptr;
        if (FAILED(info.GetTypeAttr(&attributes))) return;
        const WORD count = attributes->cFuncs;
        info.ReleaseTypeAttr(attributes);
        for (UINT i = 0; i < count && !mDesc; ++i) {
            if (FAILED(info.GetFuncDesc(i, &mDesc))) return;
            // A description that does not match is released and cleared at once, since the loop
            // condition and the destructor both take a non-null mDesc as the one to keep.
            if (mDesc->memid != id) {
                info.ReleaseFuncDesc(mDesc);
                mDesc = nullptr;
            }
        }
    }
    ~Function()
    {
        if (mDesc) mInfo.ReleaseFuncDesc(mDesc);
    }
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;
    const FUNCDESC* operator->() const { return mDesc; }
    explicit operator bool() const { return mDesc != nullptr; }

private:
    ITypeInfo& mInfo;
    FUNCDESC* mDesc = nullptr;
};

// The position in rgvarg of the argument for parameter `index`, if the caller passed one.
std::optional<UINT> ArgumentFor(const DISPPARAMS& params, UINT index)
{
    for (UINT k = 0; k < params.cNamedArgs; ++k)
        if (params.rgdispidNamedArgs[k] == static_cast<DISPID>(index)) return k;
    // Positional arguments are stored last to first, behind the named ones. With cArgs 3 and
    // cNamedArgs 1, parameter 0 is at position 2 and parameter 1 at position 1, while position 0
    // holds the named one. The subtraction needs cNamedArgs to be no larger than cArgs, which the
    // caller checks first.
    const UINT positional = params.cArgs - params.cNamedArgs;
    if (index < positional) return params.cArgs - 1 - index;
    return std::nullopt;
}

// One converted argument: the address the method receives, and what it may point into.
struct Converted {
    // May point at textPointer or objectPointer in this same struct, so a Converted must not be
    // moved or copied once Convert has filled it.
    void* address = nullptr;
    UniqueBstr text;
    BSTR textPointer = nullptr;
    ComPtr<IDispatch> object;
    IDispatch* objectPointer = nullptr;
};

// The dispatcher's conversions: the exact reference is passed on, a value of the parameter's
// type by the address of the caller's slot, other values to text by the usual coercion, an
// IUnknown to IDispatch by QueryInterface; anything else is a type mismatch.
bool Convert(VARIANT& argument, ParameterKind kind, Converted& out)
{
    const VARTYPE vt = V_VT(&argument);
    if (kind == ParameterKind::Text) {
        if (vt == (VT_BYREF | VT_BSTR)) {
            out.address = V_BSTRREF(&argument);
            return true;
        }
        if (vt == VT_BSTR) {
            out.address = &V_BSTR(&argument);
            return true;
        }
        // Other by-reference values, such as VT_BYREF | VT_VARIANT, are a mismatch; only plain
        // values are coerced.
        if (vt & VT_BYREF) return false;
        VARIANT text;
        ::VariantInit(&text);
        // A VT_I4 of 42 becomes the text "42". The result goes into a separate VARIANT, so the
        // caller's argument keeps its type and value.
        if (FAILED(::VariantChangeType(&text, &argument, 0, VT_BSTR))) return false;
        out.text = UniqueBstr::Attach(V_BSTR(&text));
        out.textPointer = out.text.get();
        out.address = &out.textPointer;
        return true;
    }
    if (vt == (VT_BYREF | VT_DISPATCH)) {
        out.address = V_DISPATCHREF(&argument);
        return true;
    }
    if (vt == VT_DISPATCH) {
        out.address = &V_DISPATCH(&argument);
        return true;
    }
    if (vt == VT_UNKNOWN) {
        // A null IUnknown skips the query and is passed on as a null IDispatch pointer.
        if (V_UNKNOWN(&argument) && FAILED(V_UNKNOWN(&argument)->QueryInterface(IID_IDispatch, out.object.put_void())))
            return false;
        out.objectPointer = out.object.get();
        out.address = &out.objectPointer;
        return true;
    }
    return false;
}

// EXCEPINFO as the dispatcher fills it for a method that failed: its HRESULT and the error
// information it set, which it takes from the thread. A caller that passed no EXCEPINFO reads
// that error information itself, so it stays.
void FillException(HRESULT failure, EXCEPINFO* excepInfo)
{
    if (!excepInfo) return;
    ComPtr<IErrorInfo> error;
    // GetErrorInfo empties the thread's slot and returns S_FALSE when there was nothing in it;
    // scode is filled in either way.
    if (::GetErrorInfo(0, error.put()) != S_OK) error.reset();
    *excepInfo = EXCEPINFO{};
    excepInfo->scode = failure;
    if (!error) return;
    error->GetSource(&excepInfo->bstrSource);
    error->GetDescription(&excepInfo->bstrDescription);
    error->GetHelpFile(&excepInfo->bstrHelpFile);
    error->GetHelpContext(&excepInfo->dwHelpContext);
}

}  // namespace

HRESULT InvokeConvertingArguments(ITypeInfo& info, IUnknown* object, MEMBERID id, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) noexcept
{
    const auto dispatcher = [&] { return info.Invoke(object, id, flags, params, result, excepInfo, argError); };
    return ConvertExceptions(DispatcherErrors{}, [&]() -> HRESULT {
        const Function function(info, id);
        // The call below needs a vtable offset, so unknown ids, property accessors and functions
        // of other kinds go to the dispatcher.
        if (!function || (function->funckind != FUNC_PUREVIRTUAL && function->funckind != FUNC_VIRTUAL) || function->invkind != INVOKE_FUNC) return dispatcher();
        std::vector<ParameterKind> kinds;
        for (SHORT p = 0; p < function->cParams; ++p) {
            const std::optional<ParameterKind> kind = KindOf(function->lprgelemdescParam[p].tdesc);
            if (!kind) return dispatcher();
            kinds.push_back(*kind);
        }

        // The caller's flags and arguments are checked only after the last fallback, so a method
        // left to the dispatcher gets the dispatcher's own verdict on them.
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (!params) return E_INVALIDARG;
        if (params->cArgs != kinds.size()) return DISP_E_BADPARAMCOUNT;
        if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;

        // The arrays get their full size here and never grow: passedPointers points into passed,
        // and passed may point into converted, so a reallocation would leave the method with
        // dangling addresses.
        std::vector<Converted> converted(kinds.size());
        std::vector<VARIANTARG> passed(kinds.size());
        std::vector<VARIANTARG*> passedPointers(kinds.size());
        std::vector<VARTYPE> types(kinds.size());
        for (UINT i = 0; i < kinds.size(); ++i) {
            const std::optional<UINT> at = ArgumentFor(*params, i);
            // Matching counts do not rule this out: with two arguments, one of them named 5,
            // parameter 1 has neither a name nor a position.
            if (!at) {
                if (argError) *argError = i;
                return DISP_E_PARAMNOTFOUND;
            }
            if (!Convert(params->rgvarg[*at], kinds[i], converted[i])) {
                // This is the position in rgvarg, not the parameter's index: of three positional
                // arguments, a bad first one reports 2.
                if (argError) *argError = *at;
                return DISP_E_TYPEMISMATCH;
            }
            // DispCallFunc passes a VT_BYREF value as the bare pointer, which is what a BSTR* or
            // IDispatch** parameter expects. These arrays run in parameter order, unlike rgvarg.
            types[i] = static_cast<VARTYPE>(VT_BYREF | (kinds[i] == ParameterKind::Text ? VT_BSTR : VT_DISPATCH));
            ::VariantInit(&passed[i]);
            V_VT(&passed[i]) = types[i];
            V_BYREF(&passed[i]) = converted[i].address;
            passedPointers[i] = &passed[i];
        }

        VARIANT returned;
        ::VariantInit(&returned);
        // The return type VT_ERROR puts the method's own HRESULT into returned, while called only
        // tells whether the call could be made.
        const HRESULT called = ::DispCallFunc(object, function->oVft, function->callconv, VT_ERROR,
                                              static_cast<UINT>(kinds.size()), types.data(), passedPointers.data(), &returned);
        if (FAILED(called)) return called;
        const HRESULT outcome = V_ERROR(&returned);
        if (FAILED(outcome)) {
            FillException(outcome, excepInfo);
            return DISP_E_EXCEPTION;
        }
        // Other success codes of the method, such as S_FALSE, also end as S_OK.
        return S_OK;
    });
}

}  // namespace brisel3::automation
