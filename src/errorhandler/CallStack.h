#pragma once
// The error handler's call stack: entries appended at the end, read by 1-based position,
// counted; emptied only by replacing the whole stack.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ScopeExit.h"

namespace brisel3::errorhandler {

// One call-stack entry: the module and procedure whose error handler pushed it. The stack keeps
// the texts; an element read from it views them and stays valid until the stack next changes.
struct CStackElement {
    std::wstring_view Module;
    std::wstring_view Procedure;
};

class CallStack {
public:
    // All texts go one after the other into one buffer, and each entry keeps only where its two
    // texts end: two allocations for the whole stack instead of two per entry, and a report reads
    // the texts in one sequential sweep.
    void Append(std::wstring_view module, std::wstring_view procedure)
    {
        const std::size_t start = mTexts.size();
        mTexts.append(module);
        ScopeExit undo([&]() noexcept { mTexts.resize(start); });  // a failed append leaves the stack as it was
        mTexts.append(procedure);
        mEnds.push_back({start + module.size(), mTexts.size()});
        undo.Dismiss();
    }
    std::size_t Count() const noexcept { return mEnds.size(); }
    // position counts from 1.
    CStackElement At(std::size_t position) const
    {
        const Ends& ends = mEnds.at(position - 1);
        const std::wstring_view texts = mTexts;
        const std::size_t start = EntryStart(position - 1);
        return {texts.substr(start, ends.module - start), texts.substr(ends.module, ends.procedure - ends.module)};
    }
    // Characters of all modules and procedures together.
    std::size_t TextLength() const noexcept { return mTexts.size(); }

private:
    struct Ends {
        std::size_t module;     // one past the module's last character in mTexts
        std::size_t procedure;  // one past the procedure's last character, where the next entry starts
    };
    std::size_t EntryStart(std::size_t index) const noexcept { return index == 0 ? 0 : mEnds[index - 1].procedure; }

    std::wstring mTexts;
    std::vector<Ends> mEnds;
};

}  // namespace brisel3::errorhandler
