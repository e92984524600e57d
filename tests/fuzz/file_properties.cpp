#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/properties.h"
#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"

namespace goby::fuzz {

namespace {

constexpr std::size_t line_capacity = 267;
constexpr std::size_t read_chunk = 16384;  // the DOS view's read buffer

// One temporary drive C: for the whole run of a fuzz target; aliases it keeps are
// stored in a state directory of its own, never the user's.
struct Drive {
    Drive() {
        state = make_temporary_directory("goby-fuzz-state");
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        root = make_temporary_directory("goby-fuzz");
        // C: alone, so every host path a translation gives must lie under its root.
        dos = std::make_unique<Dos>(DosSetup{{{'C', root}}, "", {}, {"XDG_STATE_HOME=" + state}});
    }
    ~Drive() {
        remove_host_tree(root);
        remove_host_tree(state);
    }
    std::string state;
    std::string root;
    std::unique_ptr<Dos> dos;
};

Drive& drive() {
    static Drive instance;
    return instance;
}

// Each line as read_line gives it: whole, or its start when it is too long.
struct ModelLine {
    std::string text;
    bool too_long = false;
    bool operator==(const ModelLine&) const = default;
};

std::vector<ModelLine> model_lines(std::string_view text) {
    std::vector<ModelLine> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string line(text.substr(0, newline));
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back({line.substr(0, line_capacity), line.size() > line_capacity});
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

// Host names from the input: one per line, as a host allows them.
std::vector<std::string> host_names(Bytes data) {
    std::set<std::string> names;
    std::string name;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        const char c = i < data.size() ? static_cast<char>(data[i]) : '\n';
        if (c != '\n') {
            if (c != '/' && c != '\0' && name.size() < 200) name.push_back(c);
            continue;
        }
        if (!name.empty() && name != "." && name != ".." && names.size() < 40) names.insert(name);
        name.clear();
    }
    return {names.begin(), names.end()};
}

void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// DOS name to inode of every entry find-first/next gives in the directory.
std::map<std::string, ino_t> listing(Dos& dos, const std::string& dos_dir) {
    std::map<std::string, ino_t> found;
    SearchRec rec;
    for (int code = dos.find_first(dos_dir + "*.*", 0x37, rec); code == dos_ok;
         code = dos.find_next(rec)) {
        if (rec.name == "." || rec.name == "..") continue;
        require(!found.contains(rec.name), "every DOS name is unique in its directory");
        const auto host = dos.host_path(dos_dir + rec.name);
        require(host.has_value(), "every name listed can be looked up");
        struct stat st {};
        require(lstat(host->c_str(), &st) == 0, "a name looked up is the host file listed");
        found[rec.name] = st.st_ino;
    }
    return found;
}

bool inside(const std::filesystem::path& path, const std::string& root) {
    const std::string normal = path.lexically_normal().string();
    return normal == root || normal.starts_with(root + "/");
}

// A ".." between host separators (or the ends).
bool has_parent_component(std::string_view arg) {
    std::size_t start = 0;
    while (start <= arg.size()) {
        const std::size_t end = std::min(arg.find('/', start), arg.size());
        if (arg.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> blank_separated(std::string_view line) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) tokens.emplace_back(line.substr(start, i - start));
    }
    return tokens;
}

}  // namespace

void check_directory_tables(Bytes data) {
    static unsigned run = 0;
    Drive& d = drive();
    const std::string dir = "D" + std::to_string(++run);
    const std::string host_dir = d.root + "/" + dir;
    std::filesystem::create_directory(host_dir);
    const std::vector<std::string> names = host_names(data);
    for (const std::string& n : names) touch(host_dir + "/" + n);

    const std::string dos_dir = "C:\\" + dir + "\\";
    const auto first = listing(*d.dos, dos_dir);
    std::set<ino_t> inodes;
    for (const auto& [name, inode] : first) inodes.insert(inode);
    require(inodes.size() == first.size(), "no two DOS names name one file");
    require(first.size() == names.size(), "every host file has a DOS name");

    // A new file must not move the aliases the others have.
    touch(host_dir + "/" + "zz new file ~1.txt");
    const auto second = listing(*d.dos, dos_dir);
    for (const auto& [name, inode] : first) {
        const auto it = second.find(name);
        require(it != second.end() && it->second == inode, "an alias stays with its file");
    }
    remove_host_tree(host_dir);
}

void check_read_line(Bytes data) {
    Drive& d = drive();
    std::string text(data.begin(), data.end());
    // A long first line puts the fuzzed lines across the end of the read buffer.
    if (!data.empty() && (data[0] & 1) != 0) {
        text = std::string(read_chunk - 1 - data[0] % 64, 'x') + "\n" + text;
    }
    const std::string host = d.root + "/LINES.TXT";
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;

    DosFile file;
    require(d.dos->open("C:\\LINES.TXT", file).ok(), "the file opens");
    std::vector<ModelLine> lines;
    std::string line;
    while (!d.dos->at_end(file)) {
        const DosResult read = d.dos->read_line(file, line);
        require(read.ok() || read.code == dos_invalid_data, "a line reads");
        require(line.size() <= line_capacity, "a line holds at most 267 characters");
        lines.push_back({line, !read.ok()});
    }
    d.dos->close(file);
    require(lines == model_lines(text), "the lines read are the model's");
}

void check_parameter_line(Bytes data) {
    Drive& d = drive();
    static const bool tree_made = [&d] {
        std::filesystem::create_directories(d.root + "/Work Dir/sub");
        touch(d.root + "/Work Dir/a file.txt");
        touch(d.root + "/Work Dir/sub/LIST.MRK");
        touch(d.root + "/README.TXT");
        return true;
    }();
    (void)tree_made;

    std::string line;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:\\.@-~*?/ bux";
    for (const std::uint8_t b : data) line.push_back(alphabet[b % alphabet.size()]);
    const std::vector<std::string> args = d.dos->host_arguments(line);
    const std::vector<std::string> tokens = blank_separated(line);
    require(args.size() == tokens.size(), "one argument per token");
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == tokens[i]) continue;
        require(!has_parent_component(args[i]), "no .. is produced");
        // A translated path is absolute under the root, or relative (to the current
        // directory, the root) with no "..": either way it stays on the drive.
        const auto root_at = args[i].find(d.root);
        if (root_at != std::string::npos) {
            require(inside(args[i].substr(root_at), d.root), "a host path lies under a drive root");
        }
    }
    for (const char* dos_name :
         {"C:\\WORKDI~1\\AFILE~1.TXT", "C:\\WORKDI~1\\SUB\\LIST.MRK", "C:\\README.TXT"}) {
        const auto host = d.dos->host_path(dos_name);
        require(host.has_value(), "a file of the tree has a host path");
        require(d.dos->dos_path(*host) == std::optional<std::string>(dos_name),
                "a DOS path goes to the host and back unchanged");
    }
}

}  // namespace goby::fuzz
