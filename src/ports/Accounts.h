#pragma once

#include <string>

namespace zx {

// Names from the system's user and group databases, safe on any thread: the plain look-ups
// share one buffer, and a batch serves its modules' lines on threads of their own. The number
// itself where the database names none.
std::string UserNameOf(unsigned uid);
std::string GroupNameOf(unsigned gid);
// The user's home folder as the user database gives it; empty when it gives none.
std::string UserDatabaseHome(unsigned uid);

} // namespace zx
