// The page's controls as the module described its panel to the host: the control table, the
// data table and the hint list it handed to the panel service, read back from the stand-in
// host's record. Nothing about the camera's fields is known here beyond what those say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stand_in_host/panel.h"

namespace vantorel::explore {

struct PanelField {
    std::uint32_t id = 0;
    std::string label;
    std::string controlType;
    std::string dataType;
    // The panel shows a percent field's value × 100, and its limits are in those units.
    double displayScale = 1.0;
    bool editable = false; // bound to a channel, so the user may set it
    std::optional<double> lower;
    std::optional<double> upper;
};

struct PanelGroup {
    std::uint32_t id = 0;
    std::vector<std::uint32_t> members; // in the hint's order
};

struct PanelLayout {
    std::vector<PanelField> fields; // in the control table's order
    std::vector<PanelGroup> groups; // in the hint list's order; ungrouped fields follow them
};

PanelLayout readPanelLayout(const standin::Panel& panel);

const PanelField* findField(const PanelLayout& layout, std::uint32_t id);

// Why a value (in the panel's units) cannot be set on the field, or none when it can.
std::optional<std::string> refusal(const PanelField& field, double value);

nlohmann::json toJson(const PanelLayout& layout);

} // namespace vantorel::explore
