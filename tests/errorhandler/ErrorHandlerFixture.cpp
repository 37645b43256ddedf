#include "ErrorHandlerFixture.h"

namespace brisel3::test {

namespace {

template <typename Call>
Watched WhileWatching(Call&& call)
{
    BoxWatcher watcher;
    Watched result;
    result.hr = call();
    result.boxes = watcher.Boxes();
    return result;
}

}  // namespace

void ErrorHandlerTest::SetUp()
{
    ::CreateDirectoryW(RealLogFolder().c_str(), nullptr);
    DeleteFileIfPresent(RealLogPath());
    ::RemoveDirectoryW(RealLogPath().c_str());
}

void ErrorHandlerTest::TearDown()
{
    ::RemoveDirectoryW(RealLogPath().c_str());
    DeleteFileIfPresent(RealLogPath());
}

HRESULT ErrorHandlerTest::Init() { return Init(application.get(), error.get()); }

HRESULT ErrorHandlerTest::Init(IDispatch* app, _ErrObject* err)
{
    return early::Init(*handler.get(), app, err, L"ignored by Init");
}

HRESULT ErrorHandlerTest::Push(std::wstring_view module, std::wstring_view procedure)
{
    return early::Push(*handler.get(), module, procedure);
}

HRESULT ErrorHandlerTest::PushRaise(std::wstring_view module, std::wstring_view procedure)
{
    return early::PushRaise(*handler.get(), module, procedure);
}

HRESULT ErrorHandlerTest::SetProjectName(std::wstring_view name) { return early::SetProjectName(*handler.get(), name); }

Watched ErrorHandlerTest::Report()
{
    return WhileWatching([&] { return handler->Report(); });
}

Watched ErrorHandlerTest::PushReport(std::wstring_view module, std::wstring_view procedure)
{
    return WhileWatching([&] { return early::PushReport(*handler.get(), module, procedure); });
}

std::string ErrorHandlerTest::LogBytes() const
{
    return FileExists(RealLogPath()) ? ReadBytes(RealLogPath()) : std::string();
}

}  // namespace brisel3::test
