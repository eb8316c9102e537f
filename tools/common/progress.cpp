/*
 * ProgressReporter shows the progress of labelled tasks in one of three ways chosen by
 * ProgressStyle: a bar redrawn in place on a terminal, a line per tenth, or, with linePerTask, one
 * "done in" line per task. update begins a new task whenever the label changes, finishing the
 * previous one. finish ends the current output and resets the state, where lastShown_ = -1 means
 * nothing has been shown. Times come from the injected clock and are formatted by clockTime. On
 * stderr, setProgressLineOpen reports whether a bar line is open. consoleProgress picks the style
 * from whether stderr is a terminal.
 */
#include "tools/common/progress.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "tools/common/signals.h"

namespace vantorel::tools {

namespace {

constexpr int kLongestBar = 40;
constexpr int kShortestBar = 10;

// Extrapolates linearly: 25% done in 60 s gives 60 × 0.75 / 0.25 = 180 s, shown as "3:00". At zero
// progress there is no estimate.
std::string remaining(double fraction, double elapsed) {
    if (fraction <= 0.0) {
        return "-:--";
    }
    return clockTime(elapsed * (1.0 - fraction) / fraction);
}

} // namespace

ProgressReporter::ProgressReporter(std::FILE* stream, ProgressStyle style, Clock clock)
    : stream_(stream), style_(style), clock_(std::move(clock)) {}

// Seconds from the steady clock, which wall-clock changes do not move.
double ProgressReporter::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ProgressReporter::update(const std::string& label, double fraction) {
    // A new label finishes the previous task and restarts its timing.
    if (label != label_) {
        finish();
        label_ = label;
        started_ = clock_();
    }
    // Clamped so that the bar fill, tenths and estimates stay in range.
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double elapsed = clock_() - started_;
    if (style_.terminal) {
        drawBar(fraction, elapsed);
    } else if (!style_.linePerTask) {
        printTenths(fraction, elapsed);
    } else {
        // Only marks the task as shown, so that finish prints its "done in" line.
        lastShown_ = 0;
    }
}

// The longest of the ever shorter forms that fits width: figures are left out whole, never cut.
std::string ProgressReporter::fittedLine(double fraction, double elapsed, int width) const {
    char percent[8];
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(fraction * 100.0));
    const std::string left = " " + remaining(fraction, elapsed) + " left";
    const std::string times = " " + clockTime(elapsed) + " elapsed," + left;
    const std::string withTimes = label_ + percent + times;
    // The 3 covers " [" and "]". At width 79 with 40 characters of text, the room is 36, so the
    // bar is 36 wide; from 50 upward it is capped at 40.
    const int room = width - static_cast<int>(withTimes.size()) - 3;
    if (room >= kShortestBar) {
        const int bar = std::min(room, kLongestBar);
        // The fill is truncated, so a bar is full only at 100%.
        const int filled = static_cast<int>(fraction * bar);
        return label_ + " [" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(bar - filled), '.') + "]" + percent + times;
    }
    for (const std::string& line :
         {withTimes, label_ + percent + left, label_ + percent, std::string(percent + 1)}) {
        // Falls back through ever shorter forms: without the bar, then without elapsed time, then
        // label and percent only, then the bare percent; percent + 1 drops the leading space.
        if (static_cast<int>(line.size()) <= width) {
            return line;
        }
    }
    // An empty line is returned when not even the bare percent fits.
    return "";
}

