// Frame lists as render-farm managers write them: "7", "1-100", "1-100x5", "1-10,20,30-40x2".
// Frames are numbered as the scene counts them, the first being 0.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantorel::render {

// The frames of list, ascending, each once. Throws CommandLineError naming the faulty item.
std::vector<int> parseFrameList(const std::string& list);

// The file of one frame of an animation of frameCount frames. Each run of '#' in the file name
// becomes the frame number padded with zeros to the run's length (shot.####.png ->
// shot.0007.png); without '#', several frames are told apart by _NNNN before the extension
// (out/vantorel.png -> out/vantorel_0007.png) and a single frame is the output itself.
std::filesystem::path framePath(const std::filesystem::path& output, int frame, int frameCount);

} // namespace vantorel::render
