/*
 * Keeps one row per module; Add fixes the row's index, and Step later uses that index. On a
 * terminal, each Step redraws every row in place with ANSI escapes, and Drawn_ records how many
 * lines are on screen so that the cursor can climb back. Otherwise each step is printed as a line
 * of its own, and quiet prints nothing at all. Close erases the drawn rows.
 */
#include "Progress.h"

#include "Terminal.h"

#include <cstdio>

namespace zx {

void Progress::Add(const std::string& port, const std::string& tag) {
    Rows_.push_back({port, tag, "waiting"});
}

// The step is stored even when quiet.
void Progress::Step(std::size_t row, const std::string& step) {
    Rows_[row].Step = step;
    if (Quiet_) {
        return;
    }
    if (Terminal_) {
        Draw();
        return;
    }
    const Row& r = Rows_[row];
    std::printf("%s%s: %s\n", r.Port.c_str(), r.Tag.empty() ? "" : (" " + r.Tag).c_str(),
                step.c_str());
    std::fflush(stdout);
}

void Progress::Close() {
    if (Terminal_ && Drawn_ > 0 && !Quiet_) {
        // "ESC[nF" moves to the start of the line n lines up, and "ESC[J" clears from there to the
        // end of the screen.
        std::printf("\x1b[%zuF\x1b[J", Drawn_);
        std::fflush(stdout);
    }
}

void Progress::Draw() {
    if (Drawn_ > 0) {
        std::printf("\x1b[%zuF", Drawn_); // back to the first module's line
    }
    // A line wider than the terminal would wrap, and the redraw would climb too few lines.
    const std::size_t width = TerminalColumns() - 1;
    for (const Row& r : Rows_) {
        char line[512];
        std::snprintf(line, sizeof line, "%-6s %-16s %s", r.Port.c_str(), r.Tag.c_str(),
                      r.Step.c_str());
        std::string text = line;
        std::size_t shown = 0, cut = text.size();
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted. The cut
            // falls where character width+1 begins, so at width 79 the first 79 characters are
            // kept.
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && shown++ == width) {
                cut = i;
                break;
            }
        }
        std::printf("\x1b[2K%s\n", text.substr(0, cut).c_str());
    }
    Drawn_ = Rows_.size();
    std::fflush(stdout);
}

} // namespace zx
