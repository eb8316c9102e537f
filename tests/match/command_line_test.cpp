// What vantorel-match's command line accepts and how it refuses the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/match/match_command_line.h"

namespace vantorel::match {
namespace {

// One command line that parseMatchCommandLine must reject, with the words its error must contain;
// the check looks for the words anywhere in the message, so the rest of the message may change
// without failing the test.
struct Refused {
    std::vector<std::string> arguments;
    std::string reason; // a part of the message
};

TEST(MatchCommandLineTest, RefusesWithTheReason) {
    // The cases cover a malformed board size, one outside its range, a repeated option (--board
    // and --quiet, where only the option's name is required in the message), no board, a single
    // photo, an ST-map file whose name is not OpenEXR, and numbers outside their ranges.
    const std::vector<Refused> cases = {
        {{"--board=9by6", "a.jpg", "b.jpg"}, "'9by6' is not COLSxROWS"},
        {{"--board=x9", "a.jpg", "b.jpg"}, "'x9' is not COLSxROWS"},
        {{"--board=9x6x3", "a.jpg", "b.jpg"}, "not a whole number: \"6x3\""},
        {{"--board=1x6", "a.jpg", "b.jpg"}, "'1x6': must be between 2 and 9999 (got 1)"},
        {{"--board=9x6", "--board=9x6", "a.jpg", "b.jpg"}, "--board"},
        {{"a.jpg", "b.jpg"}, "no board"},
        {{"--board=9x6", "a.jpg"}, "two or more photos (got 1)"},
        {{"--board=9x6", "--stmap=maps.png", "a.jpg", "b.jpg"}, "maps.png: ST-maps are OpenEXR"},
        {{"--board=9x6", "--fix-distortion=3", "a.jpg", "b.jpg"}, "between -2 and 2 (got 3)"},
        {{"--board=9x6", "--film-height=0", "a.jpg", "b.jpg"}, "between 0.0001 and 10"},
        {{"--board=9x6", "--quiet", "--quiet", "a.jpg", "b.jpg"}, "--quiet"},
    };
    for (const Refused& bad : cases) {
        // The arguments joined with spaces become the trace, so a failure names the command line
        // that caused it.
        std::string line;
        for (const std::string& argument : bad.arguments) {
            line += argument + " ";
        }
        SCOPED_TRACE(line);
        try {
            parseMatchCommandLine(bad.arguments);
            // ADD_FAILURE rather than FAIL, so the loop still checks the remaining cases after one
            // is accepted.
            ADD_FAILURE() << "accepted";
        } catch (const tools::CommandLineError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.reason), std::string::npos)
                << error.what();
        }
    }
}

TEST(MatchCommandLineTest, TakesEveryOptionInBothSpellings) {
    // Mixes the separate form ("--board 9X6") with the joined one ("--square=0.03"), takes an
    // upper-case X and the short -q, and gives "-" to --json, which is kept as the path "-".
    const MatchOptions options = parseMatchCommandLine(
        {"--board", "9X6", "--square=0.03", "--film-width", "0.032", "--fix-shift",
         "--fix-distortion=-0.5", "--save-camera=lens.txt", "--json", "-", "--report=out",
         "--stmap", "maps.EXR", "--module=m.p", "-q", "a.jpg", "b.jpg", "c.jpg"});
    EXPECT_EQ(options.board.columns, 9);
    EXPECT_EQ(options.board.rows, 6);
    EXPECT_EQ(options.squareSize, 0.03);
    EXPECT_EQ(options.filmWidth, 0.032);
    // --film-height is not on this command line, yet 0.024 is expected.
    EXPECT_EQ(options.filmHeight, 0.024);
    EXPECT_TRUE(options.fixShift);
    EXPECT_EQ(options.fixedDistortion, -0.5);
    EXPECT_EQ(options.json, std::filesystem::path("-"));
    EXPECT_EQ(options.stmap, std::filesystem::path("maps.EXR"));
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.photos.size(), 3u);
}

TEST(MatchCommandLineTest, HelpAndVersionNeedNothingElse) {
    // --help or --version alone is accepted, although no board and no photos are given; the "no
    // board" case above refuses the same missing board otherwise.
    EXPECT_TRUE(parseMatchCommandLine({"--help"}).help);
    EXPECT_TRUE(parseMatchCommandLine({"--version"}).version);
}

} // namespace
} // namespace vantorel::match
