/*
 * Keeps scene state as encoded bytes in memory. StateStream::saveState hands out a SaveState whose
 * writer callback appends floats to the stream. StreamReader::loadState hands out a LoadState
 * whose reader callback decodes them back from the start. The reader keeps its own byte position,
 * a delivered count and a sticky failed flag. Optional per-call caps and a failure point bound how
 * much each read delivers, which lets tests make reads come back short or fail.
 */
#include "stand_in_host/state_stream.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>

namespace vantorel::standin {

namespace {

constexpr std::size_t kFloatBytes = 4;

// A null stream or buffer or a negative count is ignored. A count of 0 still reaches write and is
// recorded in writeCounts.
void writeThroughState(void* writerData, const float* buffer, int count) {
    auto* stream = static_cast<StateStream*>(writerData);
    if (!stream || !buffer || count < 0) {
        return;
    }
    stream->write(std::span<const float>(buffer, static_cast<std::size_t>(count)));
}

// Null reader data reads as failure (-1).
int readThroughState(void* readerData, float* buffer, int count) {
    auto* reader = static_cast<StreamReader*>(readerData);
    return reader ? reader->read(buffer, count) : -1;
}

// Bytes go least significant first whatever the machine's order: 1.0f, bits 0x3F800000, becomes 00
// 00 80 3F.
void appendBinary(std::string& bytes, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < kFloatBytes; ++i) {
        bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
    }
}

// std::to_chars without a precision writes the shortest text that reads back to the same float.
void appendText(std::string& bytes, float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    bytes.append(text, written.ptr);
}

bool isSeparator(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

// The whole word must be consumed: "1.5x" stops at the x and is rejected, and an empty word fails
// to parse.
std::optional<float> textValue(std::string_view word) {
    float value = 0.0f;
    const char* last = word.data() + word.size();
    const auto parsed = std::from_chars(word.data(), last, value);
    if (parsed.ec != std::errc() || parsed.ptr != last) {
        return std::nullopt;
    }
    return value;
}

// Lines are counted by '\n' alone, so a lone '\r' does not start a new line.
std::optional<UnreadableWord> firstUnreadableWord(std::string_view text) {
    int line = 1;
    std::size_t position = 0;
    while (position < text.size()) {
        if (isSeparator(text[position])) {
            line += text[position] == '\n' ? 1 : 0;
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        const std::string_view word = text.substr(position, end - position);
        if (!textValue(word)) {
            return UnreadableWord{line, std::string(word)};
        }
        position = end;
    }
    return std::nullopt;
}

StateStream::StateStream(int encoding) : encoding_(encoding) {}

SaveState StateStream::saveState() {
    return SaveState{encoding_, this, &writeThroughState};
}

// Every call is recorded in writeCounts, even an empty one. An empty text write adds no bytes, not
// even the newline.
void StateStream::write(std::span<const float> values) {
    writeCounts_.push_back(static_cast<int>(values.size()));
    if (encoding_ == STATE_ENCODING_BINARY) {
        for (float value : values) {
            appendBinary(bytes_, value);
        }
        return;
    }
    if (values.empty()) {
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            bytes_.push_back(' ');
        }
        appendText(bytes_, values[i]);
    }
    bytes_.push_back('\n');
}

// Never grows the bytes; a count past the end leaves them unchanged.
void StateStream::truncate(std::size_t byteCount) {
    bytes_.resize(std::min(byteCount, bytes_.size()));
}

// Never grows the bytes: with 10 bytes, offset 8 and "abcd", only 2 bytes are replaced, by "ab".
// An offset at or past the end does nothing.
void StateStream::overwrite(std::size_t offset, std::string_view replacement) {
    if (offset >= bytes_.size()) {
        return;
    }
    const std::size_t count = std::min(replacement.size(), bytes_.size() - offset);
    bytes_.replace(offset, count, replacement.substr(0, count));
}

StreamReader::StreamReader(const StateStream& stream) : stream_(stream) {}

LoadState StreamReader::loadState() {
    return LoadState{stream_.encoding(), this, &readThroughState};
}

// The smallest of the request, the per-call cap and the values left before the failure point.
// Asked for 10 with a cap of 3, failAfter 5 and 4 delivered, it gives 1.
int StreamReader::allowance(int count) const {
    int limit = count;
    if (valuesPerCall_) {
        limit = std::min(limit, std::max(*valuesPerCall_, 0));
    }
    if (failAfter_) {
        limit = std::min(limit, std::max(*failAfter_ - delivered_, 0));
    }
    return limit;
}

// Every request is recorded, including failing ones. Once failed_ is set, every later call returns
// -1. A count of 0 returns 0 before the failure point is checked.
int StreamReader::read(float* buffer, int count) {
    requestedCounts_.push_back(count);
    if (failed_ || !buffer || count < 0) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    if (failAfter_ && delivered_ >= *failAfter_) {
        failed_ = true;
        return -1;
    }
    const int limit = allowance(count);
    int deliveredNow = 0;
    while (deliveredNow < limit) {
        const std::optional<float> value =
            stream_.encoding() == STATE_ENCODING_BINARY ? nextBinary() : nextText();
        if (!value) {
            break;
        }
        buffer[deliveredNow++] = *value;
    }
    delivered_ += deliveredNow;
    // A text word that is not a number, met after some values, still returns those values; the
    // next call returns -1.
    return (deliveredNow == 0 && failed_) ? -1 : deliveredNow;
}

bool StreamReader::atEnd() const {
    const std::string& bytes = stream_.bytes();
    if (stream_.encoding() == STATE_ENCODING_BINARY) {
        // Binary data is at its end when fewer than four bytes remain, since a partial float is
        // never read.
        return bytes.size() - std::min(position_, bytes.size()) < kFloatBytes;
    }
    return std::all_of(bytes.begin() +
                           static_cast<std::ptrdiff_t>(std::min(position_, bytes.size())),
                       bytes.end(), isSeparator);
}

// A trailing part of a float, left by truncation, counts as the end of the stream.
std::optional<float> StreamReader::nextBinary() {
    const std::string& bytes = stream_.bytes();
    // Checking position_ against the size first keeps the unsigned subtraction from wrapping.
    if (position_ > bytes.size() || bytes.size() - position_ < kFloatBytes) {
        return std::nullopt;
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kFloatBytes; ++i) {
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[position_ + i]))
                << (8 * i);
    }
    position_ += kFloatBytes;
    return std::bit_cast<float>(bits);
}

std::optional<float> StreamReader::nextText() {
    const std::string& bytes = stream_.bytes();
    while (position_ < bytes.size() && isSeparator(bytes[position_])) {
        ++position_;
    }
    // Only separators left is the end of the stream, not a failure.
    if (position_ >= bytes.size()) {
        return std::nullopt;
    }
    std::size_t end = position_;
    while (end < bytes.size() && !isSeparator(bytes[end])) {
        ++end;
    }
    const std::optional<float> value =
        textValue(std::string_view(bytes).substr(position_, end - position_));
    // An unreadable word sets failed_ and leaves position_ at that word.
    if (!value) {
        failed_ = true;
        return std::nullopt;
    }
    position_ = end;
    return value;
}

} // namespace vantorel::standin
