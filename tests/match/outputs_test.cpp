// Where the match writes: a file of its own for every output, and none over a photo or another
// output.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "match_test_support.h"
#include "tools/common/output_file.h"

namespace vantorel::match {
namespace {

namespace fs = std::filesystem;

// Three sample photos whose names clash in a report named after the file names: two called
// left.jpg in different folders, and one called as the residual plot is.
class OutputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All three photos below are copied from the samples, so fewer than three skips the whole
        // fixture.
        if (test::samplePhotos().size() < 3) {
            GTEST_SKIP() << "OpenCV's sample photos (opencv-doc) are not installed";
        }
        // The folder is named after the process id alone, so it is shared by this fixture's tests.
        folder_ =
            fs::temp_directory_path() / ("vantorel-match-outputs-" + std::to_string(getpid()));
        // The folder is cleared first because copy_file fails when its target already exists,
        // which happens when an earlier run with the same process id left files behind.
        fs::remove_all(folder_);
        for (const char* sub : {"a", "b", "c", "report"}) {
            fs::create_directories(folder_ / sub);
        }
        fs::copy_file(sample("left01.jpg"), folder_ / "a/left.jpg");
        fs::copy_file(sample("left02.jpg"), folder_ / "b/left.jpg");
        // This photo is rewritten through imwrite as a PNG, so its file name is the same as the
        // residual plot's.
        cv::imwrite((folder_ / "c/residuals.png").string(), cv::imread(sample("left03.jpg")));
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string sample(const char* name) {
        return (fs::path(VANTOREL_SAMPLE_PHOTOS) / name).string();
    }
    MatchOptions options() const {
        return test::sampleOptions(
            {folder_ / "a/left.jpg", folder_ / "b/left.jpg", folder_ / "c/residuals.png"});
    }
    // Lists only the names directly inside folder, without going into subfolders.
    std::set<std::string> filesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder_;
};

TEST_F(OutputsTest, ReportGivesEveryPhotoAPictureOfItsOwnBesideThePlot) {
    MatchOptions match = options();
    match.report = folder_ / "report";
    std::ostringstream out, err;
    runMatch(match, out, err);
    const std::set<std::string> names = filesIn(folder_ / "report");
    // The pictures are named by each photo's place in the list plus its file name, so the two
    // left.jpg files become 01- and 02-, and 03-residuals.png stays apart from the plot's
    // residuals.png.
    ASSERT_EQ(names, (std::set<std::string>{"01-left.png", "02-left.png", "03-residuals.png",
                                            "residuals.png"}));
    std::set<std::string> contents;
    for (const std::string& name : names) {
        contents.insert(tools::readWholeFile(folder_ / "report" / name));
    }
    // The set drops equal contents, so any two byte-identical pictures make it smaller than the
    // set of names.
    EXPECT_EQ(contents.size(), names.size()) << "two pictures are the same";
    const cv::Mat plot = cv::imread((folder_ / "report/residuals.png").string());
    // at takes the row and then the column; a white pixel at (1, 1) tells the plot apart from the
    // copied photo written under the same name.
    EXPECT_EQ(plot.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 255, 255)) << "not the plot's white page";
}

TEST_F(OutputsTest, OutputOverAPhotoOrAnotherOutputIsRefusedBeforeAnyWork) {
    struct Case {
        const char* name;
        std::function<void(MatchOptions&)> set;
        std::string message;
    };
    const fs::path text = folder_ / "lens.txt";
    const std::vector<Case> cases = {
        {"camera over a photo", [&](MatchOptions& o) { o.saveCamera = folder_ / "a/left.jpg"; },
         "left.jpg: --save-camera would write over a photo"},
        {"JSON over the camera file",
         [&](MatchOptions& o) {
             o.saveCamera = text;
             // Spelled through c/.. so it differs from text as a string but resolves to the same
             // file; the refusal shows the paths are compared as files, not as text.
             o.json = folder_ / "c/../lens.txt";
         },
         "lens.txt: --json would write over the file of --save-camera"},
        {"report over a photo",
         [&](MatchOptions& o) {
             o.report = folder_ / "c";
             // --json points at text, so the check below that text was never created also shows
             // that no output was started before --report was refused.
             o.json = text;
         },
         "residuals.png: --report would write over a photo"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        MatchOptions match = options();
        bad.set(match);
        std::ostringstream out, err;
        try {
            runMatch(match, out, err);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
                << error.what();
        }
        // These three checks run after every case: no output was written, folder c still holds
        // only its photo, and the first photo is byte for byte the sample it was copied from.
        EXPECT_FALSE(fs::exists(text));
        EXPECT_EQ(filesIn(folder_ / "c"), std::set<std::string>{"residuals.png"});
        EXPECT_EQ(tools::readWholeFile(folder_ / "a/left.jpg"),
                  tools::readWholeFile(sample("left01.jpg")));
    }
}

} // namespace
} // namespace vantorel::match
