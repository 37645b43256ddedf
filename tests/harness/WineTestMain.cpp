// Entry point of every Windows test program: a single-threaded apartment on the main thread,
// as a classic client has, and the VBA stand-in type library registered in the test prefix so
// that type-library-driven calls resolve the error object's interface.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "shared/ComPtr.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "CoInitializeEx failed\n");
        return 1;
    }
    {
        brisel3::ComPtr<ITypeLib> vba;
        const std::wstring standIn = brisel3::test::ProgramFolder() + L"VBA6.tlb";
        const HRESULT hr = ::LoadTypeLibEx(standIn.c_str(), REGKIND_REGISTER, vba.put());
        if (FAILED(hr)) std::fprintf(stderr, "warning: VBA stand-in not registered (0x%08lx)\n", static_cast<unsigned long>(hr));
    }
    const int result = RUN_ALL_TESTS();
    ::CoUninitialize();
    return result;
}
