// The road of one error, end to end: demo_client creates the handler by ProgID from the
// registered DLL, error 53 goes up through three procedures (PushRaise, PushRaise, PushReport),
// the real "Ekro Error" box shows it, and after OK the per-user log holds exactly the
// separator and the entry.
#include <windows.h>

#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "BoxWatcher.h"
#include "ClientProcess.h"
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

// "MM-DD-YYYY hh:mm:ss" as a local time, or nothing when the text has another shape.
std::optional<SYSTEMTIME> ParseStamp(const std::string& stamp)
{
    constexpr char shape[] = "99-99-9999 99:99:99";
    if (stamp.size() != sizeof shape - 1) return std::nullopt;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if (shape[i] == '9' ? !digit : stamp[i] != shape[i]) return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        return static_cast<WORD>(std::stoi(stamp.substr(at, length)));
    };
    SYSTEMTIME when{};
    when.wMonth = number(0, 2);
    when.wDay = number(3, 2);
    when.wYear = number(6, 4);
    when.wHour = number(11, 2);
    when.wMinute = number(14, 2);
    when.wSecond = number(17, 2);
    return when;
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

// The log of a fresh process's one report: two separator lines, then the entry and CR LF.
void ExpectLogOfOneReport()
{
    ASSERT_TRUE(FileExists(RealLogPath()));
    const std::string log = ReadBytes(RealLogPath());
    const std::string separator = "---------------------------\r\n";
    const std::string head = separator + separator + "\r\nDate: ";
    ASSERT_GT(log.size(), head.size() + 19) << log;
    EXPECT_EQ(log.substr(0, head.size()), head);
    const std::string stamp = log.substr(head.size(), 19);
    const auto when = ParseStamp(stamp);
    ASSERT_TRUE(when) << "date and time: " << stamp;
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const long long age = SecondsBetween(now, *when);
    EXPECT_TRUE(age >= 0 && age <= 60) << stamp << " is " << age << " s from now";
    EXPECT_EQ(log.substr(head.size() + 19), "\r\nProject: Ekro Demo\r\n" + Narrow(kReport) + "\r\n");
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
