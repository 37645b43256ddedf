// Registration-free use: a client activation context that depends on the Brisel3.X assembly
// beside the DLL creates the object by CLSID and by ProgID with nothing registered.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "ComExpectations.h"
#include "RealServer.h"
#include "TestFiles.h"

namespace brisel3::test {
namespace {

constexpr const char* kArchitecture = sizeof(void*) == 8 ? "amd64" : "x86";

class ActivationContext {
public:
    ActivationContext(const std::wstring& manifest, const std::wstring& assemblyFolder)
    {
        ACTCTXW ctx{};
        ctx.cbSize = sizeof ctx;
        // Private assemblies are probed for in the application folder: the DLL's folder here.
        ctx.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID | ACTCTX_FLAG_APPLICATION_NAME_VALID;
        ctx.lpSource = manifest.c_str();
        ctx.lpAssemblyDirectory = assemblyFolder.c_str();
        ctx.lpApplicationName = assemblyFolder.c_str();
        mContext = ::CreateActCtxW(&ctx);
        if (mContext != INVALID_HANDLE_VALUE && !::ActivateActCtx(mContext, &mCookie)) mCookie = 0;
    }
    ~ActivationContext()
    {
        if (mCookie) ::DeactivateActCtx(0, mCookie);
        if (mContext != INVALID_HANDLE_VALUE) ::ReleaseActCtx(mContext);
    }
    ActivationContext(const ActivationContext&) = delete;
    ActivationContext& operator=(const ActivationContext&) = delete;
    bool Active() const { return mCookie != 0; }

private:
    HANDLE mContext = INVALID_HANDLE_VALUE;  // released by ReleaseActCtx, not CloseHandle
    ULONG_PTR mCookie = 0;
};

TEST(SideBySide, ManifestBesideTheDllNamesTheClassAndTypeLibrary)
{
    const std::wstring manifestPath = FolderFromEnvironment(L"BRISEL3_BIN") + L"Brisel3.X.manifest";
    const std::string manifest = ReadBytes(manifestPath);
    for (const std::string& part :
         {std::string("<assemblyIdentity name=\"Brisel3.X\" version=\"" BRISEL3_ASSEMBLY_VERSION
                      "\" type=\"win32\" processorArchitecture=\"") +
              kArchitecture + "\"/>",
          std::string("<file name=\"Brisel3.dll\">"),
          std::string("<comClass clsid=\"{7B61AA78-594A-48B3-A8C5-6AC8012409E7}\" threadingModel=\"Apartment\""),
          std::string("progid=\"PBrisel3.CBrisel3\" tlbid=\"{91D44626-7B46-4DCB-815A-6CCACE9BB3C8}\"/>"),
          std::string("<typelib tlbid=\"{91D44626-7B46-4DCB-815A-6CCACE9BB3C8}\" version=\"1.0\" helpdir=\"\"/>")}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

TEST(SideBySide, ClientWithAnApplicationManifestCreatesTheObjectWithNothingRegistered)
{
    RegistrationSnapshot snapshot;
    RealServer server;
    ASSERT_EQ(server.Unregister(), S_OK);
    server.Unload();

    // Without the activation context the class is unknown.
    ComPtr<IUnknown> object;
    ASSERT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
              REGDB_E_CLASSNOTREG);

    TempFolder folder;
    const std::wstring clientManifest = folder.Path() + L"client.manifest";
    WriteBytes(clientManifest,
               std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
                           "  <dependency><dependentAssembly>\r\n"
                           "    <assemblyIdentity name=\"Brisel3.X\" version=\"" BRISEL3_ASSEMBLY_VERSION
                           "\" type=\"win32\" processorArchitecture=\"") +
                   kArchitecture +
                   "\"/>\r\n"
                   "  </dependentAssembly></dependency>\r\n"
                   "</assembly>\r\n");
    ActivationContext context(clientManifest, FolderFromEnvironment(L"BRISEL3_BIN"));
    ASSERT_TRUE(context.Active()) << ::GetLastError();

    ComPtr<_CBrisel3> byClsid;
    ASSERT_EQ(::CoCreateInstance(CLSID_CBrisel3, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, byClsid.put_void()), S_OK);
    CLSID fromProgId{};
    ASSERT_EQ(::CLSIDFromProgID(L"PBrisel3.CBrisel3", &fromProgId), S_OK);
    // Wine answers a ProgID of the activation context with an alias CLSID of its own making,
    // which creation then resolves to the manifest's class; so only creation is compared.
    ComPtr<_CBrisel3> byProgId;
    ASSERT_EQ(::CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID__CBrisel3, byProgId.put_void()), S_OK);
    EXPECT_NE(byClsid.get(), byProgId.get());

    // The object came from the DLL the manifest sits beside, and works.
    wchar_t loaded[MAX_PATH] = {};
    ::GetModuleFileNameW(::GetModuleHandleW(L"Brisel3.dll"), loaded, MAX_PATH);
    EXPECT_EQ(_wcsicmp(loaded, RealDllPath().c_str()), 0);
    EXPECT_EQ(byClsid->Report(), kObjectNotSet);
}

}  // namespace
}  // namespace brisel3::test
