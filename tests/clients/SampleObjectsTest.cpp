// The samples' client objects are freed: a ComPtr from Create or MakeSampleObject holds the
// only reference, so releasing it destroys the object (MinGW-w64's ComPtr::Attach adds a
// reference, so a sample built on Attach leaked every object it made).
#include <windows.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "SampleClientObjects.h"

namespace brisel3::test {
namespace {

using samples::ComPtr;

// The count a last Release returns once the ComPtr has let go: the caller's extra reference,
// taken before, is then the only one, and its Release answers 0 when it destroys the object.
template <typename Object>
ULONG CountAfterTheComPtrLetsGo(ComPtr<Object> object)
{
    Object* raw = object.Get();
    raw->AddRef();
    object.Reset();
    return raw->Release();
}

TEST(SampleObjects, CreateHoldsTheOnlyReference)
{
    struct Case {
        const char* name;
        std::function<IUnknown*(ComPtr<IUnknown>&)> create;
    };
    const Case cases[] = {
        {"SampleErrObject::Create",
         [](ComPtr<IUnknown>& out) { samples::SampleErrObject::Create().As(&out); return out.Get(); }},
        {"SampleApplication::Create",
         [](ComPtr<IUnknown>& out) { samples::SampleApplication::Create(L"Client").As(&out); return out.Get(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> object;
        IUnknown* raw = c.create(object);
        ASSERT_NE(raw, nullptr);
        // The temporary from Create is gone: only `object` holds the object now.
        EXPECT_EQ(raw->AddRef(), 2u);
        EXPECT_EQ(raw->Release(), 1u);
        EXPECT_EQ(CountAfterTheComPtrLetsGo(std::move(object)), 0u);
    }
    EXPECT_EQ(CountAfterTheComPtrLetsGo(samples::SampleErrObject::Create()), 0u);
    EXPECT_EQ(CountAfterTheComPtrLetsGo(samples::SampleApplication::Create(L"Client")), 0u);
}

// Sample classes whose destructor counts, made the way Create makes the samples' own.
int gDestroyed = 0;

class CountedErrObject final : public samples::SampleErrObject {
public:
    ~CountedErrObject() override { ++gDestroyed; }
};

class CountedApplication final : public samples::SampleApplication {
public:
    CountedApplication() : SampleApplication(L"Client") {}
    ~CountedApplication() override { ++gDestroyed; }
};

TEST(SampleObjects, EveryObjectMadeIsDestroyedWhenItsComPtrGoes)
{
    constexpr int kObjects = 1000;
    gDestroyed = 0;
    for (int i = 0; i < kObjects; ++i) {
        auto err = samples::MakeSampleObject<CountedErrObject>();
        auto application = samples::MakeSampleObject<CountedApplication>();
        // Copies and interface queries come and go without keeping the object alive.
        ComPtr<_ErrObject> asErr;
        ASSERT_EQ(err.As(&asErr), S_OK);
        ComPtr<IDispatch> asDispatch = application;
    }
    EXPECT_EQ(gDestroyed, 2 * kObjects);
}

}  // namespace
}  // namespace brisel3::test
