// The panel's tables, made from the parameter table. What the host reads must stay word for word
// as it is, so the order of every list here is part of the module's contract.
#include "plugin/parameter_panel.h"

#include <array>
#include <cstdio>

#include "camera/camera_instance.h"
#include "host/services.h"

namespace vantorel {

namespace {

// The fields in panel order: the parameters, with the focal-length line below the zoom factor it
// reports on. The tables end in an entry of zeros.
constexpr std::size_t kFieldCount = kParameterCount + 1;

template <typename Entry, typename MakeEntry>
constexpr std::array<Entry, kFieldCount + 1> fieldTable(MakeEntry makeEntry,
                                                        Entry focalLengthLine) {
    std::array<Entry, kFieldCount + 1> table{};
    std::size_t n = 0;
    for (const ParameterSlot& parameter : kParameters) {
        table[n++] = makeEntry(parameter);
        if (parameter.panelId == kPanelZoom) {
            table[n++] = focalLengthLine;
        }
    }
    table[n] = {0, nullptr, nullptr};
    return table;
}

constexpr auto kControls = fieldTable<PanelControl>(
    [](const ParameterSlot& p) {
        return PanelControl{p.panelId, p.label, p.controlType};
    },
    {kPanelFocalLengthLine, "", PANEL_TYPE_INFO});

constexpr auto kData = fieldTable<PanelData>(
    [](const ParameterSlot& p) {
        return PanelData{p.panelId, "", p.dataType};
    },
    {kPanelFocalLengthLine, "", PANEL_TYPE_STRING});

// Groups in the order the panel shows them, each ended by 0.
constexpr uintptr_t kGroupHints[] = {
    PANEL_HINT_GROUP,
    kPanelGroupZoom,
    kPanelZoom,
    kPanelFocalLengthLine,
    0,
    PANEL_HINT_GROUP,
    kPanelGroupLensEffects,
    kPanelDistortion,
    kPanelVignetting,
    0,
    PANEL_HINT_GROUP,
    kPanelGroupShifts,
    kPanelHorizontalShift,
    kPanelVerticalShift,
    0,
};

constexpr std::size_t kNotifyHintCount = 5;
constexpr std::size_t kFieldHintCount = kParameterCount * std::size(ParameterSlot{}.hints) * 3;
constexpr std::size_t kClosingHintCount = 3; // the single value, and the list's end
constexpr std::size_t kHintCount =
    std::size(kGroupHints) + kNotifyHintCount + kFieldHintCount + kClosingHintCount;

// Negative hint values travel as the two's complement of a hint word.
constexpr uintptr_t hintWord(intptr_t value) {
    return static_cast<uintptr_t>(value);
}

// The groups, both notifications on the do-nothing callback, each parameter's hints in parameter
// order, and a single value of -1.
std::array<uintptr_t, kHintCount> makeHints() noexcept {
    std::array<uintptr_t, kHintCount> hints{};
    std::size_t n = 0;
    for (uintptr_t word : kGroupHints) {
        hints[n++] = word;
    }
    const auto callback = reinterpret_cast<uintptr_t>(&noOpCallback);
    for (uintptr_t word :
         {PANEL_HINT_NOTIFY, callback, PANEL_HINT_CONTROL_NOTIFY, callback, uintptr_t{0}}) {
        hints[n++] = word;
    }
    for (const ParameterSlot& parameter : kParameters) {
        for (const FieldHint& hint : parameter.hints) {
            hints[n++] = hint.code;
            hints[n++] = parameter.panelId;
            hints[n++] = hintWord(hint.value);
        }
    }
    hints[n++] = PANEL_HINT_SINGLE_VALUE;
    hints[n++] = hintWord(-1);
    hints[n] = 0;
    return hints;
}

const std::array<uintptr_t, kHintCount> kHints = makeHints();

void acquirePanelServices(GlobalLookup global) noexcept {
    hostServices.globalLookup = global;
    hostServices.instanceUpdate =
        reinterpret_cast<InstanceUpdateFunc>(lookUpService(INSTANCE_UPDATE_SERVICE_NAME));
    hostServices.panels = static_cast<const PanelFuncs*>(lookUpService(PANEL_SERVICE_NAME));
}

// The zoom factor's channel at the host's current time; the cached value when there is no
// channel to read.
double zoomAtCurrentTime(const CameraInstance& instance) noexcept {
    double value[3] = {instance.zoomFactor, 0.0, 0.0};
    if (hostServices.channels && instance.zoomChannel) {
        hostServices.channels->getValue(instance.zoomChannel, currentHostTime(), nullptr, value);
    }
    return value[0];
}

const char* formatFocalLengthLine(CameraInstance& instance) noexcept {
    const double focalLengthMm = instance.filmHeight * zoomAtCurrentTime(instance) * 0.5 * 1000.0;
    // Bounded and always terminated: a huge value is cut to fit the line.
    std::snprintf(instance.infoText, sizeof instance.infoText, "Focal Length %0.1fmm",
                  focalLengthMm);
    return instance.infoText;
}

// The parameter a panel field edits, or none for the focal-length line and unknown fields.
const ParameterSlot* parameterForField(uint32_t id) noexcept {
    for (const ParameterSlot& parameter : kParameters) {
        if (parameter.panelId == id) {
            return &parameter;
        }
    }
    return nullptr;
}

} // namespace

int interfaceActivate(int version, GlobalLookup global, void* local,
                      void* /*serverData*/) noexcept {
    auto* record = static_cast<CameraInterfaceRecord*>(local);
    if (version != CAMERA_INTERFACE_VERSION || !record) {
        return ACTIVATE_BAD_VERSION;
    }
    acquirePanelServices(global);
    const PanelFuncs* panels = hostServices.panels;
    if (!panels) {
        return ACTIVATE_MISSING_SERVICE;
    }
    PanelHandle panel = panels->create(1, kControls.data());
    if (!panel) {
        return ACTIVATE_OK;
    }
    panels->describe(panel, kData.data(), panelGet, panelSet);
    panels->hint(panel, 0, kHints.data());
    panels->viewInstance(panel, record->inst);
    panels->setData(panel, 0, record->inst);
    record->panel = panel;
    record->options = nullptr;
    record->command = nullptr;
    return ACTIVATE_OK;
}

void* panelGet(void* inst, uint32_t id) noexcept {
    auto* instance = static_cast<CameraInstance*>(inst);
    if (!instance) {
        return nullptr;
    }
    if (id == kPanelFocalLengthLine) {
        return const_cast<char*>(formatFocalLengthLine(*instance));
    }
    const ParameterSlot* parameter = parameterForField(id);
    return parameter ? instance->*parameter->channel : nullptr;
}

int panelSet(void* inst, uint32_t id, void* value) noexcept {
    auto* instance = static_cast<CameraInstance*>(inst);
    const ParameterSlot* parameter = parameterForField(id);
    if (!instance || !parameter || !value) {
        return 0;
    }
    instance->*parameter->cached = *static_cast<const double*>(value);
    if (hostServices.instanceUpdate) {
        hostServices.instanceUpdate(CAMERA_HANDLER_CLASS, instance);
    }
    return 1;
}

void noOpCallback(void* /*ignored*/) noexcept {}

} // namespace vantorel
