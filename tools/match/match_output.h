// What vantorel-match tells: the summary, the JSON and the report's pictures.
#pragma once

#include <filesystem>
#include <string>

#include "tools/match/match_app.h"

namespace vantorel::match {

std::string summaryText(const MatchResult& result);
std::string jsonText(const MatchResult& result);

// For each photo with a board, photo-name.png: the photo with the corners found (green), the
// corners the camera shows (red) and each residual 20 times longer (yellow); and
// residuals.png: every residual against its corner's distance from the optical axis.
void writeReport(const MatchResult& result, const std::filesystem::path& folder);

} // namespace vantorel::match
