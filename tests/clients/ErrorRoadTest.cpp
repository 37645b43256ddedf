// The road of one error, end to end: demo_client creates the handler by ProgID from the
// registered DLL, error 53 goes up through three procedures (PushRaise, PushRaise, PushReport),
// the real "Ekro Error" box shows it, and after OK the per-user log holds exactly the
// separator and the entry.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BoxWatcher.h"
#include "ClientProcess.h"
#include "ExpectedLog.h"
#include "TestFiles.h"

namespace brisel3::test {

namespace {

constexpr wchar_t kReport[] =
    L"Error number: 53\r\n"
    L"Source: DemoSettings (demo_client)\r\n"
    L"Description: File not found\r\n"
    L"Call stack:\r\n"
    L"     modSettings ReadSettings\r\n"
    L"     modProject LoadProject\r\n"
    L"     frmMain Form_Load";

std::string Narrow(std::wstring_view text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    return bytes;
}

std::string RoadOutput(const std::string& whileBoxOpen)
{
    return "Error 53 travels up from modSettings.ReadSettings:\n"
           "  PushRaise  modSettings ReadSettings: HRESULT 0x800A0035\n"
           "  PushRaise  modProject LoadProject: HRESULT 0x800A0035\n" +
           whileBoxOpen +
           "  PushReport frmMain Form_Load: HRESULT 0x00000000\n"
           "Log file: " + Narrow(RealLogPath()) + "\n";
}

long long SecondsBetween(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    FILETIME fa{}, fb{};
    ::SystemTimeToFileTime(&a, &fa);
    ::SystemTimeToFileTime(&b, &fb);
    auto ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    return (ticks(fa) - ticks(fb)) / 10'000'000;
}

// The log of a fresh process's one report: two separator lines, then the entry and CR LF,
// written within the last minute.
void ExpectLogOfOneReport()
{
    ASSERT_TRUE(FileExists(RealLogPath()));
    const std::string log = ReadBytes(RealLogPath());
    EXPECT_EQ(MaskStamps(log), SeparatorLines() + EntryBytes(L"Ekro Demo", kReport)) << log;
    const std::vector<errorhandler::LocalDateTime> times = EntryTimes(log);
    ASSERT_EQ(times.size(), 1u) << log;
    SYSTEMTIME when{};
    when.wYear = static_cast<WORD>(times[0].year);
    when.wMonth = static_cast<WORD>(times[0].month);
    when.wDay = static_cast<WORD>(times[0].day);
    when.wHour = static_cast<WORD>(times[0].hour);
    when.wMinute = static_cast<WORD>(times[0].minute);
    when.wSecond = static_cast<WORD>(times[0].second);
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const long long age = SecondsBetween(now, when);
    EXPECT_TRUE(age >= 0 && age <= 60) << "entry of " << when.wMonth << "/" << when.wDay << "/" << when.wYear << " "
                                       << when.wHour << ":" << when.wMinute << ":" << when.wSecond << " is " << age
                                       << " s from now";
}

class ErrorRoad : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileIfPresent(RealLogPath()); }
    void TearDown() override { DeleteFileIfPresent(RealLogPath()); }

    const std::wstring mDemoClient = L"\"" + SamplesFolder() + L"demo_client.exe\"";
};

}  // namespace

TEST_F(ErrorRoad, DemoClientReportsThroughTheRegisteredDll)
{
    // Here the user's part (reading the box, pressing OK) is played by this program.
    BoxWatcher watcher(L"Ekro Error", {}, BoxWatcher::ProgramNamed(L"demo_client.exe"));
    TempFolder folder;
    const ClientRun run = RunClient(mDemoClient, folder.Path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.output;

    const auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, L"Ekro Error");
    EXPECT_EQ(boxes[0].text, kReport);
    EXPECT_TRUE(boxes[0].topmost);
    EXPECT_TRUE(boxes[0].hasOkButton);
    EXPECT_FALSE(boxes[0].hasOtherButton);

    EXPECT_EQ(run.output, "The report box will appear; press OK to close it.\n" + RoadOutput(""));
    ExpectLogOfOneReport();
}

TEST_F(ErrorRoad, AutoModeShowsTheBoxUntilTheScreenshotMarker)
{
    // The demo script's part: wait for the client's marker, "take the screenshot", answer.
    TempFolder folder;
    std::thread script([&] {
        for (int i = 0; i < 3000 && !FileExists(folder.Path() + L"box-open"); ++i) ::Sleep(10);
        // The box must still be open while the screenshot is taken.
        if (::FindWindowW(L"#32770", L"Ekro Error")) WriteBytes(folder.Path() + L"screenshot-done", "");
    });
    const ClientRun run = RunClient(mDemoClient + L" --auto", folder.Path());
    script.join();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output, RoadOutput("The \"Ekro Error\" box is open and shows:\n" + Narrow(kReport) +
                                     "\n"
                                     "Screenshot taken; pressing OK.\n"));
    ExpectLogOfOneReport();
}

}  // namespace brisel3::test
