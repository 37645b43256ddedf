// The event each report writes, seen at the real DLL's imports: its ReportEventW and
// RegisterEventSourceW are pointed at stand-ins that record every argument (and fail where a
// case says so), and its MessageBoxW at one that answers OK at once. Each test loads the DLL
// afresh, so that its kept event source starts unopened.
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <PBrisel3.h>

#include "ComExpectations.h"
#include "FakeApplication.h"
#include "FakeErrObject.h"
#include "LoadedServer.h"
#include "TestFiles.h"
#include "shared/AnsiText.h"
#include "shared/ComPtr.h"
#include "shared/UniqueHandle.h"

namespace brisel3::test {
namespace {

constexpr DWORD kReportEvent = 0xC00003E8;  // event ID 1000, severity error

struct RecordedEvent {
    HANDLE source = nullptr;
    WORD type = 0;
    WORD category = 0;
    DWORD id = 0;
    std::vector<BYTE> sid;  // empty: none given
    std::vector<std::wstring> strings;
    DWORD dataSize = 0;
    bool rawData = false;
};

// What the stand-ins saw, and how they answer.
struct StandIns {
    int opens = 0;
    std::wstring openedServer = L"<none>";
    std::wstring openedName;
    HANDLE opened = nullptr;
    bool failOpen = false;
    DWORD failWrite = 0;  // 0: the write succeeds
    std::vector<HANDLE> closed;  // the sources DeregisterEventSource was given
    std::vector<RecordedEvent> events;
    std::vector<std::wstring> boxTexts;
    std::vector<const char*> order;  // "box" and "event", as they came
};
StandIns gSeen;

HANDLE WINAPI RegisterEventSourceStandIn(LPCWSTR server, LPCWSTR name)
{
    ++gSeen.opens;
    gSeen.openedServer = server ? server : L"<none>";
    gSeen.openedName = name ? name : L"";
    if (gSeen.failOpen) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    gSeen.opened = ::RegisterEventSourceW(server, name);
    return gSeen.opened;
}

BOOL WINAPI DeregisterEventSourceStandIn(HANDLE source)
{
    gSeen.closed.push_back(source);
    return ::DeregisterEventSource(source);
}

BOOL WINAPI ReportEventStandIn(HANDLE source, WORD type, WORD category, DWORD id, PSID sid, WORD count, DWORD dataSize,
                               LPCWSTR* strings, LPVOID rawData)
{
    RecordedEvent event{source, type, category, id, {}, {}, dataSize, rawData != nullptr};
    if (sid) {
        const auto* bytes = static_cast<const BYTE*>(sid);
        event.sid.assign(bytes, bytes + ::GetLengthSid(sid));
    }
    for (WORD i = 0; i < count; ++i) event.strings.emplace_back(strings[i]);
    gSeen.events.push_back(std::move(event));
    gSeen.order.push_back("event");
    if (gSeen.failWrite) {
        ::SetLastError(gSeen.failWrite);
        return FALSE;
    }
    return TRUE;
}

int WINAPI MessageBoxStandIn(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    gSeen.boxTexts.emplace_back(text);
    gSeen.order.push_back("box");
    return IDOK;
}

std::vector<BYTE> ProcessUserSid()
{
    UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(sid);
    return {bytes, bytes + ::GetLengthSid(sid)};
}

// The log's bytes with each entry's date and time replaced by a fixed text.
std::string WithoutTimes(const std::string& log)
{
    static const std::regex time("Date: \\d\\d-\\d\\d-\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d");
    return std::regex_replace(log, time, "Date: <time>");
}

const std::string kSeparator = "---------------------------\r\n";

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // Nothing seen yet, and no log.
    static void Reset()
    {
        gSeen = StandIns{};
        ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
        ::RemoveDirectoryW(RealLogPath().c_str());
        DeleteFileIfPresent(RealLogPath());
    }
    void TearDown() override
    {
        Unload();
        ::RemoveDirectoryW(RealLogPath().c_str());
        DeleteFileIfPresent(RealLogPath());
    }

    // The DLL loaded afresh, its imports pointed at the stand-ins (the event log's only where
    // redirectEventLog), and an initialised handler from its class object.
    void Load(bool redirectEventLog = true)
    {
        Unload();
        ASSERT_EQ(::GetModuleHandleW(RealDllPath().c_str()), nullptr) << "the DLL stayed loaded";
        library.reset(::LoadLibraryW(RealDllPath().c_str()));
        ASSERT_TRUE(library);
        ASSERT_TRUE(RedirectImport(library.get(), "user32.dll", "MessageBoxW", reinterpret_cast<const void*>(&MessageBoxStandIn)));
        if (redirectEventLog) {
            ASSERT_TRUE(RedirectImport(library.get(), "advapi32.dll", "RegisterEventSourceW",
                                       reinterpret_cast<const void*>(&RegisterEventSourceStandIn)));
            ASSERT_TRUE(RedirectImport(library.get(), "advapi32.dll", "ReportEventW",
                                       reinterpret_cast<const void*>(&ReportEventStandIn)));
            ASSERT_TRUE(RedirectImport(library.get(), "advapi32.dll", "DeregisterEventSource",
                                       reinterpret_cast<const void*>(&DeregisterEventSourceStandIn)));
        }
        handler = CreateFromModule(library.get());
        error->SetError(53, L"Payroll.modFiles", L"Datei nicht gefunden: \x00E9t\x00E9 \x4E2D\x6587");
        ASSERT_EQ(early::Init(*handler.get(), application.get(), error.get()), S_OK);
        ASSERT_EQ(early::SetProjectName(*handler.get(), kProject), S_OK);
        ASSERT_EQ(early::Push(*handler.get(), L"modFiles", L"OpenInput"), S_OK);
    }
    void Unload()
    {
        handler.reset();
        library.reset();
    }

