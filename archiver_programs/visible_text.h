#pragma once

#include <string>
#include <string_view>

// Text from outside (member names, comments, list lines, the host tools' output) made
// safe to print: no byte of it can move the cursor, clear the screen or send the
// terminal a command.
namespace goby::archivers {

enum class Layout {
    none,  // names and list lines: tab, CR and LF shown too (a CR would overwrite a line)
    kept,  // a tool's output: tab, CR and LF pass
};

// C0 controls and DEL as ^X, ESC as ^[, C1 controls (bytes or UTF-8) as \x9b.
std::string visible_text(std::string_view text, Layout layout = Layout::none);

// Whether text is well-formed UTF-8.
bool is_utf8(std::string_view text);

// The same, for output that arrives in pieces: a UTF-8 sequence cut at the end of one
// piece is seen whole with the next.
class VisibleStream {
  public:
    explicit VisibleStream(Layout layout) : layout_(layout) {}
    std::string feed(std::string_view bytes);
    std::string finish();

  private:
    Layout layout_;
    std::string held_;
};

}  // namespace goby::archivers
