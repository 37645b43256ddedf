#pragma once
// The registration of the client automation library (the VBA stand-in) in the test prefix: what
// a test found is put back when the fixture goes, whatever the test's outcome.
#include <windows.h>

#include <string>
#include <vector>

namespace brisel3::test {

// The ways a client machine can have the library registered, seen from this process.
enum class AutomationLibraryState {
    NotRegistered,
    OnlyVersion42,        // win32 and win64 entries of 4.2, as current hosts register
    Only60Win32,          // 6.0 for 32-bit callers only
    Only60ForThisBitness  // 6.0 for this process's own bitness
};
const char* Name(AutomationLibraryState state);

class AutomationLibraryRegistry {
public:
    AutomationLibraryRegistry();  // takes a snapshot of HKCR\TypeLib\{LIBID}
    ~AutomationLibraryRegistry();  // puts the snapshot back
    AutomationLibraryRegistry(const AutomationLibraryRegistry&) = delete;
    AutomationLibraryRegistry& operator=(const AutomationLibraryRegistry&) = delete;

    // Replaces the library's registration by the state; entries point at the stand-in.
    void Set(AutomationLibraryState state);

    struct Value {
        std::wstring name;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    struct Key {
        std::wstring name;
        std::vector<Value> values;
        std::vector<Key> subkeys;
    };

private:
    bool mExisted = false;
    Key mSnapshot;
};

}  // namespace brisel3::test
