// Frame lists as render-farm managers write them: "7", "1-100", "1-100x5", "1-10,20,30-40x2".
// Frames are numbered as the scene counts them, the first being 0.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::tools {

// The frames of list, ascending, each once. Throws CommandLineError naming the faulty item.
std::vector<int> parseFrameList(const std::string& list);

// The frames a run writes: those of list, or every frame of a scene of frameCount frames when
// there is none. Throws CommandLineError, naming option, when list names a frame past the scene's
// last one.
std::vector<int> selectedFrames(const std::optional<std::vector<int>>& list, int frameCount,
                                const std::string& option = "--frame-range");

// The files a run wrote, for its summary: "FIRST ... LAST-NAME", "FIRST" or "nothing".
std::string writtenFilesText(const std::vector<std::filesystem::path>& files);

// Standard output ("-"), a device or a FIFO: an output that takes pictures as they come and that
// has no file name to number.
bool isStream(const std::filesystem::path& output);

// Throws CommandLineError when several frames would go to one stream.
void checkStreamTakesFrames(const std::filesystem::path& output, std::size_t frames);

// The file of one frame of an animation of frameCount frames; a stream is the stream itself. Each
// run of '#' in the file name becomes the frame number padded with zeros to the run's length
// (shot.####.png -> shot.0007.png); without '#', several frames are told apart by _NNNN before the
// extension (out/vantorel.png -> out/vantorel_0007.png) and a single frame is the output itself.
std::filesystem::path framePath(const std::filesystem::path& output, int frame, int frameCount);

} // namespace vantorel::tools
