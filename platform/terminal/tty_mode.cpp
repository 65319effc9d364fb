#include "platform/terminal/tty_mode.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

termios rawModeFrom(const termios& original) {
    termios raw = original;
    // Input: Enter stays a carriage return (13), so that Ctrl-J (10) is a key of its own;
    // Ctrl-S and Ctrl-Q are keys, not flow control; bytes arrive with all eight bits.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    // Output: every cell is placed by the flush itself; no newline translation.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Keys come one at a time and are not echoed; Ctrl-V and Ctrl-O arrive as keys (no
    // IEXTEN). ISIG stays on, so Ctrl-C and Ctrl-\ still end the viewer (the terminal is
    // given back by the signal handler), but Ctrl-Z is no suspend character: the viewer
    // scrolls with it, so it must arrive as the key 26.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // A read returns as soon as one byte is there; the machine waits with poll() beforehand.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool terminalSize(int fd, int* columns, int* rows) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

bool writeAll(int fd, const char* bytes, std::size_t length) {
    int stalls = 0;  // a terminal that takes nothing for this many seconds is given up
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls <= 10) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
            continue;
        }
        return false;
    }
    return true;
}
