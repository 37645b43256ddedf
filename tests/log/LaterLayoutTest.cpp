// A lock file whose state block a later version wrote, in a layout this one does not know:
// the real DLL's reports take the lock and append, and leave that block, every trim and every
// side file alone. The journal that the block's trim words would name in this layout is held
// without sharing, so a writer that tried to read it would fail its report.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include <PBrisel3.h>

#include "ComExpectations.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "LoadedServer.h"
#include "LogTestSupport.h"
#include "TestFiles.h"
#include "log/LogFormat.h"
#include "log/TrimJournal.h"
#include "shared/ComPtr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {
namespace {

int WINAPI AnswerOk(HWND, LPCWSTR, LPCWSTR, UINT) { return IDOK; }

void PutWord(std::string& block, std::uint32_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

std::uint32_t GetWord(const std::string& block, std::uint32_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(block[offset + i]);
    return value;
}

std::string WithoutTimes(const std::string& log)
{
    static const std::regex time("Date: \\d\\d-\\d\\d-\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d");
    return std::regex_replace(log, time, "Date: <time>");
}

class LaterLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveRealLogFolder();
        ASSERT_TRUE(::CreateDirectoryW(RealLogFolder().c_str(), nullptr));
    }
    void TearDown() override
    {
        Unload();
        DeleteFileIfPresent(journal);
        DeleteFileIfPresent(legacyTemporary);
        RemoveRealLogFolder();
    }

