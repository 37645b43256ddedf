#pragma once
#include <string_view>

namespace brisel3 {

// One call-stack entry: the module and procedure whose error handler pushed it. The stack keeps
// the texts; an element read from it views them and stays valid until the stack next changes.
struct CStackElement {
    std::wstring_view Module;
    std::wstring_view Procedure;
};

}  // namespace brisel3
