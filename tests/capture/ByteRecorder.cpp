// Stands in for an agent in a terminal: records every byte the terminal sends it and every
// signal the terminal's line discipline raises, as a program in the foreground would get
// them. Usage: tv_byte_recorder <folder> [first line]
// The terminal stays in its normal mode for signals (ISIG: ^C becomes SIGINT, ^Z SIGTSTP,
// ^\ SIGQUIT), but gives every other byte at once and unaltered (no line editing, no echo,
// no CR to NL, no flow control). <folder>/bytes holds the bytes, <folder>/signals one line
// per signal ("INT", …); <folder>/ready appears once the terminal is set up. The first
// line, when given, is printed at the start of every row of the terminal, so that a click
// at the left of the text area lands on it whatever menus and bars the terminal has above.
// <folder>/pid holds the program's process id. On SIGUSR1 it turns on bracketed paste, as
// an agent such as Claude Code does (ESC [ ? 2004 h), asks the terminal for its attributes
// to know that the terminal has read that far, and then makes <folder>/bracketed; the
// terminal's answer is not recorded.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_signalsFd = -1;
volatile sig_atomic_t g_bracketAsked = 0;

void askForBrackets(int)
{
    g_bracketAsked = 1;
}

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return true;
}

// Turns bracketed paste on and reads the terminal's answer to a device attributes request
// (ESC [ ? … c), which it gives once it has read the request and so the mode before it.
bool turnOnBracketedPaste()
{
    if (!writeAll(STDOUT_FILENO, "\x1b[?2004h\x1b[c"))
        return false;
    std::string answer;
    for (;;) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 0)
            return false;
        if (n < 0)
            continue;
        answer += c;
        if (answer.size() >= 3 && answer.compare(0, 3, "\x1b[?") == 0 && c == 'c')
            return true;
        if (answer.size() > 64)
            answer.clear();
    }
}

void record(int signal)
{
    const char* name = signal == SIGINT ? "INT\n" : signal == SIGQUIT ? "QUIT\n" : signal == SIGTSTP ? "TSTP\n"
                     : signal == SIGHUP ? "HUP\n" : signal == SIGTERM ? "TERM\n" : "OTHER\n";
    if (g_signalsFd >= 0) {
        const ssize_t ignored = write(g_signalsFd, name, std::strlen(name));
        (void)ignored;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    const int bytes = open((folder + "/bytes").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    g_signalsFd = open((folder + "/signals").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (bytes < 0 || g_signalsFd < 0)
        return 1;

    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM})
        sigaction(signal, &action, nullptr);
    struct sigaction brackets {};
    brackets.sa_handler = askForBrackets;
    sigemptyset(&brackets.sa_mask);
    sigaction(SIGUSR1, &brackets, nullptr);

    termios mode {};
    if (tcgetattr(STDIN_FILENO, &mode) != 0)
        return 1;
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    mode.c_lflag |= ISIG;
    mode.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0)
        return 1;
    // Some terminals set the line's mode again while they start (Terminator does, from what
    // it read before this program changed it), which would turn line editing and CR to NL
    // back on. The mode is watched for a moment and put back, and only then is it ready.
    const auto keepMode = [&] {
        termios now {};
        if (tcgetattr(STDIN_FILENO, &now) == 0 && (now.c_lflag != mode.c_lflag || now.c_iflag != mode.c_iflag))
            tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    };
    for (int check = 0; check < 25; ++check) {
        usleep(20 * 1000);
        keepMode();
    }
    if (argc > 2) {
        winsize size {};
        const int rows = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
        for (int row = 0; row < rows; ++row) {
            std::fputs(argv[2], stdout);
            if (row + 1 < rows)
                std::fputs("\n", stdout);
        }
        std::fflush(stdout);
    }
    const auto mark = [&](const char* name) {
        const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    };
    const int pidFile = open((folder + "/pid.new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (pidFile < 0 || !writeAll(pidFile, std::to_string(getpid())) || close(pidFile) != 0
        || rename((folder + "/pid.new").c_str(), (folder + "/pid").c_str()) != 0)
        return 1;
    mark("ready");

    char buffer[4096];
    for (;;) {
        if (g_bracketAsked) {
            g_bracketAsked = 0;
            if (!turnOnBracketedPaste())
                return 1;
            mark("bracketed");
        }
        pollfd in {STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0)
            continue;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            if (write(bytes, buffer, size_t(n)) != n)
                return 1;
        } else if (n == 0) {
            return 0; // the terminal went away
        }
        // n < 0: interrupted by a signal, recorded above; keep reading.
    }
}
