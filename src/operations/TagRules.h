#pragma once

#include <string>
#include <string_view>

namespace zx {

// Whether the bytes are UTF-8.
bool ValidUtf8(std::string_view text);

// A module's tag as typed or scanned: what the records and certificates name it by. Why it
// cannot be one ("is empty", "is longer than 64 characters", "holds a control character"),
// or empty. Characters are counted, not bytes; control characters and the marks that turn text
// around on a page (bidi overrides) are refused, for a tag is read on paper.
std::string TagProblem(std::string_view tag);

} // namespace zx
