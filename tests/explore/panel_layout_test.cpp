// The page's controls read from a panel record as a host keeps it: types, limits from hint
// words (negative ones as two's complement), groups in hint order.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "tools/explore/panel_layout.h"

namespace vantorel::explore {
namespace {

// Casts the signed value to the unsigned hint word, so -50 becomes its two's complement bit
// pattern; the first test expects readPanelLayout to turn that word back into a lower limit of
// -50.
std::uintptr_t word(std::intptr_t value) {
    return static_cast<std::uintptr_t>(value);
}

standin::Panel recordedPanel() {
    standin::Panel panel;
    // Control 3 has an empty name, and its control type differs from its data-table type. Control
    // 4 has no entry in the data table.
    panel.controls = {{1, "Amount", PANEL_TYPE_FLOAT_ENV},
                      {2, "Share", PANEL_TYPE_PERCENT_ENV},
                      {3, "", PANEL_TYPE_INFO},
                      {4, "Loose", PANEL_TYPE_PERCENT_ENV}};
    panel.data = {
        {1, "", PANEL_TYPE_FLOAT_ENV}, {2, "", PANEL_TYPE_PERCENT_ENV}, {3, "", PANEL_TYPE_STRING}};
    standin::HintList hints;
    // A group hint holds the group's id and then its members in the listed order. A limit hint
    // holds a field id and then the value. The group hints list group 10 before group 11, even
    // though 11 holds the lower field ids.
    hints.hints = {{PANEL_HINT_GROUP, {10, 2, 4}},
                   {PANEL_HINT_GROUP, {11, 1, 3}},
                   {PANEL_HINT_LOWER_LIMIT, {2, word(-50)}},
                   {PANEL_HINT_UPPER_LIMIT, {2, 50}},
                   {PANEL_HINT_LOWER_LIMIT, {1, 0}},
                   {PANEL_HINT_LOWER_LIMIT, {99, 7}}, // a field the panel does not have
                   {PANEL_HINT_NUMERIC, {1, 1}}};
    panel.hintLists = {hints};
    return panel;
}

// The expected values show where each comes from. The percent controls get a display scale of 100,
// and field 4 does too, although it has no data entry. The data type comes from the data table, so
// field 3 reads STRING and field 4 reads "". Field 3 is not editable. The hint for field 99 adds
// no fifth field.
TEST(PanelLayout, FieldsTakeTypesAndLimitsFromTheTablesAndHints) {
    const PanelLayout layout = readPanelLayout(recordedPanel());
    ASSERT_EQ(layout.fields.size(), 4u);
    const struct {
        std::uint32_t id;
        bool editable;
        double scale;
        std::optional<double> lower, upper;
        const char* dataType;
    } expected[] = {{1, true, 1.0, 0.0, std::nullopt, PANEL_TYPE_FLOAT_ENV},
                    {2, true, 100.0, -50.0, 50.0, PANEL_TYPE_PERCENT_ENV},
                    {3, false, 1.0, std::nullopt, std::nullopt, PANEL_TYPE_STRING},
                    {4, true, 100.0, std::nullopt, std::nullopt, ""}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const PanelField& field = layout.fields[i];
        EXPECT_EQ(field.id, expected[i].id);
        EXPECT_EQ(field.editable, expected[i].editable) << field.id;
        EXPECT_EQ(field.displayScale, expected[i].scale) << field.id;
        EXPECT_EQ(field.lower, expected[i].lower) << field.id;
        EXPECT_EQ(field.upper, expected[i].upper) << field.id;
        EXPECT_EQ(field.dataType, expected[i].dataType) << field.id;
    }
    // Groups keep hint order, not id order, and each keeps its members as listed: {2, 4}, then {1,
    // 3}.
    ASSERT_EQ(layout.groups.size(), 2u);
    EXPECT_EQ(layout.groups[0].id, 10u);
    EXPECT_EQ(layout.groups[0].members, (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(layout.groups[1].members, (std::vector<std::uint32_t>{1, 3}));
}

// Limits are inclusive, so -50 and 50 pass and 50.5 is refused. Field 1 has only a lower limit, so
// 1e300 passes. Infinity is refused even though it meets that lower limit. Field 3 cannot be set,
// and its refusal names the id because its name is empty. Field 4 has no limits at all.
TEST(PanelLayout, RefusalsNameTheFieldAndTheRange) {
    const PanelLayout layout = readPanelLayout(recordedPanel());
    const struct {
        std::uint32_t id;
        double value;
        std::optional<std::string> refusal;
    } cases[] = {
        {2, -50.0, std::nullopt},
        {2, 50.0, std::nullopt},
        {2, 50.5, "Share must be between -50 and 50 (got 50.5)"},
        {1, 1e300, std::nullopt},
        {1, -1e-9, "Amount must be at least 0 (got -1e-09)"},
        {1, std::numeric_limits<double>::infinity(), "Amount must be a finite number"},
        {3, 0.0, "field 3 cannot be set"},
        {4, -1e6, std::nullopt},
    };
    for (const auto& c : cases) {
        // Every id here exists in the panel, so dereferencing findField's result is sound. An
        // empty optional means the value is accepted.
        EXPECT_EQ(refusal(*findField(layout, c.id), c.value), c.refusal) << c.id << " " << c.value;
    }
}

} // namespace
} // namespace vantorel::explore
