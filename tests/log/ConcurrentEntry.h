#pragma once
// The entries that the concurrent writers of the log tests write: three lines that name
// their writer and sequence number, of a length that varies with both; and a write of one
// that records when its call started and returned.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "log/LogFile.h"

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

// When one concurrent write's call started and returned, on the machine-wide performance
// counter, so that writes of different processes can be ordered.
struct TimedWrite {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

inline std::int64_t PerformanceCounter()
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline TimedWrite TimedAppend(const std::wstring& path, int writer, int seq)
{
    TimedWrite write;
    write.start = PerformanceCounter();
    log::AppendToLogFile(path, ConcurrentEntry(writer, seq));
    write.end = PerformanceCounter();
    return write;
}

}  // namespace brisel3::test
