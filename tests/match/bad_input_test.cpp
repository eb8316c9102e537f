// Photos and settings the match refuses: each with its file and reason, and nothing written.
#include <gtest/gtest.h>

#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "match_test_support.h"
#include "tools/common/output_file.h"

namespace vantorel::match {
namespace {

namespace fs = std::filesystem;

// A folder of photos that are not what the tool needs, beside OpenCV's good ones.
class BadInputTest : public ::testing::Test {
protected:
    // The folder is built once per suite and named by process id, so concurrent runs do not share
    // files. It holds a text file named as a JPEG, the first sample at half size, and a white
    // image of full size that has no board.
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("vantorel-match-bad-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "corrupt.jpg") << "not a JPEG at all";
        const cv::Mat photo = cv::imread(VANTOREL_SAMPLE_PHOTOS "/left01.jpg");
        cv::Mat half;
        cv::resize(photo, half, {}, 0.5, 0.5);
        cv::imwrite((folder_ / "half.png").string(), half);
        cv::imwrite((folder_ / "blank.png").string(),
                    cv::Mat(photo.size(), CV_8UC3, cv::Scalar::all(255)));
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // A skip here stops each test, but SetUpTestSuite has already run and read the sample photo.
    void SetUp() override {
        if (test::samplePhotos().size() < 2) {
            GTEST_SKIP() << "OpenCV's sample photos (opencv-doc) are not installed";
        }
    }

    static fs::path sample(const char* name) { return fs::path(VANTOREL_SAMPLE_PHOTOS) / name; }

    static fs::path folder_;
};

fs::path BadInputTest::folder_;

// By default each case uses a 9 x 6 board and no film width. A case sets these only where they
// cause the refusal.
struct BadInput {
    const char* name;
    std::vector<fs::path> photos;     // relative ones are in the test's folder
    std::vector<std::string> message; // each a part of the message, in order
    BoardSize board{9, 6};
    std::optional<double> filmWidth;
};

TEST_F(BadInputTest, IsRefusedWithItsFileAndReasonAndNothingWritten) {
    const fs::path left01 = sample("left01.jpg");
    const fs::path left02 = sample("left02.jpg");
    const std::vector<BadInput> cases = {
        {"missing",
         {left01, "missing.jpg"},
         {"cannot read", "missing.jpg", "No such file"},
         {9, 6},
         {}},
        {"corrupt",
         {left01, "corrupt.jpg"},
         {"corrupt.jpg", "not a photo OpenCV can read"},
         {9, 6},
         {}},
        {"other size",
         {left01, "half.png"},
         {"half.png: 320 x 240 pixels, where", "left01.jpg has 640 x 480"},
         {9, 6},
         {}},
        {"one board",
         {left01, "blank.png"},
         {"found in 1 photo(s)", "None in: ", "blank.png"},
         {9, 6},
         {}},
        {"no board of that size",
         {left01, left02},
         {"10x7 inner corners was found in 0 photo(s)", "left01.jpg, ", "left02.jpg", "--board"},
         {10, 7},
         {}},
        {"film aspect",
         {left01, left02},
         {"--film-width=0.036", "aspect of 1.5", "640 x 480 pixels) have 1.333"},
         {9, 6},
         0.036},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.name);
        MatchOptions options = test::sampleOptions({});
        for (const fs::path& photo : bad.photos) {
            options.photos.push_back(photo.is_absolute() ? photo : folder_ / photo);
        }
        options.board = bad.board;
        options.filmWidth = bad.filmWidth;
        // Both outputs point into the test folder, so the checks after the run can see that a
        // refusal writes neither.
        options.json = folder_ / "fit.json";
        options.saveCamera = folder_ / "lens.txt";
        std::ostringstream out, err;
        try {
            runMatch(options, out, err);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& error) {
            const std::string message = error.what();
            size_t at = 0;
            for (const std::string& part : bad.message) {
                // Each search starts where the last part was found, so the parts must appear in
                // the listed order. Once a part is missing, at becomes npos and every later part
                // is reported missing too.
                at = message.find(part, at);
                EXPECT_NE(at, std::string::npos) << "no \"" << part << "\" in: " << message;
            }
        }
        // The files are checked after every case, so a case that wrote them would also fail all
        // the cases after it.
        EXPECT_FALSE(fs::exists(folder_ / "fit.json"));
        EXPECT_FALSE(fs::exists(folder_ / "lens.txt"));
        EXPECT_EQ(out.str(), "");
    }
}

// One photo without a board is skipped with a warning when two others have one. The JSON still
// lists it, with its error, at the nesting and indentation the expected string gives.
TEST_F(BadInputTest, SkipsPhotosWithoutABoardWhenTwoHaveOne) {
    MatchOptions options =
        test::sampleOptions({sample("left01.jpg"), folder_ / "blank.png", sample("left02.jpg")});
    options.json = folder_ / "skipped.json";
    std::ostringstream out, err;
    runMatch(options, out, err);
    EXPECT_NE(err.str().find("warning: no board of 9x6 inner corners in, and so skipped: " +
                             (folder_ / "blank.png").string()),
              std::string::npos)
        << err.str();
    const std::string json = tools::readWholeFile(folder_ / "skipped.json");
    EXPECT_NE(json.find("\"file\": \"" + (folder_ / "blank.png").string() +
                        "\",\n      \"error\": \"no board found\""),
              std::string::npos)
        << json;
}

} // namespace
} // namespace vantorel::match
