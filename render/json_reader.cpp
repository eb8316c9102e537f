/*
 * Parses JSON text with nlohmann::json and wraps its values in nodes that carry their document and
 * their path from the root. Each accessor checks type and range and throws JsonError prefixed with
 * source name, line and path. JsonDocument owns the text, the name and the parsed tree. Nodes hold
 * pointers into it, so the document must outlive its nodes and cannot be copied. Parse failures
 * are put into the same "source:line:" form, locating the line from the byte nlohmann reports or,
 * when there is none, from the literal quoted in the message.
 */
#include "render/json_reader.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace vantorel::render {

namespace {

using nlohmann::json;

// nlohmann's message without its "[json.exception...] " prefix and, for syntax errors, without
// the "parse error at line L, column C: " that the caller states its own way.
std::string problemOf(const json::exception& error) {
    std::string message = error.what();
    // Everything up to and including the first "] " is dropped.
    const std::size_t tag = message.find("] ");
    if (tag != std::string::npos) {
        message.erase(0, tag + 2);
    }
    const std::size_t column = message.find("column");
    // Searching from "column" skips colons earlier in the message. Only when both are found is the
    // text through that ": " removed, so a message without a position keeps its text whole.
    const std::size_t start = message.find(": ", column == std::string::npos ? 0 : column);
    if (column != std::string::npos && start != std::string::npos) {
        message.erase(0, start + 2);
    }
    return message;
}

// A number too large for a double is reported without a position; find its text instead.
std::size_t offsetOfQuotedLiteral(const std::string& text, const std::string& message) {
    const std::size_t open = message.find('\'');
    const std::size_t close = message.rfind('\'');
    // Without a pair of quotes there is nothing to look up, and offset 0 puts the error on the
    // first line.
    if (open == std::string::npos || close <= open) {
        return 0;
    }
    // The quoted text is looked up verbatim in the document; when it is not found, the first line
    // is reported.
    const std::size_t found = text.find(message.substr(open + 1, close - open - 1));
    return found == std::string::npos ? 0 : found;
}

json parseLocated(const std::string& text, const std::string& sourceName) {
    try {
        // Only parse_error carries a byte position. Other json exceptions raised while parsing,
        // such as a number too large for a double, reach the second handler.
        return json::parse(text);
    } catch (const json::parse_error& error) {
        // The error's byte is one past the offending character.
        const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        throw JsonError(sourceName + ":" + std::to_string(lineOfOffset(text, offset)) + ": " +
                        problemOf(error));
    } catch (const json::exception& error) {
        const std::string problem = problemOf(error);
        const std::size_t offset = offsetOfQuotedLiteral(text, problem);
        throw JsonError(sourceName + ":" + std::to_string(lineOfOffset(text, offset)) + ": " +
                        problem);
    }
}

} // namespace

// Uses the stream's default formatting of six significant digits: 0.1 shows as "0.1" and 1e7 as
// "1e+07".
std::string jsonNumberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

JsonDocument::JsonDocument(std::string text, std::string sourceName)
    : text_(std::move(text)), sourceName_(std::move(sourceName)),
      value_(parseLocated(text_, sourceName_)) {}

JsonNode JsonDocument::root() const {
    // The root has an empty path.
    return JsonNode(*this, value_, {});
}

JsonNode::JsonNode(const JsonDocument& document, const json& value, JsonPath path)
    : document_(&document), value_(&value), path_(std::move(path)) {}

void JsonNode::fail(const std::string& problem) const {
    // The line is found from the node's path in the stored text, via lineOfPath, not from the
    // parser.
    throw JsonError(document_->sourceName_ + ":" +
                    std::to_string(lineOfPath(document_->text_, path_)) + ": " +
                    describePath(path_) + ": " + problem);
}

bool JsonNode::has(const char* name) const {
    return value_->contains(name);
}

