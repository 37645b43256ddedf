// The type library stored in the real DLL, read with the platform's type-library reader.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ErrObject.h>
#include <PBrisel3.h>

#include "InterfaceMethods.h"
#include "RealServer.h"
#include "shared/UniqueBstr.h"

namespace brisel3::test {
namespace {

constexpr bool k64Bit = sizeof(void*) == 8;

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    ::StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring Name(ITypeInfo* info, MEMBERID id = MEMBERID_NIL)
{
    UniqueBstr name;
    EXPECT_EQ(info->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr), S_OK);
    return std::wstring(name.view());
}

// Owners of the attribute blocks the reader hands out.
struct TypeAttr {
    TypeAttr(ITypeInfo* i) : info(i) { EXPECT_EQ(info->GetTypeAttr(&attr), S_OK); }
    ~TypeAttr() { if (attr) info->ReleaseTypeAttr(attr); }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    const TYPEATTR* operator->() const { return attr; }
    ITypeInfo* info;
    TYPEATTR* attr = nullptr;
};
struct FuncDesc {
    FuncDesc(ITypeInfo* i, UINT index) : info(i) { EXPECT_EQ(info->GetFuncDesc(index, &desc), S_OK); }
    ~FuncDesc() { if (desc) info->ReleaseFuncDesc(desc); }
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;
    const FUNCDESC* operator->() const { return desc; }
    ITypeInfo* info;
    FUNCDESC* desc = nullptr;
};

class TypeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::LoadTypeLibEx(RealDllPath().c_str(), REGKIND_NONE, library.put()), S_OK);
        ASSERT_EQ(library->GetTypeInfo(0, iface.put()), S_OK);
        ASSERT_EQ(library->GetTypeInfo(1, coclass.put()), S_OK);
        HREFTYPE vtableRef = 0;
        ASSERT_EQ(iface->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef), S_OK);
        ASSERT_EQ(iface->GetRefTypeInfo(vtableRef, vtable.put()), S_OK);
    }

    ComPtr<ITypeLib> library;
    ComPtr<ITypeInfo> iface;    // _CBrisel3 as a dispatch interface
    ComPtr<ITypeInfo> vtable;   // its dual vtable half
    ComPtr<ITypeInfo> coclass;  // CBrisel3
};

