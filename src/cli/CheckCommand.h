#pragma once

#include "Arguments.h"

#include <functional>

namespace zx {

// zentrix-cli check: each module measured at the configuration file's test points against a
// reference on the register, adjusted where needed, measured again as left. Returns the exit
// status; interrupt is set, while the modules are served, to what stops them all.
int RunCheck(const Arguments& arguments, std::function<void()>& interrupt);

} // namespace zx
