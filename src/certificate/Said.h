#pragma once

#include <QString>

#include <string>

namespace zx {

// What the window says, in the technician's language: the English text as the window has it,
// translated whole, or by the pattern it was made from ("'%1' is not a valid floating point
// value"), its numbers and names kept. Without a translation it is the English text unchanged.
QString Said(const char* context, const QString& english);
QString Said(const char* context, const std::string& english);

} // namespace zx
