#pragma once
// The error handler's call stack: entries appended at the end, read by 1-based position,
// counted; emptied only by replacing the whole stack.
#include <cstddef>
#include <string_view>
#include <vector>

#include "errorhandler/CStackElement.h"

namespace brisel3 {

class CallStack {
public:
    void Append(std::wstring_view module, std::wstring_view procedure)
    {
        entries_.push_back(CStackElement{std::wstring(module), std::wstring(procedure)});
    }
    std::size_t Count() const noexcept { return entries_.size(); }
    // position counts from 1.
    const CStackElement& At(std::size_t position) const { return entries_.at(position - 1); }

    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    std::vector<CStackElement> entries_;
};

}  // namespace brisel3
