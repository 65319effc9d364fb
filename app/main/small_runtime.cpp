// Replaces the C++ run-time's default terminate handler in the viewer. The run-time's own prints
// the demangled type of an uncaught exception, which links in the whole demangler, about a
// quarter of the viewer's size. The viewer throws nothing it does not catch; should it ever end
// this way, it says so in one line and aborts, and the fatal-signal handler restores the
// terminal as for any other abort.
#include <unistd.h>

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    static const char message[] = "readme: terminated: an uncaught exception\n";
    // write(2), not stdio: the run-time may be in any state here.
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(written);
    std::abort();
}

}  // namespace __gnu_cxx