TEST_F(TypeLibraryTest, LibraryAttributesAndExactlyTwoTypeDescriptions)
{
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(GuidText(attr->guid), L"{91D44626-7B46-4DCB-815A-6CCACE9BB3C8}");
    EXPECT_EQ(attr->lcid, 0u);
    // The 64-bit build describes itself for Win64 so that both registrations coexist.
    EXPECT_EQ(attr->syskind, k64Bit ? SYS_WIN64 : SYS_WIN32);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, kNewestMethodVersion);
    // The reader adds LIBFLAG_FHASDISKIMAGE to a library loaded from a file; the stored flags are
    // checked in the resource test below.
    EXPECT_EQ(attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
    library->ReleaseTLibAttr(attr);

    UniqueBstr name, doc, helpFile;
    DWORD helpContext = 99;
    ASSERT_EQ(library->GetDocumentation(-1, name.put(), doc.put(), &helpContext, helpFile.put()), S_OK);
    EXPECT_EQ(name.view(), L"PBrisel3");
    EXPECT_EQ(doc.view(), L"");
    EXPECT_EQ(helpFile.view(), L"");
    EXPECT_EQ(helpContext, 0u);

    ASSERT_EQ(library->GetTypeInfoCount(), 2u);
    TYPEKIND kind{};
    ASSERT_EQ(library->GetTypeInfoType(0, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_DISPATCH);
    ASSERT_EQ(library->GetTypeInfoType(1, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_COCLASS);
    EXPECT_EQ(Name(iface.get()), L"_CBrisel3");
    EXPECT_EQ(Name(coclass.get()), L"CBrisel3");

    // Private classes are described nowhere.
    for (const wchar_t* privateName : {L"CStackElement", L"CRegSettings"}) {
        std::wstring buffer = privateName;
        BOOL found = TRUE;
        ASSERT_EQ(library->IsName(buffer.data(), 0, &found), S_OK);
        EXPECT_FALSE(found) << "described: " << std::string(buffer.begin(), buffer.end());
    }
}

TEST_F(TypeLibraryTest, InterfaceIsAHiddenDualNonextensibleAutomationInterface)
{
    const TypeAttr attr(iface.get());
    EXPECT_EQ(GuidText(attr->guid), L"{7CB9C4DE-FC22-46EC-B6E7-192D510615F7}");
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // Wine's reader drops TYPEFLAG_FOLEAUTOMATION from the dispatch half of a dual interface;
    // the stored flags (resource test below) and the vtable half carry the full 0x11D0.
    EXPECT_EQ(attr->wTypeFlags | TYPEFLAG_FOLEAUTOMATION, 0x11D0);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, kNewestMethodVersion);
    EXPECT_EQ(attr->cVars, 0);

    const TypeAttr vattr(vtable.get());
    EXPECT_EQ(vattr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(vattr->wTypeFlags, 0x11D0);
    EXPECT_EQ(vattr->wMajorVerNum, 1);
    EXPECT_EQ(vattr->wMinorVerNum, kNewestMethodVersion);
    // Exactly the methods of the table, and the vtable ends with the last one's slot.
    EXPECT_EQ(static_cast<std::size_t>(vattr->cFuncs), kInterfaceMethods.size());
    EXPECT_EQ(vattr->cVars, 0);
    EXPECT_EQ(vattr->cbSizeVft, (kInterfaceMethods.back().slot + 1) * sizeof(void*));

    // The base is IDispatch from the OLE Automation library, itself derived from IUnknown.
    HREFTYPE baseRef = 0;
    ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &baseRef), S_OK);
    ComPtr<ITypeInfo> base;
    ASSERT_EQ(vtable->GetRefTypeInfo(baseRef, base.put()), S_OK);
    {
        const TypeAttr battr(base.get());
        EXPECT_EQ(battr->guid, IID_IDispatch);
    }
    ASSERT_EQ(base->GetRefTypeOfImplType(0, &baseRef), S_OK);
    ComPtr<ITypeInfo> root;
    ASSERT_EQ(base->GetRefTypeInfo(baseRef, root.put()), S_OK);
    const TypeAttr rattr(root.get());
    EXPECT_EQ(rattr->guid, IID_IUnknown);
}

