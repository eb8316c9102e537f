// The photos of the board and the corners OpenCV finds in them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::match {

// Inner corners of the board along its rows and its columns.
struct BoardSize {
    int columns = 0;
    int rows = 0;
};

struct PixelPoint {
    double x = 0.0, y = 0.0;
};

// One photo: its corners row by row when the board was found (refined to a fraction of a pixel),
// else none.
struct BoardPhoto {
    std::filesystem::path file;
    std::optional<std::vector<PixelPoint>> corners;
};

struct PhotoSet {
    int columns = 0;
    int rows = 0;
    std::vector<BoardPhoto> photos;
};

// A photo that cannot be used: unreadable, corrupt, or not the size of the others.
class PhotoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called after each photo with its index and the photo as found.
using PhotoProgress = std::function<void(size_t index, const BoardPhoto& photo)>;

// Called with the size of the first photo, before any board is looked for, to refuse early.
using SizeCheck = std::function<void(int columns, int rows)>;

// Reads the photos and finds the board in each. Throws PhotoError naming the file and the reason.
PhotoSet findBoards(const std::vector<std::filesystem::path>& files, BoardSize board,
                    const PhotoProgress& progress = {}, const SizeCheck& checkSize = {});

} // namespace vantorel::match
