/*
 * Reports the progress of named tasks on a stream in one of three ways chosen by ProgressStyle: a
 * bar redrawn in place on a terminal, a line for each tenth, or one closing line per task. update
 * takes a label and a fraction. A new label finishes the task before it and restarts the clock,
 * and finish closes the task and resets the shown state.
 */
#include "render/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace vantorel::render {

namespace {

constexpr int kLongestBar = 40;
constexpr int kShortestBar = 10;

// Extrapolates from the rate so far: at 0.25 done after 10 s, 10 × 0.75 / 0.25 = 30 s are left.
// When nothing is done yet, a placeholder is shown instead of dividing by zero.
std::string remaining(double fraction, double elapsed) {
    if (fraction <= 0.0) {
        return "-:--";
    }
    return clockTime(elapsed * (1.0 - fraction) / fraction);
}

} // namespace

ProgressReporter::ProgressReporter(std::FILE* stream, ProgressStyle style, Clock clock)
    : stream_(stream), style_(style), clock_(std::move(clock)) {}

double ProgressReporter::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ProgressReporter::update(const std::string& label, double fraction) {
    if (label != label_) {
        finish();
        label_ = label;
        started_ = clock_();
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double elapsed = clock_() - started_;
    if (style_.terminal) {
        drawBar(fraction, elapsed);
    } else if (!style_.linePerTask) {
        printTenths(fraction, elapsed);
    } else {
        // Nothing is printed while the task runs; setting lastShown_ to 0 only tells finish to
        // write the done line.
        lastShown_ = 0;
    }
}

void ProgressReporter::drawBar(double fraction, double elapsed) {
    const int percent = static_cast<int>(fraction * 100.0);
    const long second = std::lround(std::floor(elapsed));
    // Redraws only when the whole percent or the whole elapsed second changes.
    if (percent == lastShown_ && second == lastSecond_) {
        return;
    }
    lastShown_ = percent;
    lastSecond_ = second;
    char tail[96];
    std::snprintf(tail, sizeof tail, " %3d%% %s elapsed, %s left", percent,
                  clockTime(elapsed).c_str(), remaining(fraction, elapsed).c_str());
    // The cursor must stay on the line, so the text is one narrower than the terminal.
    const int width = std::max(style_.columns - 1, 1);
    // The 3 is the space and the two brackets around the bar. With 80 columns, the label "frame 1"
    // and a 29-character tail, room is 79 − 7 − 29 − 3 = 40.
    const int room =
        width - static_cast<int>(label_.size() + std::char_traits<char>::length(tail)) - 3;
    std::string line = label_;
    if (room >= kShortestBar) {
        const int bar = std::min(room, kLongestBar);
        const int filled = static_cast<int>(fraction * bar);
        line += " [" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(bar - filled), '.') + "]";
    }
    line += tail;
    line.resize(std::min(line.size(), static_cast<size_t>(width)));
    const size_t length = line.size();
    // Padding to the length last drawn wipes the end of a longer earlier line, because the
    // carriage return only goes back to the line's start.
    line.resize(std::max(length, drawnLength_), ' ');
    drawnLength_ = length;
    std::fprintf(stream_, "\r%s", line.c_str());
    std::fflush(stream_);
}

void ProgressReporter::printTenths(double fraction, double elapsed) {
    // Every tenth gets its line even when one update passes several.
    const int tenths = static_cast<int>(fraction * 10.0);
    // After finish, lastShown_ is -1, so a fraction of 0.35 prints 0%, 10%, 20% and 30%, each with
    // the current times.
    for (int tenth = lastShown_ + 1; tenth <= tenths; ++tenth) {
        if (tenth == 0) {
            std::fprintf(stream_, "%s: 0%%\n", label_.c_str());
        } else {
            std::fprintf(stream_, "%s: %d%%, %s elapsed, %s left\n", label_.c_str(), tenth * 10,
                         clockTime(elapsed).c_str(), remaining(fraction, elapsed).c_str());
        }
    }
    if (tenths > lastShown_) {
        lastShown_ = tenths;
        std::fflush(stream_);
    }
}

void ProgressReporter::finish() {
    if (lastShown_ >= 0 && style_.terminal) {
        std::fputc('\n', stream_);
    } else if (lastShown_ >= 0 && style_.linePerTask) {
        std::fprintf(stream_, "%s: done in %s\n", label_.c_str(),
                     clockTime(clock_() - started_).c_str());
    }
    std::fflush(stream_);
    label_.clear();
    lastShown_ = -1;
    lastSecond_ = -1;
    drawnLength_ = 0;
}

std::string clockTime(double seconds) {
    // Negative times show as 0:00; 65 s gives 1:05 and 3725 s gives 1:02:05.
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

int terminalColumns(std::FILE* stream) {
    winsize size{};
    // The terminal's own width comes first, then a positive COLUMNS value, then 80.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        const int value = std::atoi(columns);
        if (value > 0) {
            return value;
        }
    }
    return 80;
}

ProgressReporter consoleProgress(bool severalTasks) {
    const bool terminal = isatty(fileno(stderr)) != 0;
    return ProgressReporter(stderr,
                            {terminal, terminal ? terminalColumns(stderr) : 80, severalTasks});
}

} // namespace vantorel::render
