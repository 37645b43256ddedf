// What the DLL file itself presents: its export and import directories and its version resource.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RealServer.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {
namespace {

// Walks the mapped module from its DOS header to the export directory. The addresses in the
// headers are offsets from the module's base, so base is added before one is followed.
TEST(DllExports, FourServerFunctionsByNameWithFixedOrdinalsAndNothingElse)
{
    RealServer server;
    const auto* base = reinterpret_cast<const BYTE*>(server.Module());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero address means that the image has no export directory; going on would read the DOS
    // header as one.
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);

    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "Brisel3.dll");
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 4u);
    ASSERT_EQ(exports->NumberOfNames, 4u);

    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    std::map<std::string, DWORD> byName;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        // The ordinal table holds indexes into the function table, counted from 0, and the public
        // ordinal adds Base. With Base 1, index 1 becomes ordinal 2, the one expected for
        // DllGetClassObject.
        const DWORD ordinal = exports->Base + ordinals[i];
        byName[reinterpret_cast<const char*>(base + names[i])] = ordinal;
        EXPECT_NE(functions[ordinals[i]], 0u);
    }
    const std::map<std::string, DWORD> expected = {
        {"DllCanUnloadNow", 1}, {"DllGetClassObject", 2}, {"DllRegisterServer", 3}, {"DllUnregisterServer", 4}};
    // Comparing the whole maps catches a missing name, an additional one and a changed ordinal
    // alike.
    EXPECT_EQ(byName, expected);

    // The ordinals reach the same functions as the names.
    for (const auto& [name, ordinal] : expected) {
        // GetProcAddress takes an ordinal in the low word of the name pointer with the rest zero,
        // hence the cast through ULONG_PTR.
        EXPECT_EQ(::GetProcAddress(server.Module(), name.c_str()),
                  ::GetProcAddress(server.Module(), reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal))))
            << name;
    }
}

// The libraries the loader brings in with the DLL are the system's known libraries only, which
// it takes from the system folder whatever lies beside the client program; none is loaded
// later by delay-load. (The one library loaded at run time goes by its full path.)
TEST(DllImports, OnlyKnownSystemLibrariesAndNoDelayLoad)
{
    RealServer server;
    const auto* base = reinterpret_cast<const BYTE*>(server.Module());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    std::set<std::string> imported;
    // The import table carries no count; it ends with a zeroed descriptor, which the test of Name
    // detects.
    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); import->Name; ++import) {
        std::string name = reinterpret_cast<const char*>(base + import->Name);
        // Module names are matched without regard to case, so they are lowered before the
        // comparison. The unsigned char parameter keeps tolower defined for characters above 127.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        imported.insert(name);
    }
    EXPECT_EQ(imported, (std::set<std::string>{"advapi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
                                                "user32.dll"}));
    // A zero address in this directory entry means that the image has no delay-load table.
    EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress, 0u);
}

// Reads the version block from the DLL's file, without loading the module, and keeps it in block
// for the tests. VerQueryValueW hands out pointers into that buffer, so it must stay unchanged
// while they are in use.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override
    {
        DWORD handle = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
        // Size 0 means failure or no version resource. A fatal failure in SetUp also keeps the
        // test body from running on an empty block.
        ASSERT_GT(size, 0u);
        block.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    }
    // A value of the string table, or nothing when it is absent.
    bool Query(const std::wstring& name, std::wstring& value)
    {
        void* data = nullptr;
        UINT length = 0;
        // The key 040904B0 joins the language 0x0409 and the code page 0x04B0, the pair that the
        // translation test finds in the block.
        if (!::VerQueryValueW(block.data(), (L"\\StringFileInfo\\040904B0\\" + name).c_str(), &data, &length)) return false;
        const auto* text = static_cast<const wchar_t*>(data);
        // The length counts characters and can include the terminating null, which is dropped
        // here. Length 0 is tested first, because text[length - 1] would otherwise read before the
        // start.
        value.assign(text, length > 0 && text[length - 1] == L'\0' ? length - 1 : length);
        // Cuts the value at the first null still inside it, so padding cannot make two equal texts
        // differ.
        value.resize(wcsnlen(value.c_str(), value.size()));
        return true;
    }

    std::wstring path = RealDllPath();
    std::string block;
};

