/*
 * Turns the panel record (control table, data table and hint lists) into a PanelLayout the page
 * can draw and check against. readPanelLayout makes one field per control first, then applies
 * every hint, so a group or limit hint finds its field whatever order the hints come in. Group
 * hints add PanelGroups, and limit hints set a field's lower or upper bound. refusal then judges a
 * value against one field before it is set, and toJson sends the layout to the page with absent
 * limits as null.
 */
#include "tools/explore/panel_layout.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vantorel::explore {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test comes first, so the subtraction in compare cannot wrap when the tail is longer
    // than the text.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Hint words carry signed limits as the two's complement of a word.
double signedWord(std::uintptr_t word) {
    // For example, a word with every bit set reads as -1.0, and a word of 5 reads as 5.0.
    return static_cast<double>(static_cast<std::intptr_t>(word));
}

// Returns the first field with the id, or null. The pointer points into layout.fields, which
// applyHint never grows, so it stays valid while a hint is applied.
PanelField* mutableField(PanelLayout& layout, std::uintptr_t id) {
    auto found = std::find_if(layout.fields.begin(), layout.fields.end(),
                              [&](const PanelField& field) { return field.id == id; });
    return found == layout.fields.end() ? nullptr : &*found;
}

void applyHint(PanelLayout& layout, const standin::PanelHint& hint) {
    // A group hint's first argument is the group id and the rest are its members. For example,
    // arguments {7, 3, 4} make group 7 with members 3 and 4. A group hint with no arguments is
    // ignored.
    if (hint.tag == PANEL_HINT_GROUP && !hint.arguments.empty()) {
        PanelGroup group{static_cast<std::uint32_t>(hint.arguments.front()), {}};
        for (auto member = hint.arguments.begin() + 1; member != hint.arguments.end(); ++member) {
            group.members.push_back(static_cast<std::uint32_t>(*member));
        }
        layout.groups.push_back(std::move(group));
        return;
    }
    const bool lower = hint.tag == PANEL_HINT_LOWER_LIMIT;
    // A limit hint needs exactly two arguments, the field id and the value. Other sizes, unknown
    // ids and other tags change nothing, and a later limit for the same field overwrites an
    // earlier one.
    if ((lower || hint.tag == PANEL_HINT_UPPER_LIMIT) && hint.arguments.size() == 2) {
        if (PanelField* field = mutableField(layout, hint.arguments[0])) {
            (lower ? field->lower : field->upper) = signedWord(hint.arguments[1]);
        }
    }
}

// The stream's default precision keeps six significant digits, so 0.1234567 prints as "0.123457"
// and 100.0 as "100".
std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

nlohmann::json limit(const std::optional<double>& value) {
    // An absent limit goes to the page as JSON null rather than as a number.
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace

PanelLayout readPanelLayout(const standin::Panel& panel) {
    PanelLayout layout;
    for (const standin::PanelControlEntry& control : panel.controls) {
        PanelField field;
        field.id = control.id;
        field.label = control.label;
        field.controlType = control.controlType;
        // Data entries are matched by control id, and the first match wins. A control with no data
        // entry gets an empty dataType.
        const auto data = std::find_if(panel.data.begin(), panel.data.end(),
                                       [&](const auto& entry) { return entry.id == control.id; });
        field.dataType = data == panel.data.end() ? "" : data->dataType;
        field.displayScale = control.controlType == PANEL_TYPE_PERCENT_ENV ? 100.0 : 1.0;
        // Any control type ending in "-env" counts as editable. Only that suffix is checked, not
        // the whole type.
        field.editable = endsWith(control.controlType, "-env");
        layout.fields.push_back(std::move(field));
    }
    for (const standin::HintList& list : panel.hintLists) {
        for (const standin::PanelHint& hint : list.hints) {
            applyHint(layout, hint);
        }
    }
    return layout;
}

const PanelField* findField(const PanelLayout& layout, std::uint32_t id) {
    auto found = std::find_if(layout.fields.begin(), layout.fields.end(),
                              [&](const PanelField& field) { return field.id == id; });
    return found == layout.fields.end() ? nullptr : &*found;
}

std::optional<std::string> refusal(const PanelField& field, double value) {
    // An unlabelled field is named by its id, for example "field 12 cannot be set".
    const std::string name =
        field.label.empty() ? "field " + std::to_string(field.id) : field.label;
    // The checks run in this order, so a read-only field is refused as read-only even when its
    // value is also out of range.
    if (!field.editable) {
        return name + " cannot be set";
    }
    // NaN makes both limit comparisons false, so without this check it would pass every range.
    if (!std::isfinite(value)) {
        return name + " must be a finite number";
    }
    const bool below = field.lower && value < *field.lower;
    const bool above = field.upper && value > *field.upper;
    if (below || above) {
        // For example, limits 0 and 100 with value 150 give "... must be between 0 and 100 (got
        // 150)". With only a lower limit of 0, the same value passes, and -1 gives "must be at
        // least 0".
        const std::string range =
            field.lower && field.upper
                ? "between " + number(*field.lower) + " and " + number(*field.upper)
                : (field.lower ? "at least " + number(*field.lower)
                               : "at most " + number(*field.upper));
        return name + " must be " + range + " (got " + number(value) + ")";
    }
    return std::nullopt;
}

nlohmann::json toJson(const PanelLayout& layout) {
    // Fields and groups are built as arrays even when empty, so the page always receives both
    // keys.
    nlohmann::json fields = nlohmann::json::array();
    for (const PanelField& field : layout.fields) {
        fields.push_back({{"id", field.id},
                          {"label", field.label},
                          {"controlType", field.controlType},
                          {"dataType", field.dataType},
                          {"scale", field.displayScale},
                          {"editable", field.editable},
                          {"min", limit(field.lower)},
                          {"max", limit(field.upper)}});
    }
    nlohmann::json groups = nlohmann::json::array();
    for (const PanelGroup& group : layout.groups) {
        groups.push_back({{"id", group.id}, {"members", group.members}});
    }
    return {{"fields", fields}, {"groups", groups}};
}

} // namespace vantorel::explore
