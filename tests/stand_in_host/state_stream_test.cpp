/*
 * Tests StateStream, which stores floats written through a SaveState's writeFloats callback in
 * either a binary or a text encoding, and StreamReader, which hands them back through a
 * LoadState's readFloats callback. Both sides are driven through the function pointer and data
 * pairs a module uses, in chunk sizes that need not match each other. Round trips must keep every
 * bit, including signed zero and subnormals, with any NaN counting as equal to any NaN. Further
 * tests cover the exact bytes of each encoding, end of stream, truncation, unreadable text and
 * injected short reads and failures, and firstUnreadableWord, which finds the first word in text
 * that is not a number.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "stand_in_host/state_stream.h"

namespace vantorel::standin {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Values chosen to break a careless encoding: signed zero, infinities, not-a-number, the
// smallest subnormal, the largest float and one that no short decimal holds exactly.
const std::vector<float> kAwkwardValues = {0.0f,
                                           -0.0f,
                                           1.0f,
                                           -2.5f,
                                           0.1f,
                                           kInf,
                                           -kInf,
                                           std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::denorm_min(),
                                           std::numeric_limits<float>::max(),
                                           3.14159274f,
                                           16777217.0f,
                                           -1e-30f};

// Writes the values in calls of chunk floats, the last one shorter; for example 13 values in
// chunks of 5 go out as calls of 5, 5 and 3.
void writeInChunks(StateStream& stream, const std::vector<float>& values, int chunk) {
    const SaveState state = stream.saveState();
    for (std::size_t at = 0; at < values.size(); at += static_cast<std::size_t>(chunk)) {
        // The minimum keeps the last call within the vector.
        const auto count =
            std::min<std::size_t>(static_cast<std::size_t>(chunk), values.size() - at);
        state.writeFloats(state.writerData, values.data() + at, static_cast<int>(count));
    }
}

// Reads until readFloats returns zero or less, so the end of stream and a failed read both stop it
// and are not told apart; 13 values read in chunks of 3 arrive as 3, 3, 3, 3 and 1, then 0.
std::vector<float> readInChunks(StreamReader& reader, int chunk) {
    const LoadState state = reader.loadState();
    std::vector<float> values;
    std::vector<float> buffer(static_cast<std::size_t>(chunk));
    while (true) {
        const int got = state.readFloats(state.readerData, buffer.data(), chunk);
        if (got <= 0) {
            return values;
        }
        values.insert(values.end(), buffer.begin(), buffer.begin() + got);
    }
}

// Compares raw 32-bit patterns, because == would take 0.0f and -0.0f as equal; two NaNs pass
// whatever their bits.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]) &&
            !(std::isnan(a[i]) && std::isnan(b[i]))) {
            return false;
        }
    }
    return true;
}

struct ChunkCase {
    int encoding;
    int writeChunk;
    int readChunk;
};

class StreamRoundTrip : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(StreamRoundTrip, FloatsComeBackBitForBitWhateverTheChunkSizes) {
    const ChunkCase c = GetParam();
    StateStream stream(c.encoding);
    writeInChunks(stream, kAwkwardValues, c.writeChunk);
    StreamReader reader(stream);

    EXPECT_TRUE(sameBits(readInChunks(reader, c.readChunk), kAwkwardValues));
    EXPECT_TRUE(reader.atEnd());
}

// In each encoding: equal write and read sizes, longer writes than reads, writes of one float and
// reads of one float.
INSTANTIATE_TEST_SUITE_P(BothEncodings, StreamRoundTrip,
                         ::testing::Values(ChunkCase{STATE_ENCODING_BINARY, 13, 13},
                                           ChunkCase{STATE_ENCODING_BINARY, 5, 3},
                                           ChunkCase{STATE_ENCODING_BINARY, 1, 7},
                                           ChunkCase{STATE_ENCODING_BINARY, 4, 1},
                                           ChunkCase{STATE_ENCODING_TEXT, 13, 13},
                                           ChunkCase{STATE_ENCODING_TEXT, 5, 3},
                                           ChunkCase{STATE_ENCODING_TEXT, 1, 7},
                                           ChunkCase{STATE_ENCODING_TEXT, 4, 1}));

TEST(StateStream, TextEncodingIsOneLinePerWriteOfShortestDecimals) {
    StateStream stream(STATE_ENCODING_TEXT);
    writeInChunks(stream, {2.5f, 0.1f, -kInf, 3.0f}, 3);
    // One line per writeFloats call with spaces between values: the call of three gives "2.5 0.1
    // -inf", the call of one gives "3"; 0.1f is written as "0.1" and 3.0f as "3".
    EXPECT_EQ(stream.bytes(), "2.5 0.1 -inf\n3\n");
    EXPECT_EQ(stream.writeCounts(), (std::vector<int>{3, 1}));
}

TEST(StateStream, BinaryEncodingIsFourBytesPerFloatLeastSignificantFirst) {
    StateStream stream(STATE_ENCODING_BINARY);
    writeInChunks(stream, {1.0f}, 1);
    // The expected string is built with an explicit length of 4 because it begins with zero bytes,
    // which would end a C string.
    EXPECT_EQ(stream.bytes(), std::string("\x00\x00\x80\x3F", 4));
}

TEST(StreamReader, ReadsUpToTheEndThenDeliversNothing) {
    StateStream stream;
    writeInChunks(stream, {1.0f, 2.0f, 3.0f}, 3);
    StreamReader reader(stream);
    float buffer[5] = {};
    // A request for 5 floats gets the 3 there are, then 0 at the end; a count of zero gives 0 and
    // a null buffer gives -1, and requestedCounts records all four requests, failed ones included.
    EXPECT_EQ(reader.read(buffer, 5), 3);
    EXPECT_EQ(reader.read(buffer, 5), 0);
    EXPECT_EQ(reader.read(buffer, 0), 0);
    EXPECT_EQ(reader.read(nullptr, 1), -1);
    EXPECT_EQ(reader.requestedCounts(), (std::vector<int>{5, 5, 0, 1}));
}

TEST(StreamReader, ATruncatedStreamEndsAtItsLastWholeValue) {
    for (int encoding : {STATE_ENCODING_BINARY, STATE_ENCODING_TEXT}) {
        StateStream stream(encoding);
        writeInChunks(stream, {1.0f, 2.0f, 3.0f}, 3);
        // Binary: 10 bytes hold two whole 4-byte floats and half of the third. Text: "1 2 3\n" cut
        // to 4 bytes is "1 2 ", two whole numbers.
        stream.truncate(encoding == STATE_ENCODING_BINARY ? 10 : 4);
        StreamReader reader(stream);
        EXPECT_EQ(readInChunks(reader, 3), (std::vector<float>{1.0f, 2.0f})) << encoding;
    }
}

TEST(StreamReader, TextThatIsNotANumberFailsTheReadAfterTheValuesBeforeIt) {
    StateStream stream(STATE_ENCODING_TEXT);
    writeInChunks(stream, {1.0f, 2.0f, 3.0f}, 3);
    // The text "1 2 3\n" becomes "1 x 3\n": the first read returns the 1 before the bad word, and
    // every read after it fails.
    stream.overwrite(2, "x");
    StreamReader reader(stream);
    float buffer[3] = {};
    EXPECT_EQ(reader.read(buffer, 3), 1);
    EXPECT_EQ(buffer[0], 1.0f);
    EXPECT_EQ(reader.read(buffer, 3), -1);
    EXPECT_EQ(reader.read(buffer, 3), -1);
}

TEST(StreamReader, FaultInjectionShortensReadsAndFailsOnCue) {
    StateStream stream;
    writeInChunks(stream, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, 5);
    StreamReader reader(stream);
    // Each read delivers at most 2 floats, and after 3 floats in all the next read fails: reads of
    // 5 return 2, then 1 (the value 3), then -1, and 3 floats were delivered.
    reader.deliverAtMost(2);
    reader.failAfter(3);
    float buffer[5] = {};
    EXPECT_EQ(reader.read(buffer, 5), 2);
    EXPECT_EQ(reader.read(buffer, 5), 1);
    EXPECT_EQ(buffer[0], 3.0f);
    EXPECT_EQ(reader.read(buffer, 5), -1);
    EXPECT_EQ(reader.delivered(), 3);
}

struct UnreadableCase {
    // The text to scan, the expected 1-based line of the first unreadable word, and that word.
    const char* text;
    int line; // 0: every word reads
    const char* word;
};

// The renderer names the line of a damaged camera file from this search, and the reader above
// stops at the same word.
TEST(StateStreamText, FindsTheFirstWordThatIsNotANumberAndItsLine) {
    // inf and nan read as numbers and empty text has no bad word; CRLF ends count as line breaks,
    // blank lines count, tabs separate words, and hexadecimal, a leading plus sign and a decimal
    // comma are all unreadable.
    const UnreadableCase cases[] = {
        {"1 2.5 -3e-5\n4 inf nan\n", 0, ""},
        {"", 0, ""},
        {"1 2\r\n3 4\r\n5 six\r\n", 3, "six"},
        {"\n\n\t1\t0x10\n", 3, "0x10"},
        {"1 +2\n", 1, "+2"},
        {"1,5 2\n", 1, "1,5"},
    };
    for (const UnreadableCase& c : cases) {
        const auto found = firstUnreadableWord(c.text);
        if (c.line == 0) {
            EXPECT_FALSE(found) << c.text;
            continue;
        }
        ASSERT_TRUE(found) << c.text;
        EXPECT_EQ(found->line, c.line) << c.text;
        EXPECT_EQ(found->word, c.word) << c.text;
    }
}

} // namespace
} // namespace vantorel::standin
