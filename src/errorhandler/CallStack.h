#pragma once
// The error handler's call stack: entries appended at the end, read by 1-based position,
// counted; emptied only by replacing the whole stack.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "errorhandler/CStackElement.h"

namespace brisel3 {

class CallStack {
public:
    // All texts go one after the other into one buffer, and each entry keeps only where its two
    // texts end: two allocations for the whole stack instead of two per entry, and a report reads
    // the texts in one sequential sweep.
    void Append(std::wstring_view module, std::wstring_view procedure)
    {
        const std::size_t start = texts_.size();
        texts_.append(module);
        try {
            texts_.append(procedure);
            ends_.push_back({start + module.size(), texts_.size()});
        } catch (...) {
            texts_.resize(start);  // a failed append leaves the stack as it was
            throw;
        }
    }
    std::size_t Count() const noexcept { return ends_.size(); }
    // position counts from 1.
    CStackElement At(std::size_t position) const
    {
        const Ends& ends = ends_.at(position - 1);
        const std::wstring_view texts = texts_;
        const std::size_t start = EntryStart(position - 1);
        return {texts.substr(start, ends.module - start), texts.substr(ends.module, ends.procedure - ends.module)};
    }
    // Characters of all modules and procedures together.
    std::size_t TextLength() const noexcept { return texts_.size(); }

private:
    struct Ends {
        std::size_t module;     // one past the module's last character in texts_
        std::size_t procedure;  // one past the procedure's last character, where the next entry starts
    };
    std::size_t EntryStart(std::size_t index) const noexcept { return index == 0 ? 0 : ends_[index - 1].procedure; }

    std::wstring texts_;
    std::vector<Ends> ends_;
};

}  // namespace brisel3
