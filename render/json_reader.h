// A validating reader of JSON documents: every accessor checks the value's type and range, and a
// value that fails names the file, the line where it sits and the path that leads to it:
// "scene.json:12: objects[1].radius: must be greater than 0 (got -2)".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/json_location.h"

namespace vantorel::render {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number as the reader's messages show it.
std::string jsonNumberText(double value);

class JsonNode;

// A parsed document with the text it came from. Throws JsonError naming the line of a syntax
// error; sourceName stands for the file in every message.
class JsonDocument {
public:
    JsonDocument(std::string text, std::string sourceName);
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // Valid while the document lives.
    JsonNode root() const;

private:
    friend class JsonNode;

    std::string text_;
    std::string sourceName_;
    nlohmann::json value_;
};

// A value of a document and the path that leads to it.
class JsonNode {
public:
    [[noreturn]] void fail(const std::string& problem) const;

    bool has(const char* name) const;
    // A member that must be there.
    JsonNode member(const char* name) const;
    std::optional<JsonNode> optionalMember(const char* name) const;
    // An object whose members are all among names; a misspelt field is an error, not ignored.
    const JsonNode& object(std::initializer_list<const char*> names) const;
    std::vector<JsonNode> elements() const;
    bool isArray() const;

    // A finite number.
    double number() const;
    // A number in (lowest, highest].
    double numberAbove(double lowest, double highest) const;
    // A number in [lowest, highest].
    double numberWithin(double lowest, double highest) const;
    // A whole number in [lowest, highest].
    int integer(int lowest, int highest) const;
    bool boolean() const;
    std::string text() const;

private:
    friend class JsonDocument;

    JsonNode(const JsonDocument& document, const nlohmann::json& value, JsonPath path);
    double atMost(double value, double highest) const;

    const JsonDocument* document_;
    const nlohmann::json* value_;
    JsonPath path_;
};

} // namespace vantorel::render
