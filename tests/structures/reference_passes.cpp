/*
 * Gives the list that the fast scan is compared with, by passing over a sorted linked list and
 * searching each entry until a whole pass adds nothing. New paths go into the same list while it
 * is being walked. Links are not looked at, so the comparison is meant for trees without them.
 */
#include "structures/reference_passes.h"

#include <algorithm>
#include <iterator>
#include <list>

namespace goby::test_trees {

namespace {

// std::list's end() plays the head: its next is the first entry, its prev the last.
struct LinkedStructure {
    std::list<std::string> entries;
    int directory_count = 0;
    int count_before_pass = 0;

    using Entry = std::list<std::string>::iterator;
    Entry head() { return entries.end(); }
    // Going back from the first entry gives the head, which ends the backward walk.
    Entry previous(Entry entry) { return entry == entries.begin() ? head() : std::prev(entry); }

    bool directory_listed(const std::string& path) {
        for (const std::string& entry : entries) {
            if (entry == path) return true;
        }
        return false;
    }

    void insert_directory(const std::string& path) {
        Entry entry = previous(head());
        while (entry != head() && path < *entry) entry = previous(entry);
        // The walk stops at the last entry not greater than path, so a duplicate can only be this
        // one.
        if (entry != head() && *entry == path) return;
        entries.insert(entry == head() ? entries.begin() : std::next(entry), path);
        ++directory_count;
    }
};

std::string add_backslash(std::string_view text) {
    std::string result(text);
    if (result.empty() || result.back() != '\\') result += '\\';
    return result;
}

}  // namespace

std::vector<std::string> reference_passes(std::string_view root, const DirectorySearch& search) {
    LinkedStructure structure;
    structure.insert_directory(add_backslash(root));
    do {
        structure.count_before_pass = structure.directory_count;
        for (auto cursor = structure.entries.begin(); cursor != structure.head(); ++cursor) {
            // A longer path is searched under its first 150 characters, and what is found is
            // listed under that cut name.
            const std::string scan_directory = cursor->substr(0, 150);
            // std::list keeps the cursor valid during insertion. A child sorts after its uncut
            // parent, so the same pass still reaches it.
            search(scan_directory + "*", 16, [&](const FoundEntry& entry) {
                const std::string path = scan_directory + add_backslash(entry.name);
                if (entry.attr == 16 && !structure.directory_listed(path) &&
                    entry.name.find('.') == std::string_view::npos) {
                    structure.insert_directory(path);
                }
                return true;
            });
        }
    } while (structure.directory_count != structure.count_before_pass);
    return {structure.entries.begin(), structure.entries.end()};
}

}  // namespace goby::test_trees