TEST_F(VersionResource, FixedPartAndTranslation)
{
    void* data = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", &data, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(data);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor one, so 0x00010000 stands for
    // 1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);

    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &length));
    // Four bytes are one pair of language and code page; a second translation would make it eight.
    ASSERT_EQ(length, 4u);
    const auto* translation = static_cast<const WORD*>(data);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);

    // One version resource, US English.
    RealServer server;
    // Type 16 is RT_VERSION, and language 1033 is 0x0409 in decimal, the same as in the
    // translation above.
    EXPECT_NE(::FindResourceExW(server.Module(), MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), 1033), nullptr);
}

TEST_F(VersionResource, StringTableIncludingTheEmptySelfRegistrationMark)
{
    const std::pair<const wchar_t*, const wchar_t*> fields[] = {
        {L"CompanyName", L"_"},           {L"ProductName", L"Brisel3"},  {L"FileVersion", L"1.00"},
        {L"ProductVersion", L"1.00"},     {L"InternalName", L"Brisel3"}, {L"OriginalFilename", L"Brisel3.dll"},
        {L"OLESelfRegister", L""},
    };
    for (const auto& [name, expected] : fields) {
        // The preset text tells an absent field from one that is present but empty: Query leaves
        // value alone when it fails, and OLESelfRegister has to come back as an empty string.
        std::wstring value = L"<absent>";
        EXPECT_TRUE(Query(name, value)) << std::string(name, name + wcslen(name));
        EXPECT_EQ(value, expected) << std::string(name, name + wcslen(name));
    }
    std::wstring value;
    EXPECT_FALSE(Query(L"NoSuchField", value));
}

// The message table that renders the "Ekro" events: event ID 1000 with error severity, whose
// message is its one insertion string and nothing else. Event Viewer loads the file as data,
// whatever its own bitness, so the other bitness's DLL is read too where it is built.
TEST(MessageTable, RendersTheReportEventAsItsInsertionString)
{
    // The two top bits give error severity and the low word 0x03E8 is 1000, the event ID. The
    // message is looked up by the full 32-bit value.
    constexpr DWORD kReportEvent = 0xC00003E8;
    // The percent sign checks that inserted text is not itself read as a format, and the last
    // characters of that line check that text outside ASCII survives.
    const std::wstring text = L"Project: Payroll\r\nError number: 53\r\nSource: 100% (x) \x00E9\x4E2D\r\nCall stack:";
    std::vector<std::wstring> paths = {RealDllPath()};
    // The peer folder is optional: without the variable, or without a DLL in that folder, only the
    // DLL under test is read.
    if (const wchar_t* peer = ::_wgetenv(L"BRISEL3_PEER_BIN"); peer && *peer) {
        const std::wstring peerDll = WindowsPath(peer) + L"\\Brisel3.dll";
        if (::GetFileAttributesW(peerDll.c_str()) != INVALID_FILE_ATTRIBUTES) paths.push_back(peerDll);
    }
    for (const std::wstring& path : paths) {
        UniqueLibrary module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module) << ::GetLastError();
        // With FORMAT_MESSAGE_ARGUMENT_ARRAY the function expects an array of pointer-sized values
        // in place of a va_list, which is why the address is cast below.
        const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
        wchar_t rendered[512] = {};
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module.get(),
                                              kReportEvent, 0, rendered, 512, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
        // FormatMessageW returns 0 on failure, so the string built here is then empty and the
        // comparison fails.
        EXPECT_EQ(std::wstring(rendered, length), text) << ::GetLastError();
        // No other message.
        EXPECT_EQ(::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module.get(), 1000, 0, rendered,
                                   512, nullptr),
                  0u);
    }
}

}  // namespace
}  // namespace brisel3::test