// Every method of the table, in vtable order, with its DISPID and slot; the count is the
// table's, so a method the table does not list fails as surely as a wrong DISPID.
TEST_F(TypeLibraryTest, EveryMethodWithItsDispidSlotAndByReferenceInOutParameters)
{
    {
        const TypeAttr attr(vtable.get());
        ASSERT_EQ(static_cast<std::size_t>(attr->cFuncs), kInterfaceMethods.size());
    }
    for (UINT i = 0; i < kInterfaceMethods.size(); ++i) {
        const InterfaceMethod& m = kInterfaceMethods[i];
        const std::string label(m.name.begin(), m.name.end());
        const FuncDesc f(vtable.get(), i);
        ASSERT_NE(f.desc, nullptr) << label;
        EXPECT_EQ(f->memid, m.dispid) << label;
        EXPECT_EQ(Name(vtable.get(), f->memid), m.name) << label;
        EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL) << label;
        EXPECT_EQ(f->invkind, INVOKE_FUNC) << label;
        EXPECT_EQ(f->callconv, CC_STDCALL) << label;
        EXPECT_EQ(f->wFuncFlags, 0) << label;
        EXPECT_EQ(f->cParamsOpt, 0) << label;
        EXPECT_EQ(f->oVft, static_cast<SHORT>(m.slot * sizeof(void*))) << label;
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT) << label;
        const auto parameters = m.Parameters();
        ASSERT_EQ(f->cParams, static_cast<SHORT>(parameters.size())) << label;

        std::vector<UniqueBstr> names(parameters.size() + 1);
        std::vector<BSTR> raw(names.size(), nullptr);
        UINT got = 0;
        ASSERT_EQ(vtable->GetNames(f->memid, raw.data(), static_cast<UINT>(raw.size()), &got), S_OK);
        for (std::size_t n = 0; n < raw.size(); ++n) *names[n].put() = raw[n];
        ASSERT_EQ(got, raw.size()) << label;

        for (SHORT p = 0; p < f->cParams; ++p) {
            const ELEMDESC& e = f->lprgelemdescParam[p];
            const std::wstring_view parameter = parameters[static_cast<std::size_t>(p)];
            EXPECT_EQ(names[static_cast<std::size_t>(p) + 1].view(), parameter) << label;
            EXPECT_EQ(e.paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT) << label << " " << p;
            ASSERT_EQ(e.tdesc.vt, VT_PTR) << label << " " << p;
            const TYPEDESC* target = e.tdesc.lptdesc;
            if (parameter == L"xParentApp") {
                EXPECT_EQ(target->vt, VT_DISPATCH);
            } else if (parameter == L"xParentErr") {
                ASSERT_EQ(target->vt, VT_PTR);
                EXPECT_EQ(target->lptdesc->vt, VT_USERDEFINED);
            } else {
                EXPECT_EQ(target->vt, VT_BSTR) << label << " " << p;
            }
        }

        // The dispatch view knows the same names and DISPIDs.
        std::wstring name(m.name);
        LPOLESTR names1[] = {name.data()};
        MEMBERID id = 0;
        EXPECT_EQ(iface->GetIDsOfNames(names1, 1, &id), S_OK) << label;
        EXPECT_EQ(id, m.dispid) << label;
    }

    // The dispatch view describes no method beyond IDispatch's and the table's.
    const TypeAttr dattr(iface.get());
    std::size_t own = 0;
    for (UINT i = 0; i < static_cast<UINT>(dattr->cFuncs); ++i) {
        const FuncDesc f(iface.get(), i);
        ASSERT_NE(f.desc, nullptr) << i;
        const std::wstring name = Name(iface.get(), f->memid);
        const std::string label(name.begin(), name.end());
        const auto row = std::find_if(kInterfaceMethods.begin(), kInterfaceMethods.end(),
                                      [&](const InterfaceMethod& m) { return m.name == name; });
        if (row == kInterfaceMethods.end()) {
            EXPECT_TRUE(name == L"QueryInterface" || name == L"AddRef" || name == L"Release" ||
                        name == L"GetTypeInfoCount" || name == L"GetTypeInfo" || name == L"GetIDsOfNames" ||
                        name == L"Invoke")
                << "a method the table does not list: " << label;
            continue;
        }
        ++own;
        EXPECT_EQ(f->memid, row->dispid) << label;
    }
    EXPECT_EQ(own, kInterfaceMethods.size());
}