void ProgressReporter::drawBar(double fraction, double elapsed) {
    const int percent = static_cast<int>(fraction * 100.0);
    const long second = std::lround(std::floor(elapsed));
    const bool resized = terminalResized();
    if (resized) {
        style_.columns = terminalColumns(stream_);
    }
    // Redraws only when the whole percent or the elapsed second changes, or the terminal was
    // resized.
    if (percent == lastShown_ && second == lastSecond_ && !resized) {
        return;
    }
    lastShown_ = percent;
    lastSecond_ = second;
    // The cursor must stay on the line, so the text is one narrower than the terminal.
    const size_t width = static_cast<size_t>(std::max(style_.columns - 1, 1));
    std::string line = fittedLine(fraction, elapsed, static_cast<int>(width));
    const size_t length = line.size();
    // Pads with spaces to cover a longer previous line, but never beyond width: after 50
    // characters, a 45-character line is padded to 50.
    line.resize(std::max(length, std::min(drawnLength_, width)), ' ');
    drawnLength_ = length;
    // "\r" returns to the start of the line, so the new text overwrites the old.
    std::fprintf(stream_, "\r%s", line.c_str());
    std::fflush(stream_);
    if (stream_ == stderr) {
        setProgressLineOpen(true);
    }
}

void ProgressReporter::printTenths(double fraction, double elapsed) {
    // Every tenth gets its line even when one update passes several.
    const int tenths = static_cast<int>(fraction * 10.0);
    // Starts from lastShown_ + 1; since the first value is -1, a task's first update prints
    // "label: 0%". A jump from 0 to 0.32 prints 10%, 20% and 30%, all with the current times.
    for (int tenth = lastShown_ + 1; tenth <= tenths; ++tenth) {
        if (tenth == 0) {
            std::fprintf(stream_, "%s: 0%%\n", label_.c_str());
        } else {
            std::fprintf(stream_, "%s: %d%%, %s elapsed, %s left\n", label_.c_str(), tenth * 10,
                         clockTime(elapsed).c_str(), remaining(fraction, elapsed).c_str());
        }
    }
    // Flushes only when something was printed.
    if (tenths > lastShown_) {
        lastShown_ = tenths;
        std::fflush(stream_);
    }
}

void ProgressReporter::finish() {
    // A bar needs a newline to close its line; the tenths style has already ended its lines and
    // prints nothing here.
    if (lastShown_ >= 0 && style_.terminal) {
        std::fputc('\n', stream_);
    } else if (lastShown_ >= 0 && style_.linePerTask) {
        std::fprintf(stream_, "%s: done in %s\n", label_.c_str(),
                     clockTime(clock_() - started_).c_str());
    }
    std::fflush(stream_);
    // Only stderr's line state is reported, matching drawBar.
    if (stream_ == stderr) {
        setProgressLineOpen(false);
    }
    label_.clear();
    lastShown_ = -1;
    lastSecond_ = -1;
    drawnLength_ = 0;
}

std::string clockTime(double seconds) {
    // Rounded, with negatives taken as 0: 125 s gives "2:05", and 3725 s gives "1:02:05".
    const long total = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

namespace {

// The width of the terminal behind stream; 0 where it is not one.
int windowColumns(std::FILE* stream) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // Uses the visible window's width, not the buffer's.
    return GetConsoleScreenBufferInfo(console, &info) ? info.srWindow.Right - info.srWindow.Left + 1
                                                      : 0;
#else
    winsize size{};
    // The ioctl fails on anything that is not a terminal, which gives 0.
    return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
#endif
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

} // namespace

int terminalColumns(std::FILE* stream) {
    // The window size is tried first, then COLUMNS, then 80.
    if (const int columns = windowColumns(stream); columns > 0) {
        return columns;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        // A value that is not a positive number falls through to 80.
        const int value = std::atoi(columns);
        if (value > 0) {
            return value;
        }
    }
    return 80;
}

ProgressReporter consoleProgress(bool severalTasks) {
    const bool terminal = isTerminal(stderr);
    if (terminal) {
        // Starts resize watching before any bar is drawn, so that drawBar's terminalResized can
        // see changes.
        followTerminalResizes();
    }
    return ProgressReporter(stderr,
                            {terminal, terminal ? terminalColumns(stderr) : 80, severalTasks});
}

} // namespace vantorel::tools
