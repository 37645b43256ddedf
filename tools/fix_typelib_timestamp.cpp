// Build tool: sets the time widl writes into a compiled type library to SOURCE_DATE_EPOCH.
//
// widl records the clock's time twice, as custom data of the library: the text "Created by
// WIDL version <v> at <ctime>" and the time as a VT_UI4 number of seconds; so two builds of the
// same sources differ. With SOURCE_DATE_EPOCH set, both become that moment (the text in UTC, in
// the same 24 characters), in place; without it the file stays as it is.
// Usage: fix_typelib_timestamp FILE.tlb
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fix_typelib_timestamp FILE.tlb\n");
        return 2;
    }
    const char* epochText = std::getenv("SOURCE_DATE_EPOCH");
    if (!epochText || !*epochText) return 0;
    char* end = nullptr;
    const long long epoch = std::strtoll(epochText, &end, 10);
    if (*end != '\0' || epoch < 0) {
        std::fprintf(stderr, "fix_typelib_timestamp: SOURCE_DATE_EPOCH is not a number of seconds\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "fix_typelib_timestamp: cannot read %s\n", argv[1]);
        return 1;
    }
    in.close();

    const std::string marker = "Created by WIDL version ";
    const std::size_t at = bytes.find(marker);
    const std::size_t time = at == std::string::npos ? at : bytes.find(" at ", at + marker.size());
    constexpr std::size_t kCtimeLength = 24;  // "Thu Dec 24 22:25:22 2026"
    if (time == std::string::npos || time + 4 + kCtimeLength > bytes.size()) {
        std::fprintf(stderr, "fix_typelib_timestamp: no widl time stamp in %s\n", argv[1]);
        return 1;
    }
    const std::time_t moment = static_cast<std::time_t>(epoch);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[kCtimeLength + 1];
    if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &utc) != kCtimeLength) {
        std::fprintf(stderr, "fix_typelib_timestamp: SOURCE_DATE_EPOCH out of range\n");
        return 1;
    }
    // The number: VT_UI4 (19, two bytes) and four bytes, little-endian, within the time zones
    // and a few seconds of the text (written as local time).
    std::tm written{};
    if (!strptime(bytes.substr(time + 4, kCtimeLength).c_str(), "%a %b %e %H:%M:%S %Y", &written)) {
        std::fprintf(stderr, "fix_typelib_timestamp: unreadable widl time stamp in %s\n", argv[1]);
        return 1;
    }
    const long long around = static_cast<long long>(timegm(&written));
    std::size_t number = std::string::npos;
    for (std::size_t i = 0; i + 6 <= bytes.size(); ++i) {
        if (bytes[i] != 19 || bytes[i + 1] != 0) continue;
        long long value = 0;
        for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[i + 2 + k]);
        if (value > around - 15 * 3600 && value < around + 15 * 3600) {
            number = i + 2;
            break;
        }
    }
    if (number == std::string::npos) {
        std::fprintf(stderr, "fix_typelib_timestamp: no widl time number in %s\n", argv[1]);
        return 1;
    }
    bytes.replace(time + 4, kCtimeLength, text, kCtimeLength);
    for (int k = 0; k < 4; ++k) bytes[number + k] = static_cast<char>((epoch >> (8 * k)) & 0xff);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "fix_typelib_timestamp: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
