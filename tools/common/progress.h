// Progress of a tool's work on the console. On a terminal, one bar redrawn in place that fits the
// terminal's width as it changes, with elapsed and remaining time; otherwise (logs, pipes, farm
// jobs) plain lines: one at every tenth of a task, or one per task when there are several.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace vantorel::tools {

struct ProgressStyle {
    bool terminal = false;
    int columns = 80;         // the terminal's width
    bool linePerTask = false; // outside a terminal: one line when each task ends
};

class ProgressReporter {
public:
    using Clock = std::function<double()>; // seconds since any fixed moment

    ProgressReporter(std::FILE* stream, ProgressStyle style, Clock clock = steadySeconds);

    // fraction of the task named label is done.
    void update(const std::string& label, double fraction);
    // Ends the current task's line.
    void finish();

    static double steadySeconds();

private:
    void drawBar(double fraction, double elapsed);
    std::string fittedLine(double fraction, double elapsed, int width) const;
    void printTenths(double fraction, double elapsed);

    std::FILE* stream_;
    ProgressStyle style_;
    Clock clock_;
    std::string label_;
    double started_ = 0.0;
    int lastShown_ = -1;     // percent on a terminal, tenths otherwise
    long lastSecond_ = -1;   // the bar is redrawn when the time shown changes
    size_t drawnLength_ = 0; // of the bar's line, to blank what a shorter line leaves
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockTime(double seconds);

// The width of the terminal behind stream: its window size, else COLUMNS, else 80.
int terminalColumns(std::FILE* stream);

// A reporter for standard error, following the terminal's resizes; severalTasks chooses one line
// per task outside a terminal.
ProgressReporter consoleProgress(bool severalTasks);

} // namespace vantorel::tools