TEST_F(TypeLibraryTest, ErrorObjectIsImportedFromTheVbaLibraryNotDeclaredAgain)
{
    const FuncDesc init(vtable.get(), 0);
    ASSERT_NE(init.desc, nullptr);
    ASSERT_EQ(init->cParams, 3);
    const TYPEDESC* pointee = init->lprgelemdescParam[2].tdesc.lptdesc->lptdesc;
    ASSERT_EQ(pointee->vt, VT_USERDEFINED);

    // Resolving the reference loads the VBA library that the harness registered.
    ComPtr<ITypeInfo> errObject;
    ASSERT_EQ(vtable->GetRefTypeInfo(pointee->hreftype, errObject.put()), S_OK);
    {
        const TypeAttr attr(errObject.get());
        EXPECT_EQ(GuidText(attr->guid), L"{A4C466B8-499F-101B-BB78-00AA00383CBB}");
        EXPECT_EQ(Name(errObject.get()), L"_ErrObject");
    }
    ComPtr<ITypeLib> vba;
    UINT index = 0;
    ASSERT_EQ(errObject->GetContainingTypeLib(vba.put(), &index), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(vba->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(GuidText(attr->guid), L"{000204EF-0000-0000-C000-000000000046}");
    EXPECT_EQ(attr->wMajorVerNum, 6);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    EXPECT_EQ(attr->lcid, 9u);
    vba->ReleaseTLibAttr(attr);

    ComPtr<ITypeInfo> own;
    EXPECT_EQ(library->GetTypeInfoOfGuid(IID__ErrObject, own.put()), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeLibraryTest, CoclassIsCreatableOnlyWithTheInterfaceAsDefault)
{
    const TypeAttr attr(coclass.get());
    EXPECT_EQ(GuidText(attr->guid), L"{7B61AA78-594A-48B3-A8C5-6AC8012409E7}");
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    ASSERT_EQ(attr->cImplTypes, 1);

    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    ComPtr<ITypeInfo> implemented;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, implemented.put()), S_OK);
    EXPECT_EQ(Name(implemented.get()), L"_CBrisel3");
}

// Clients built against the type library hold these three GUIDs: they never change.
TEST(FrozenGuids, LibraryInterfaceAndClassKeepTheirIdentities)
{
    EXPECT_EQ(GuidText(LIBID_PBrisel3), L"{91D44626-7B46-4DCB-815A-6CCACE9BB3C8}");
    EXPECT_EQ(GuidText(IID__CBrisel3), L"{7CB9C4DE-FC22-46EC-B6E7-192D510615F7}");
    EXPECT_EQ(GuidText(CLSID_CBrisel3), L"{7B61AA78-594A-48B3-A8C5-6AC8012409E7}");

    ComPtr<ITypeLib> library;
    ASSERT_EQ(::LoadTypeLibEx(RealDllPath().c_str(), REGKIND_NONE, library.put()), S_OK);
    for (const GUID* guid : {&IID__CBrisel3, &CLSID_CBrisel3}) {
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(library->GetTypeInfoOfGuid(*guid, info.put()), S_OK) << std::string(GuidText(*guid).begin(), GuidText(*guid).end());
    }
}

// The library is resource TYPELIB 1, language neutral, and records its two imports by file name.
TEST(TypeLibraryResource, StoredAsTypelibOneLanguageNeutral)
{
    RealServer server;
    HRSRC resource = ::FindResourceExW(server.Module(), L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    ASSERT_NE(resource, nullptr);
    const DWORD size = ::SizeofResource(server.Module(), resource);
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(server.Module(), resource)));
    ASSERT_NE(bytes, nullptr);
    const std::string tlb(bytes, size);
    ASSERT_GE(tlb.size(), 0x100u);
    EXPECT_EQ(tlb.substr(0, 4), "MSFT");
    EXPECT_NE(tlb.find("VBA6.DLL"), std::string::npos);
    EXPECT_NE(tlb.find("stdole2.tlb"), std::string::npos);

    // The stored header and type descriptions, as the file format lays them out: the header's
    // system kind (low nibble of its variant flags) and library flags, then each type
    // description's flags in the type-info table that the first segment entry points to.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, tlb.data() + at, 4);
        return v;
    };
    const std::uint32_t varFlags = u32(0x14);
    EXPECT_EQ(varFlags & 0xF, static_cast<std::uint32_t>(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32));
    EXPECT_EQ(u32(0x1C), 0u) << "library flags";
    const std::uint32_t typeCount = u32(0x20);
    ASSERT_EQ(typeCount, 2u);
    const std::size_t offsets = 0x54 + ((varFlags & 0x100) ? 4 : 0);
    const std::size_t segments = offsets + 4 * typeCount;
    const std::size_t typeInfoTable = u32(segments);
    const std::uint32_t expectedFlags[] = {0x11D0, TYPEFLAG_FCANCREATE};
    for (std::uint32_t i = 0; i < typeCount; ++i) {
        const std::size_t base = typeInfoTable + u32(offsets + 4 * i);
        ASSERT_LE(base + 0x34, tlb.size());
        EXPECT_EQ(u32(base + 0x30), expectedFlags[i]) << "type description " << i;
    }
}

}  // namespace
}  // namespace brisel3::test
