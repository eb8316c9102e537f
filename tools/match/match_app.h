// vantorel-match as a function: the tests run it without a process of its own.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/match/lens_fit.h"
#include "tools/match/match_command_line.h"

namespace vantorel::match {

// A run that cannot go on, with the file and the reason; nothing has been written.
class MatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One photo's corners and, when the board was found, their reprojection errors in pixels
// through the module's rays.
struct PhotoMatch {
    BoardPhoto photo;
    std::vector<PixelPoint> projected; // where the fitted camera shows each corner
    double rmsPixels = 0.0;
    double maxPixels = 0.0;
};

struct MatchResult {
    Film film;
    LensFit fit;
    std::vector<PhotoMatch> photos;
    double rmsPixels = 0.0;
    double maxPixels = 0.0;
    std::string cameraState; // as the module saves it
};

// The match without its outputs; warnings go to err.
MatchResult matchLens(const MatchOptions& options, std::ostream& err);

// Matches the lens, prints the summary to out unless quiet, warnings to err, and writes the
// outputs the options ask for. Throws MatchError (or the module's, a photo's or an output's
// errors) before writing anything.
void runMatch(const MatchOptions& options, std::ostream& out, std::ostream& err);

} // namespace vantorel::match