    HRESULT PushReport() { return early::PushReport(*handler.get(), L"frmMain", L"Form_Load"); }

    static std::string Log() { return FileExists(RealLogPath()) ? ReadBytes(RealLogPath()) : std::string(); }

    // The log of a fresh load after `reports` reports: the thread's separators, then the entries.
    std::string ExpectedLog(int reports) const
    {
        std::string log = kSeparator + kSeparator;
        for (int i = 0; i < reports; ++i)
            log += "\r\nDate: <time>\r\n" + ToAnsi(L"Project: " + std::wstring(kProject) + L"\r\n" + kReport) + "\r\n";
        return log;
    }

    static constexpr const wchar_t* kProject = L"Lohn \x00FC\x4E2D";
    const std::wstring kReport =
        L"Error number: 53\r\nSource: Payroll.modFiles (Payroll)\r\nDescription: Datei nicht gefunden: \x00E9t\x00E9 \x4E2D\x6587"
        L"\r\nCall stack:\r\n     modFiles OpenInput\r\n     frmMain Form_Load";
    // The event's strings in their documented order: the whole text, project, number, source,
    // description, executable, call stack.
    const std::vector<std::wstring> kStrings = {L"Project: " + std::wstring(kProject) + L"\r\n" + kReport,
                                                kProject,
                                                L"53",
                                                L"Payroll.modFiles",
                                                L"Datei nicht gefunden: \x00E9t\x00E9 \x4E2D\x6587",
                                                L"Payroll",
                                                L"modFiles OpenInput\r\nfrmMain Form_Load"};

