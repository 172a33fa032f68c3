#pragma once

#include <string>

namespace kw {

// The editor the operator chose: $VISUAL, else $EDITOR, else "vi".
std::string chosenEditor();

// How the editor ended.
struct EditorEnd {
    bool started = false;
    bool exited = false; // else ended by a signal
    int exitCode = 0;
    int signal = 0;
};

// Runs editor, a shell command that may carry options, on path through
// /bin/sh (as "EDITOR PATH", the path passed as a separate argument, never
// parsed by the shell), on the tool's own terminal, and waits for it. While
// it runs the tool ignores SIGINT and SIGQUIT (they belong to the editor, as
// with system(3)); the editor gets them in their default state.
EditorEnd runEditor(const std::string& editor, const std::string& path);

} // namespace kw