JsonNode JsonNode::member(const char* name) const {
    if (!has(name)) {
        fail("missing field \"" + std::string(name) + "\"");
    }
    JsonPath path = path_;
    path.emplace_back(std::string(name));
    // at returns a reference into the document's tree; the new node keeps a pointer to it, with
    // this node's path plus the name.
    return JsonNode(*document_, value_->at(name), std::move(path));
}

std::optional<JsonNode> JsonNode::optionalMember(const char* name) const {
    if (!has(name)) {
        return std::nullopt;
    }
    // A present member goes through member, so its path is built the same way as for a required
    // one.
    return member(name);
}

const JsonNode& JsonNode::object(std::initializer_list<const char*> names) const {
    if (!value_->is_object()) {
        fail("must be an object");
    }
    // Each key is checked against every listed name. The first unlisted key fails through a node
    // whose path ends at that key, so the message points at the unknown field.
    for (const auto& item : value_->items()) {
        const std::string& key = item.key();
        if (std::find_if(names.begin(), names.end(),
                         [&](const char* name) { return key == name; }) == names.end()) {
            JsonPath path = path_;
            path.emplace_back(key);
            JsonNode(*document_, item.value(), std::move(path)).fail("unknown field");
        }
    }
    // Returns this node, so a caller can chain the check with member lookups.
    return *this;
}

std::vector<JsonNode> JsonNode::elements() const {
    if (!value_->is_array()) {
        fail("must be an array");
    }
    std::vector<JsonNode> nodes;
    for (std::size_t i = 0; i < value_->size(); ++i) {
        JsonPath path = path_;
        // Each element's path ends in its index, so messages can name, for example, the second
        // element as index 1.
        path.emplace_back(i);
        nodes.push_back(JsonNode(*document_, (*value_)[i], std::move(path)));
    }
    return nodes;
}

bool JsonNode::isArray() const {
    return value_->is_array();
}

double JsonNode::number() const {
    if (!value_->is_number()) {
        fail("must be a number");
    }
    // An integer is converted here, so a very large integer may be rounded.
    const double value = value_->get<double>();
    if (!std::isfinite(value)) {
        fail("must be a finite number");
    }
    return value;
}

double JsonNode::numberAbove(double lowest, double highest) const {
    const double value = number();
    // Written as a negated greater-than; number() has already excluded NaN. With lowest 0, a value
    // of 0 fails with "must be greater than 0 (got 0)".
    if (!(value > lowest)) {
        fail("must be greater than " + jsonNumberText(lowest) + " (got " + jsonNumberText(value) +
             ")");
    }
    return atMost(value, highest);
}

double JsonNode::numberWithin(double lowest, double highest) const {
    const double value = number();
    // The bound is inclusive: a value equal to lowest is accepted.
    if (value < lowest) {
        fail("must be at least " + jsonNumberText(lowest) + " (got " + jsonNumberText(value) + ")");
    }
    return atMost(value, highest);
}

double JsonNode::atMost(double value, double highest) const {
    if (value > highest) {
        fail("must be at most " + jsonNumberText(highest) + " (got " + jsonNumberText(value) + ")");
    }
    return value;
}

int JsonNode::integer(int lowest, int highest) const {
    // JSON 2.0 is stored as a float, so it fails here even though its value is whole.
    if (!value_->is_number_integer()) {
        fail("must be a whole number");
    }
    // Reading as long long lets the range check see values beyond int: 3000000000 with highest 100
    // fails instead of being narrowed.
    const auto value = value_->get<long long>();
    if (value < lowest || value > highest) {
        fail("must be between " + std::to_string(lowest) + " and " + std::to_string(highest) +
             " (got " + std::to_string(value) + ")");
    }
    // Once the value lies in [lowest, highest], the cast cannot change it.
    return static_cast<int>(value);
}

bool JsonNode::boolean() const {
    if (!value_->is_boolean()) {
        fail("must be true or false");
    }
    return value_->get<bool>();
}

std::string JsonNode::text() const {
    if (!value_->is_string()) {
        fail("must be a text");
    }
    return value_->get<std::string>();
}

} // namespace vantorel::render
