#include "log/LogTail.h"

namespace brisel3::log {

std::string RetainedTail(std::string_view tail)
{
    // Reading the tail line by line up to each CR LF and writing every line back with CR LF
    // reproduces every byte; only a last line without a line end gains one.
    std::string retained(tail);
    if (!tail.empty() && !tail.ends_with(kLineEnd)) retained += kLineEnd;
    return retained;
}

std::string LogLine(std::string_view ansiText)
{
    std::string line;
    line.reserve(ansiText.size() + kLineEnd.size());
    line += ansiText;
    line += kLineEnd;
    return line;
}

}  // namespace brisel3::log
