#pragma once
// Report texts for a chosen error and stack, exactly as the box shows them. The native text test
// composes each one directly; the error handler test makes the same report through the object.
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace brisel3::test {

struct ReportTextCase {
    const char* name;
    long number;
    std::wstring source, exeName, description;
    std::vector<std::pair<std::wstring, std::wstring>> entries;  // module, procedure; pushed in order
    std::wstring expected;
};

inline const std::vector<ReportTextCase>& ReportTextCases()
{
    static const std::vector<ReportTextCase> cases = {
        {"entries in push order after the error lines", 53, L"Proj.modA", L"client", L"File not found",
         {{L"modA", L"Inner"}, {L"modB", L"Middle"}, {L"modC", L"Outer"}},
         L"Error number: 53\r\n"
         L"Source: Proj.modA (client)\r\n"
         L"Description: File not found\r\n"
         L"Call stack:\r\n"
         L"     modA Inner\r\n"
         L"     modB Middle\r\n"
         L"     modC Outer"},
        {"empty stack ends with the heading", 5, L"s", L"e", L"d", {},
         L"Error number: 5\r\nSource: s (e)\r\nDescription: d\r\nCall stack:"},
        {"negative number keeps its sign", -2147221503, L"s", L"e", L"d", {},
         L"Error number: -2147221503\r\nSource: s (e)\r\nDescription: d\r\nCall stack:"},
        {"smallest number", LONG_MIN, L"", L"", L"", {},
         L"Error number: " + std::to_wstring(LONG_MIN) + L"\r\nSource:  ()\r\nDescription: \r\nCall stack:"},
        {"no error held", 0, L"", L"", L"", {}, L"Error number: 0\r\nSource:  ()\r\nDescription: \r\nCall stack:"},
        {"no error held, one entry", 0, L"", L"client", L"", {{L"m", L"p"}},
         L"Error number: 0\r\nSource:  (client)\r\nDescription: \r\nCall stack:\r\n     m p"},
        {"empty module and procedure still give a line", 1, L"s", L"e", L"d", {{L"", L""}},
         L"Error number: 1\r\nSource: s (e)\r\nDescription: d\r\nCall stack:\r\n      "},
        {"texts are not trimmed or changed", 7, L" a\r\nb ", L"x y", L"\x00e9\x4e2d", {{L" m ", L"p\tq"}},
         L"Error number: 7\r\nSource:  a\r\nb  (x y)\r\nDescription: \x00e9\x4e2d\r\nCall stack:\r\n      m  p\tq"},
    };
    return cases;
}

}  // namespace brisel3::test
