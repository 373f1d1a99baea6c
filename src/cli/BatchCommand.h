#pragma once

#include "Arguments.h"

#include <functional>

namespace zx {

// save, apply and verify: a configuration file and one module or many, each module on its own
// line and engine, all at the same time (ModuleJob). Prints the progress, one result per module
// and the summary; returns the exit status. interrupt is set, while the modules are served, to
// what stops them all (the program's answer to a signal).
int RunBatch(const Arguments& arguments, std::function<void()>& interrupt);

} // namespace zx
