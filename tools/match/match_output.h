// What vantorel-match tells: the summary, the JSON and the report's pictures.
#pragma once

#include <filesystem>
#include <string>

#include "tools/match/match_app.h"

namespace vantorel::match {

std::string summaryText(const MatchResult& result);
std::string jsonText(const MatchResult& result);

// The report's picture of the photo at index of count on the command line: NN-NAME.png, NN its
// place from 01 and NAME its file name without the extension. The place keeps photos of one name
// in different folders apart, and no picture can take the plot's name.
std::filesystem::path reportPictureName(size_t index, size_t count,
                                        const std::filesystem::path& photo);
inline constexpr const char* kResidualPlotName = "residuals.png";

// For each photo with a board, its picture: the photo with the corners found (green), the
// corners the camera shows (red) and each residual 20 times longer (yellow); and the plot of
// every residual against its corner's distance from the optical axis.
void writeReport(const MatchResult& result, const std::filesystem::path& folder);

} // namespace vantorel::match
