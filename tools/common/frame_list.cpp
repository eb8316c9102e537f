/*
 * Turns a --frame-range list into sorted frame numbers, checks it against the scene's frame count,
 * and names the file each frame is written to. parseFrameList splits the list on commas and reads
 * each item with takeDigits and takeSeparated, so only digits and the separators '-' and 'x' get
 * through. selectedFrames relies on that sorted order to compare only the last frame. framePath
 * and checkStreamTakesFrames share isStream, because a stream gets every picture under one
 * unnumbered name and so may take only one frame. Each refusal is a CommandLineError.
 */
#include "tools/common/frame_list.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "tools/common/command_line_error.h"

namespace vantorel::tools {

namespace {

constexpr int kLastFrame = 99999;

[[noreturn]] void refuse(const std::string& item, const std::string& why) {
    throw CommandLineError("--frame-range: \"" + item + "\": " + why);
}

// Only digits reach here, so from_chars fails only when the number overflows int. That case and a
// value above 99999, such as "100000", get the same message.
int frameNumber(const std::string& item, const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > kLastFrame) {
        refuse(item, "frames go up to " + std::to_string(kLastFrame));
    }
    return value;
}

// The digits at the front of text, taken off it; empty when it starts with none.
std::string takeDigits(std::string_view& text) {
    size_t length = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
        ++length;
    }
    std::string digits(text.substr(0, length));
    text.remove_prefix(length);
    return digits;
}

// Takes separator and the digits after it (perhaps none) off the front of text; false, leaving
// text as it was, when text does not start with separator.
bool takeSeparated(char separator, std::string_view& text, std::string& digits) {
    if (text.empty() || text.front() != separator) {
        return false;
    }
    text.remove_prefix(1);
    digits = takeDigits(text);
    return true;
}

// Appends the frames of one item: N, N-M or N-MxS.
void addItem(const std::string& item, std::vector<int>& frames) {
    std::string_view rest = item;
    // For "1-100x5", first is "1", the '-' gives last "100", the 'x' gives step "5", and rest ends
    // empty. For "7", last stays "7" and step "1", giving one frame. A '-' or 'x' with no digits
    // after it leaves last or step empty, and any other character, as in "5y", stays in rest; both
    // are refused.
    const std::string first = takeDigits(rest);
    std::string last = first;
    std::string step = "1";
    if (takeSeparated('-', rest, last)) {
        // 'x' is looked for only after a '-', so "7x2" keeps "x2" in rest and is refused.
        takeSeparated('x', rest, step);
    }
    if (first.empty() || last.empty() || step.empty() || !rest.empty()) {
        refuse(item, "expected a frame N, a range N-M or a stepped range N-MxS, N from 0");
    }
    const int start = frameNumber(item, first);
    const int end = frameNumber(item, last);
    const int by = frameNumber(item, step);
    if (end < start) {
        refuse(item, "the range ends before it starts");
    }
    if (by == 0) {
        refuse(item, "the step must be at least 1");
    }
    // For 1-10x4 this gives 1, 5 and 9. frame never exceeds 99999 plus a step of at most 99999, so
    // the addition cannot overflow int.
    for (int frame = start; frame <= end; frame += by) {
        frames.push_back(frame);
    }
}

} // namespace

std::vector<int> parseFrameList(const std::string& list) {
    std::vector<int> frames;
    size_t begin = 0;
    for (;;) {
        const size_t comma = list.find(',', begin);
        // When comma is npos, substr takes the rest of the list. An empty list, a doubled comma as
        // in "1,,2", or a comma at either end hands addItem an empty item, which is refused.
        addItem(list.substr(begin, comma - begin), frames);
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    // Sorting and removing duplicates makes "5,1-10" select each frame once and in order.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

std::vector<int> selectedFrames(const std::optional<std::vector<int>>& list, int frameCount,
                                const std::string& option) {
    if (!list) {
        // Without a list every frame from 0 to frameCount - 1 is selected; a count of 0 gives
        // none.
        std::vector<int> frames(static_cast<size_t>(frameCount));
        for (int frame = 0; frame < frameCount; ++frame) {
            frames[static_cast<size_t>(frame)] = frame;
        }
        return frames;
    }
    // A list from parseFrameList is never empty and is sorted, so back() is its highest frame.
    // With a count of 250, frame 250 is refused and 249 named as the last.
    if (list->back() >= frameCount) {
        throw CommandLineError(option + ": frame " + std::to_string(list->back()) +
                               " is past the scene's last frame, " +
                               std::to_string(frameCount - 1));
    }
    return *list;
}

// For example "out/a_0001.png ... a_0010.png": the first path in full, then only the last file's
// name.
std::string writtenFilesText(const std::vector<std::filesystem::path>& files) {
    std::string text = files.empty() ? "nothing" : files.front().string();
    if (files.size() > 1) {
        text += " ... " + files.back().filename().string();
    }
    return text;
}

// When status fails, for example for a file not yet written, it reports no special type, so the
// path counts as a file.
bool isStream(const std::filesystem::path& output) {
    // /dev/stdout and its kin lead to whatever the shell connected, a regular file included.
    if (output == "-" || output.string().starts_with("/dev/")) {
        return true;
    }
    std::error_code error;
    const auto status = std::filesystem::status(output, error);
    return std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status) ||
           std::filesystem::is_fifo(status) || std::filesystem::is_socket(status);
}

void checkStreamTakesFrames(const std::filesystem::path& output, std::size_t frames) {
    if (frames > 1 && isStream(output)) {
        throw CommandLineError(output.string() + ": a stream or device takes one picture, not " +
                               std::to_string(frames) + "; choose one frame with --frame-range");
    }
}

// Only '#' in the file name counts, not in its directories. Each run of '#' becomes the frame
// padded to the run's length, so "shot_###.png" with frame 7 gives "shot_007.png", and a longer
// number is written whole. Without '#', a single frame keeps the name, while more insert "_%04d"
// before the extension, so "out.exr" with frame 12 gives "out_0012.exr".
std::filesystem::path framePath(const std::filesystem::path& output, int frame, int frameCount) {
    if (isStream(output)) {
        return output;
    }
    const std::string name = output.filename().string();
    std::filesystem::path path = output;
    if (name.find('#') != std::string::npos) {
        std::string numbered;
        for (size_t i = 0; i < name.size();) {
            const size_t run = name.find_first_not_of('#', i);
            const size_t length = (run == std::string::npos ? name.size() : run) - i;
            if (name[i] != '#') {
                numbered += name[i++];
                continue;
            }
            char number[32];
            std::snprintf(number, sizeof number, "%0*d", static_cast<int>(length), frame);
            numbered += number;
            i += length;
        }
        return path.replace_filename(numbered);
    }
    if (frameCount == 1) {
        return output;
    }
    char number[16];
    std::snprintf(number, sizeof number, "_%04d", frame);
    return path.replace_filename(output.stem().string() + number + output.extension().string());
}

} // namespace vantorel::tools
