#include "archiver_programs/names.h"

#include <algorithm>
#include <set>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"

namespace goby::archivers {
namespace {

char upper_char(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "*" and "?" over one part of a name, without regard to case.
bool glob_match(std::string_view mask, std::string_view name) {
    std::size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || upper_char(mask[m]) == upper_char(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// Base and extension as DOS sees them: the extension follows the last dot, and a
// leading dot starts no extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// A mask as DOS reads it; none for a host mask (".h*" for dot files, "*.tar.gz").
std::optional<dos_names::Fcb> dos_mask(std::string_view mask) {
    if (mask.starts_with('.')) return std::nullopt;
    return dos_names::pattern_fcb(mask);
}

class Gatherer {
  public:
    Gatherer(const Context& context, const NameRules& rules) : context_(context), rules_(rules) {}

    void word(const std::string& word) {
        if (word.starts_with('@')) return list(word.substr(1));
        if (is_dos_path(word)) {
            out_.errors.push_back(word + ": a DOS path; host paths only");
            return;
        }
        const std::string path = absolute_path(context_.cwd, word);
        if (unmapped_dos_name(context_, word, path)) {
            out_.errors.push_back(unmapped_dos_name_error(word));
            return;
        }
        const FileInfo info = context_.files.info(path);
        // A host name may hold "*" or "?" itself (GOBY's lists name such a file by
        // its host path): that very file is meant, not its neighbours that match.
        if (has_wildcard(base_name(path)) && info.type != FileInfo::Type::regular) {
            return mask(path, word);
        }
        switch (info.type) {
            case FileInfo::Type::regular:
                return add(path, info);
            case FileInfo::Type::directory:
                if (rules_.recurse) {
                    if (!directory(path, "*.*")) out_.errors.push_back(word + ": no files in it");
                } else {
                    out_.errors.push_back(word + ": a directory (Recurse subdirectories takes it)");
                }
                return;
            case FileInfo::Type::missing:
                if (!rules_.must_exist) return add(path, info);
                out_.errors.push_back(word + ": not found");
                return;
            case FileInfo::Type::other:
                out_.errors.push_back(word + ": not a regular file");
                return;
        }
    }

    Gathered take() { return std::move(out_); }

  private:
    void list(const std::string& name) {
        const std::string path = absolute_path(context_.cwd, name);
        const auto text = context_.files.read(path);
        if (!text) {
            out_.errors.push_back("List file not found: " + name);
            out_.refused = true;
            return;
        }
        const std::vector<std::string> lines = list_lines(*text);
        if (lines.empty()) {
            out_.errors.push_back("List file is empty: " + name);
            out_.refused = true;
            return;
        }
        for (const std::string& line : lines) {
            if (line.starts_with('@')) {
                out_.errors.push_back(line + ": a list inside a list is not read");
                continue;
            }
            word(line);
        }
    }

    void mask(const std::string& path, const std::string& word) {
        const std::string dir = directory_of(path);
        if (context_.files.info(dir).type != FileInfo::Type::directory) {
            out_.errors.push_back(word + ": no such directory");
            return;
        }
        if (!directory(dir, base_name(path))) out_.errors.push_back(word + ": no files match");
    }

    // The files of a directory that match, and with recursion those below; whether any.
    // A DOS mask matches the 8.3 name GOBY shows for the file, as a search there would.
    bool directory(const std::string& dir, const std::string& leaf_mask) {
        const std::optional<dos_names::Fcb> fcb = dos_mask(leaf_mask);
        auto matches = [&](const std::string& path, const std::string& name) {
            if (!fcb) return dos_match(leaf_mask, name);
            return dos_names::fcb_matches(*fcb, dos_names::name_fcb(context_.files.dos_name(path)));
        };
        const auto names = context_.files.list(dir);
        if (!names) {
            out_.errors.push_back(dir + ": cannot be read; nothing in it is taken");
            return false;
        }
        bool any = false;
        for (const std::string& name : *names) {
            if (name.starts_with('.') && !rules_.hidden) continue;
            const std::string path = join_host_path(dir, name);
            const FileInfo info = context_.files.info(path);
            if (info.type == FileInfo::Type::regular && matches(path, name)) {
                add(path, info);  // a link to a file is taken as the file
                any = true;
            } else if (info.type == FileInfo::Type::directory && rules_.recurse &&
                       stays_in_tree(dir, info)) {
                any = directory(path, leaf_mask) || any;
            }
        }
        return any;
    }

    // A recursion keeps to the user's tree: no directory link (it may lead anywhere:
    // /sys is full of them), no filesystem of the kernel's, nothing already above.
    bool stays_in_tree(const std::string& dir, const FileInfo& info) const {
        return !info.link && !info.pseudo && !loops_back(dir, info);
    }

    // A directory link back to dir or one of its ancestors: going in would take the same
    // files again under ever longer paths. GOBY's scans pass over such a link too.
    bool loops_back(const std::string& dir, const FileInfo& info) const {
        if (info.inode == 0) return false;
        for (std::string above = dir;; above = directory_of(above)) {
            const FileInfo seen = context_.files.info(above);
            if (seen.device == info.device && seen.inode == info.inode) return true;
            if (above == "/") return false;
        }
    }

    void add(const std::string& path, const FileInfo& info) {
        if (seen_.insert(path).second) out_.files.push_back(Named{path, info});
    }

    const Context& context_;
    const NameRules& rules_;
    Gathered out_;
    std::set<std::string> seen_;
};

}  // namespace

std::vector<Drive> parse_drives(std::string_view table, const std::string& cwd) {
    std::vector<Drive> drives;
    while (!table.empty()) {
        const std::size_t end = table.find(';');
        const std::string_view entry = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') continue;
        drives.push_back(Drive{upper_char(entry[0]), absolute_path("/", entry.substr(2))});
    }
    if (drives.empty()) drives = {Drive{'C', cwd}, Drive{'Z', "/"}};
    return drives;
}

std::string absolute_path(const std::string& cwd, std::string_view path) {
    // The leading "/" keeps a relative cwd rooted; a doubled one is dropped.
    return normal_host_path(
        "/" + (path.starts_with('/') ? std::string(path) : cwd + "/" + std::string(path)));
}

std::string base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string directory_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string below_drive_root(const Context& context, const std::string& path) {
    std::size_t best = std::string::npos;
    std::string below = path.substr(1);
    for (const Drive& drive : context.drives) {
        const std::string& root = drive.root;
        const bool inside = root == "/" || (path.starts_with(root) && path.size() > root.size() &&
                                            path[root.size()] == '/');
        if (!inside || (best != std::string::npos && root.size() <= best)) continue;
        best = root.size();
        below = root == "/" ? path.substr(1) : path.substr(root.size() + 1);
    }
    return below;
}

bool is_dos_path(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

bool has_wildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool dos_match(std::string_view mask, std::string_view name) {
    if (mask == "*.*") return true;
    const auto [mask_base, mask_ext] = split_extension(mask);
    const auto [name_base, name_ext] = split_extension(name);
    return glob_match(mask_base, name_base) && glob_match(mask_ext, name_ext);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_char(c);
    return out;
}

std::string safe_argument(const std::string& name) {
    return name.starts_with('-') ? "./" + name : name;
}

std::vector<std::string> list_lines(std::string_view text) {
    std::vector<std::string> lines;
    const std::size_t end_mark = text.find('\x1a');
    if (end_mark != std::string_view::npos) text = text.substr(0, end_mark);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos) lines.emplace_back(line);
    }
    return lines;
}

Gathered gather(const Context& context, const std::vector<std::string>& words,
                const NameRules& rules) {
    Gatherer gatherer(context, rules);
    for (const std::string& word : words) gatherer.word(word);
    return gatherer.take();
}

bool excluded(const std::vector<std::string>& masks, const std::string& path) {
    const std::string name = base_name(path);
    for (const std::string& mask : masks) {
        if (mask.find('/') == std::string::npos) {
            if (dos_match(mask, name)) return true;
        } else if (directory_of(mask) == directory_of(path) && dos_match(base_name(mask), name)) {
            return true;
        }
    }
    return false;
}

std::string archive_path(const Context& context, const std::string& word,
                         std::string_view extension) {
    std::string path = absolute_path(context.cwd, word);
    if (base_name(path).find('.') == std::string::npos) path += "." + std::string(extension);
    if (context.files.info(path).type != FileInfo::Type::missing) return path;
    const std::string dir = directory_of(path);
    const std::string wanted = upper(base_name(path));
    for (const std::string& name : context.files.list(dir).value_or(std::vector<std::string>{})) {
        if (upper(name) == wanted) return join_host_path(dir, name);
    }
    return path;
}

bool exists(const Context& context, const std::string& path) {
    return context.files.info(path).type != FileInfo::Type::missing;
}

bool unmapped_dos_name(const Context& context, std::string_view word, const std::string& path) {
    return word.find('\\') != std::string_view::npos && !exists(context, path);
}

std::string unmapped_dos_name_error(const std::string& word) {
    return word + ": a DOS name that names no host file";
}

bool refused_as_unmapped(const Context& context, const std::string& word, const std::string& path,
                         Plan& plan) {
    if (!unmapped_dos_name(context, word, path)) return false;
    plan.errors.push_back(unmapped_dos_name_error(word) + "; nothing done");
    plan.refused = true;
    return true;
}

bool is_destination(const Context& context, const std::string& word) {
    if (has_wildcard(word)) return false;
    const FileInfo::Type type = context.files.info(absolute_path(context.cwd, word)).type;
    return type == FileInfo::Type::directory || type == FileInfo::Type::missing;
}

std::optional<std::string> first_clash(const std::vector<std::string>& stored) {
    std::set<std::string> seen;
    for (const std::string& name : stored) {
        if (!seen.insert(name).second) return name;
    }
    return std::nullopt;
}

}  // namespace goby::archivers
