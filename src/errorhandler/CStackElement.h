#pragma once
#include <string>

namespace brisel3 {

// One call-stack entry: the module and procedure whose error handler pushed it.
struct CStackElement {
    std::wstring Module;
    std::wstring Procedure;
};

}  // namespace brisel3