    void Load()
    {
        library.reset(::LoadLibraryW(RealDllPath().c_str()));
        ASSERT_TRUE(library);
        ASSERT_TRUE(RedirectImport(library.get(), "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(&AnswerOk)));
        handler = CreateFromModule(library.get());
        error->SetError(53, L"Payroll.modFiles", L"File not found");
        ASSERT_EQ(early::Init(*handler.get(), application.get(), error.get()), S_OK);
        ASSERT_EQ(early::SetProjectName(*handler.get(), L"Payroll"), S_OK);
    }
    // The DLL closes its lock file when it may be unloaded.
    void Unload()
    {
        handler.reset();
        if (library) {
            using CanUnload = HRESULT(STDAPICALLTYPE*)();
            const auto canUnload = reinterpret_cast<CanUnload>(
                reinterpret_cast<void (*)()>(::GetProcAddress(library.get(), "DllCanUnloadNow")));
            if (canUnload) canUnload();
        }
        library.reset();
    }

    const std::wstring log = RealLogPath();
    const std::wstring lockFile = log::LockFilePath(log);
    const std::uint64_t trimId = 0x0123456789abcdefull;
    const std::wstring journal = log::TrimJournalPath(log, trimId);
    const std::wstring legacyTemporary = log + L".tmp";
    UniqueLibrary library;
    ComPtr<::_CBrisel3> handler;
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    ComPtr<FakeApplication> application = FakeApplication::Create(L"Payroll");
};

TEST_F(LaterLayoutTest, WriterAppendsAndLeavesTheBlockTrimsAndSideFilesAlone)
{
    // Over the trim size, and ending in an entry cut off by a writer that died.
    const std::string old = FillerLines(70000) + "torn entry of a later writer";
    WriteBytes(log, old);

    // Layout 2: the common words (magic, status "busy", version 2 and its complement); the
    // words that layout 1 reads as a pending trim name a trim whose journal is well formed for
    // this log, so that a writer that took the block for its own would replace the log's
    // content with the journal's.
    std::string block(log::kStateBlockBytes, '\0');
    PutWord(block, log::kStateMagicOffset, log::kStateMagic);
    PutWord(block, log::kStateStatusOffset, log::kStatusBusy);
    PutWord(block, log::kStateTrimIdLowOffset, static_cast<std::uint32_t>(trimId));
    PutWord(block, log::kStateTrimIdHighOffset, static_cast<std::uint32_t>(trimId >> 32));
    PutWord(block, log::kStateTrimPhaseOffset, 2);
    PutWord(block, log::kStateLayoutOffset, 2);
    PutWord(block, log::kStateLayoutCheckOffset, ~2u);
    for (std::uint32_t i = 32; i < log::kStateBlockBytes; ++i) block[i] = static_cast<char>(0xA0 + i);
    WriteBytes(lockFile, block);
    {
        const UniqueFile opened(::CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        ASSERT_TRUE(::GetFileInformationByHandle(opened.get(), &info));
        const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        WriteBytes(journal, log::EncodeTrimJournal({trimId, info.dwVolumeSerialNumber, index, old.size()},
                                                   "the journal's content\r\n"));
    }
    const std::string journalBytes = ReadBytes(journal);
    WriteBytes(legacyTemporary, "a later version's file");
    {
        const UniqueFile heldJournal(
            ::CreateFileW(journal.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(heldJournal);
        Load();
        for (int report = 0; report < 2; ++report) {
            ASSERT_EQ(early::Push(*handler.get(), L"modFiles", L"OpenInput"), S_OK);
            ASSERT_EQ(early::PushReport(*handler.get(), L"frmMain", L"Form_Load"), S_OK) << report;
        }
    }

    const std::string dashes = "---------------------------\r\n";
    const std::string entry = "\r\nDate: <time>\r\nProject: Payroll\r\nError number: 53\r\nSource: Payroll.modFiles (Payroll)\r\n"
                              "Description: File not found\r\nCall stack:\r\n     modFiles OpenInput\r\n     frmMain Form_Load\r\n";
    EXPECT_EQ(WithoutTimes(ReadBytes(log)), old + "\r\n" + dashes + dashes + entry + entry);
    // The block: only the status word changed (to "idle"), and perhaps the waiter tick.
    const std::string after = ReadBytes(lockFile).substr(0, log::kStateBlockBytes);
    EXPECT_EQ(GetWord(after, log::kStateStatusOffset), log::kStatusIdle);
    for (std::uint32_t i = 0; i < log::kStateBlockBytes; ++i) {
        if (i / 4 == log::kStateStatusOffset / 4 || i / 4 == log::kStateWaiterTickOffset / 4) continue;
        EXPECT_EQ(after[i], block[i]) << "byte " << i;
    }
    EXPECT_EQ(ReadBytes(legacyTemporary), "a later version's file");
    Unload();
    EXPECT_EQ(ReadBytes(journal), journalBytes);
}

// The versionless block of the release before the version (layout 1), and a block whose
// version words do not agree (damaged), are blocks this writer knows: it trims as usual and
// writes its own version.
TEST_F(LaterLayoutTest, VersionlessAndDamagedBlocksAreReadAsThisLayout)
{
    struct Case {
        const char* name;
        std::uint32_t layout;
        std::uint32_t check;
    };
    for (const Case c : {Case{"versionless", 0, 0}, Case{"damaged version words", 2, 2}, Case{"this layout", 1, ~1u}}) {
        const std::string old = FillerLines(70000);
        WriteBytes(log, old);
        std::string block(log::kStateBlockBytes, '\0');
        PutWord(block, log::kStateMagicOffset, log::kStateMagic);
        PutWord(block, log::kStateStatusOffset, log::kStatusIdle);
        PutWord(block, log::kStateLayoutOffset, c.layout);
        PutWord(block, log::kStateLayoutCheckOffset, c.check);
        WriteBytes(lockFile, block);
        Load();
        ASSERT_EQ(early::Push(*handler.get(), L"modFiles", L"OpenInput"), S_OK);
        ASSERT_EQ(early::PushReport(*handler.get(), L"frmMain", L"Form_Load"), S_OK) << c.name;
        Unload();
        const std::string now = ReadBytes(log);
        EXPECT_LT(now.size(), 40000u) << c.name;  // trimmed
        EXPECT_TRUE(now.starts_with(old.substr(old.size() - 32001))) << c.name;
        const std::string after = ReadBytes(lockFile).substr(0, log::kStateBlockBytes);
        EXPECT_EQ(GetWord(after, log::kStateLayoutOffset), log::kStateLayout) << c.name;
        EXPECT_EQ(GetWord(after, log::kStateLayoutCheckOffset), ~log::kStateLayout) << c.name;
        EXPECT_EQ(GetWord(after, log::kStateStatusOffset), log::kStatusIdle) << c.name;
    }
}

}  // namespace
}  // namespace brisel3::test
