#pragma once
// The entries that the concurrent writers of the log tests write: three lines that name
// their writer and sequence number, of a length that varies with both.
#include <cstdio>
#include <string>

namespace brisel3::test {

inline std::string ConcurrentEntryLine(int writer, int seq, const char* part)
{
    char head[48];
    std::snprintf(head, sizeof head, "W%d %05d %s ", writer, seq, part);
    return head + std::string(static_cast<std::size_t>(10 + (seq * 7 + writer * 13) % 90), static_cast<char>('a' + writer));
}

// The bytes of one entry, without the CR LF the log writer adds.
inline std::string ConcurrentEntry(int writer, int seq)
{
    return ConcurrentEntryLine(writer, seq, "begin") + "\r\n" + ConcurrentEntryLine(writer, seq, "middle") + "\r\n" +
           ConcurrentEntryLine(writer, seq, "end");
}

}  // namespace brisel3::test
