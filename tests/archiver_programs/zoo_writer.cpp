// Writes a ZOO archive of stored members, enough for the ZOO program's tests:
// zoo_writer ARCHIVE FILE...  (each member under the file's base name).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// CRC-16 with the polynomial 0xA001, as zoo uses it.
std::uint16_t crc16(const std::string& data) {
    std::uint16_t crc = 0;
    for (const char c : data) {
        crc = static_cast<std::uint16_t>(crc ^ static_cast<unsigned char>(c));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xa001 : crc >> 1);
    }
    return crc;
}

constexpr std::uint32_t tag = 0xfdc4a7dc;
constexpr std::size_t archive_header = 34, entry_header = 56;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string out = "ZOO 2.10 Archive.\x1a";
    out.resize(20, '\0');
    put(out, tag, 4);
    put(out, archive_header, 4);                       // the first entry
    put(out, (~archive_header + 1) & 0xffffffffu, 4);  // minus that, as a check
    out.push_back(2);                                  // major and minor version needed
    out.push_back(0);
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string data = text.str();
        std::string name = argv[i];
        name = name.substr(name.rfind('/') + 1).substr(0, 12);
        const std::size_t start = out.size(), data_at = start + entry_header;
        const std::size_t next = data_at + data.size();
        put(out, tag, 4);
        out.push_back(1);      // type
        out.push_back(0);      // method: stored
        put(out, next, 4);     // the next entry
        put(out, data_at, 4);  // this entry's data
        put(out, 0x5a21, 2);   // date: 2025-01-01
        put(out, 0, 2);        // time
        put(out, crc16(data), 2);
        put(out, data.size(), 4);  // original size
        put(out, data.size(), 4);  // packed size
        out.push_back(2);
        out.push_back(0);
        out.push_back(0);  // not deleted
        out.push_back(0);  // file structure
        put(out, 0, 4);    // comment
        put(out, 0, 2);
        out += name;
        out.resize(start + entry_header, '\0');
        out += data;
    }
    // The end: an entry that points nowhere.
    const std::size_t end = out.size();
    put(out, tag, 4);
    out.push_back(1);
    out.push_back(0);
    put(out, 0, 4);
    put(out, end + entry_header, 4);
    out.resize(end + entry_header, '\0');
    std::ofstream(argv[1], std::ios::binary) << out;
    return 0;
}
