#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zx {

// What a person sees while the modules are served: on a terminal one line per module redrawn
// in place, cut to the terminal's width; otherwise a line per step.
class Progress {
public:
    Progress(bool terminal, bool quiet) : Terminal_(terminal), Quiet_(quiet) {}
    void Add(const std::string& port, const std::string& tag);
    void Step(std::size_t row, const std::string& step);
    // The screen's lines are the summary's from here on.
    void Close();

private:
    struct Row {
        std::string Port, Tag, Step;
    };
    void Draw();

    bool Terminal_;
    bool Quiet_;
    std::vector<Row> Rows_;
    std::size_t Drawn_ = 0;
};

} // namespace zx