    UniqueLibrary library;
    ComPtr<::_CBrisel3> handler;
    ComPtr<FakeErrObject> error = FakeErrObject::Create();
    ComPtr<FakeApplication> application = FakeApplication::Create(L"Payroll");
};

TEST_F(EventLogTest, EachReportWritesOneErrorEventWithTheTextAndTheUsersSid)
{
    Load();
    ASSERT_EQ(PushReport(), S_OK);

    EXPECT_EQ(gSeen.opens, 1);
    EXPECT_EQ(gSeen.openedServer, L"<none>");  // the local machine
    EXPECT_EQ(gSeen.openedName, L"Ekro");
    ASSERT_EQ(gSeen.events.size(), 1u);
    const RecordedEvent& event = gSeen.events[0];
    EXPECT_EQ(event.source, gSeen.opened);
    EXPECT_EQ(event.type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(event.category, 0);
    EXPECT_EQ(event.id, kReportEvent);
    EXPECT_EQ(event.sid, ProcessUserSid());
    EXPECT_FALSE(event.sid.empty());
    // UTF-16 byte for byte: the characters the log's code page cannot hold are kept.
    EXPECT_EQ(event.strings, kStrings);
    EXPECT_EQ(event.dataSize, 0u);
    EXPECT_FALSE(event.rawData);

    // After the box, with the log entry.
    ASSERT_EQ(gSeen.boxTexts.size(), 1u);
    EXPECT_EQ(gSeen.boxTexts[0], kReport);
    EXPECT_EQ(gSeen.order, (std::vector<const char*>{"box", "event"}));
    EXPECT_EQ(WithoutTimes(Log()), ExpectedLog(1));

    // The source stays open for the next report.
    ASSERT_EQ(early::Push(*handler.get(), L"modFiles", L"OpenInput"), S_OK);
    ASSERT_EQ(PushReport(), S_OK);
    EXPECT_EQ(gSeen.opens, 1);
    ASSERT_EQ(gSeen.events.size(), 2u);
    EXPECT_EQ(gSeen.events[1].source, gSeen.opened);
    EXPECT_EQ(gSeen.events[1].strings, gSeen.events[0].strings);
    EXPECT_EQ(WithoutTimes(Log()), ExpectedLog(2));
}

TEST_F(EventLogTest, AReportWhoseLogWriteFailsStillReachesTheEventLog)
{
    Load();
    ASSERT_TRUE(::CreateDirectoryW(RealLogPath().c_str(), nullptr));  // a folder where the file should be
    EXPECT_RAISED(PushReport(), kPathFileAccessError, L"PBrisel3", L"Path/File access error");
    ASSERT_EQ(gSeen.events.size(), 1u);
    EXPECT_EQ(gSeen.events[0].strings, kStrings);
    EXPECT_EQ(gSeen.order, (std::vector<const char*>{"box", "event"}));
}

// An event log that cannot be opened or refuses the event changes nothing of the report: the
// same result, the same log bytes, the same error when the log itself fails.
TEST_F(EventLogTest, AnEventLogThatFailsChangesNothing)
{
    struct Case {
        const char* name;
        bool failOpen;
        DWORD failWrite;
    };
    const Case cases[] = {
        {"the source cannot be opened", true, 0},
        {"the log is full", false, ERROR_LOG_FILE_FULL},
        {"access denied", false, ERROR_ACCESS_DENIED},
        {"the service is stopped", false, RPC_S_SERVER_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        Reset();
        Load();
        gSeen.failOpen = c.failOpen;
        gSeen.failWrite = c.failWrite;
        ::SetLastError(12345);
        EXPECT_EQ(PushReport(), S_OK) << c.name;
        EXPECT_EQ(gSeen.boxTexts.size(), 1u) << c.name;
        EXPECT_EQ(gSeen.events.size(), c.failOpen ? 0u : 1u) << c.name;
        EXPECT_EQ(WithoutTimes(Log()), ExpectedLog(1)) << c.name;

        ASSERT_EQ(early::Push(*handler.get(), L"modFiles", L"OpenInput"), S_OK);
        DeleteFileIfPresent(RealLogPath());
        ASSERT_TRUE(::CreateDirectoryW(RealLogPath().c_str(), nullptr)) << c.name;
        EXPECT_RAISED(PushReport(), kPathFileAccessError, L"PBrisel3", L"Path/File access error") << c.name;
        ::RemoveDirectoryW(RealLogPath().c_str());
    }
}

// A source that could not be opened is tried again by the next report.
TEST_F(EventLogTest, ASourceThatCouldNotBeOpenedIsTriedAgain)
{
    Load();
    gSeen.failOpen = true;
    ASSERT_EQ(PushReport(), S_OK);
    EXPECT_EQ(gSeen.opens, 1);
    EXPECT_TRUE(gSeen.events.empty());

    gSeen.failOpen = false;
    ASSERT_EQ(early::Push(*handler.get(), L"modFiles", L"OpenInput"), S_OK);
    ASSERT_EQ(PushReport(), S_OK);
    EXPECT_EQ(gSeen.opens, 2);
    ASSERT_EQ(gSeen.events.size(), 1u);
    EXPECT_EQ(gSeen.events[0].source, gSeen.opened);
    EXPECT_EQ(WithoutTimes(Log()), ExpectedLog(2));
}

// DllCanUnloadNow, once no object is left, closes the kept source, and the next report opens
// it again.
TEST_F(EventLogTest, DllCanUnloadNowClosesTheEventSource)
{
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    Load();
    const auto canUnloadNow = reinterpret_cast<CanUnloadNow>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library.get(), "DllCanUnloadNow")));
    ASSERT_NE(canUnloadNow, nullptr);
    ASSERT_EQ(PushReport(), S_OK);
    ASSERT_EQ(gSeen.opens, 1);
    ASSERT_NE(gSeen.opened, nullptr);
    const HANDLE first = gSeen.opened;

    EXPECT_EQ(canUnloadNow(), S_FALSE);  // the handler is alive: nothing is closed
    EXPECT_TRUE(gSeen.closed.empty());
    handler.reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    EXPECT_EQ(gSeen.closed, (std::vector<HANDLE>{first}));
    EXPECT_EQ(canUnloadNow(), S_OK);  // closed once
    EXPECT_EQ(gSeen.closed.size(), 1u);

    handler = CreateFromModule(library.get());
    ASSERT_EQ(early::Init(*handler.get(), application.get(), error.get()), S_OK);
    ASSERT_EQ(early::Push(*handler.get(), L"modFiles", L"OpenInput"), S_OK);
    ASSERT_EQ(PushReport(), S_OK);
    EXPECT_EQ(gSeen.opens, 2);
    ASSERT_EQ(gSeen.events.size(), 2u);
    EXPECT_EQ(gSeen.events[1].source, gSeen.opened);
}

// Through the system's own event log functions. Wine prints the event's string on its eventlog
// debug channel: system_event_test.sh runs this test with that channel on and reads it there.
TEST_F(EventLogTest, ThroughTheSystemsFunctions)
{
    Load(false);
    error->SetError(53, L"Nightly.modFiles", L"File not found");
    ASSERT_EQ(early::SetProjectName(*handler.get(), L"SystemEventLog"), S_OK);
    EXPECT_EQ(PushReport(), S_OK);
    ASSERT_EQ(gSeen.boxTexts.size(), 1u);
    EXPECT_TRUE(WithoutTimes(Log()).ends_with("\r\nDate: <time>\r\nProject: SystemEventLog\r\nError number: 53\r\n"
                                              "Source: Nightly.modFiles (Payroll)\r\nDescription: File not found\r\nCall stack:\r\n"
                                              "     modFiles OpenInput\r\n     frmMain Form_Load\r\n"));
}

}  // namespace
}  // namespace brisel3::test
