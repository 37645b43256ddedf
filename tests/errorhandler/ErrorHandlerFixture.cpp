#include "ErrorHandlerFixture.h"

namespace brisel3::test {

namespace {

template <typename Call>
HRESULT WithTexts(std::wstring_view a, std::wstring_view b, Call&& call)
{
    UniqueBstr first(a), second(b);
    BSTR pa = first.get(), pb = second.get();
    const HRESULT hr = call(&pa, &pb);
    // Text parameters are read, never written back.
    EXPECT_EQ(pa, first.get());
    EXPECT_EQ(pb, second.get());
    EXPECT_EQ(first.view(), a);
    EXPECT_EQ(second.view(), b);
    return hr;
}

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

std::optional<ThreadErrorInfo> TakeErrorInfo()
{
    ComPtr<IErrorInfo> info;
    if (::GetErrorInfo(0, info.put()) != S_OK || !info) return std::nullopt;
    ThreadErrorInfo out;
    UniqueBstr source, description;
    info->GetSource(source.put());
    info->GetDescription(description.put());
    out.source = source.view();
    out.description = description.view();
    return out;
}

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
    UniqueBstr project(L"ignored by Init");
    BSTR name = project.get();
    return handler->Init(&name, &app, &err);
}

HRESULT ErrorHandlerTest::Push(std::wstring_view module, std::wstring_view procedure)
{
    return WithTexts(module, procedure, [&](BSTR* m, BSTR* p) { return handler->Push(m, p); });
}

HRESULT ErrorHandlerTest::PushRaise(std::wstring_view module, std::wstring_view procedure)
{
    return WithTexts(module, procedure, [&](BSTR* m, BSTR* p) { return handler->PushRaise(m, p); });
}

HRESULT ErrorHandlerTest::SetProjectName(std::wstring_view name)
{
    return WithTexts(name, L"", [&](BSTR* n, BSTR*) { return handler->SetProjectName(n); });
}

Watched ErrorHandlerTest::Report()
{
    return WhileWatching([&] { return handler->Report(); });
}

Watched ErrorHandlerTest::PushReport(std::wstring_view module, std::wstring_view procedure)
{
    return WhileWatching([&] {
        return WithTexts(module, procedure, [&](BSTR* m, BSTR* p) { return handler->PushReport(m, p); });
    });
}

std::string ErrorHandlerTest::LogBytes() const
{
    return FileExists(RealLogPath()) ? ReadBytes(RealLogPath()) : std::string();
}

}  // namespace brisel3::test
