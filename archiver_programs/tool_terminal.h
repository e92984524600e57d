#pragma once

#include <optional>
#include <string>

// A pseudo-terminal for a tool that asks on the terminal: the tool sees a terminal
// like the user's, and everything it writes reaches the user's terminal through the
// program, control characters shown visibly, so that its questions show before it waits.
namespace goby::archivers {

class ToolTerminal {
  public:
    // One with the user's terminal modes and size; none when the host gives none.
    static std::optional<ToolTerminal> open();
    ~ToolTerminal();
    ToolTerminal(ToolTerminal&& other) noexcept;
    ToolTerminal(const ToolTerminal&) = delete;
    ToolTerminal& operator=(const ToolTerminal&) = delete;
    ToolTerminal& operator=(ToolTerminal&&) = delete;

    // The tool opens this as its standard input, output and error, in a session of
    // its own, so that it becomes its controlling terminal.
    const std::string& tool_side() const { return tool_side_; }
    // The user's keys go to the tool, its output to standard output, until the tool
    // and whatever it started have closed their side. The user's terminal is in raw
    // mode meanwhile (its modes come back after), so that the tool's terminal does
    // the editing, echo and interrupt keys.
    void relay();

  private:
    ToolTerminal(int program_side, std::string tool_side);
    int program_side_ = -1;
    std::string tool_side_;
};

}  // namespace goby::archivers
