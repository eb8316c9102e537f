// Checks of the camera's parameter panel.
#include <iterator>
#include <string>
#include <vector>

#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

// Identifiers of no field of the panel.
constexpr std::uint32_t kUnknownFields[] = {0u, standin::kVignettingField + 1, 0xFFFFFFFFu};

// For each lens parameter, get must give the handle of a channel with that parameter's name in the
// item's channel group, and a set must return 1 and add exactly one instance update. Then the
// focal-length line must be terminated within its buffer, while unknown fields and that line must
// refuse a set without any update.
void checkFields(Session& s, Check& check, standin::Panel& panel, void* instance, ItemHandle item) {
    standin::StandInHost& host = s.host();
    for (int p = 0; p < kParameterCount; ++p) {
        // The field's value comes back as a pointer and is read as a channel handle.
        const auto channel =
            static_cast<ChannelHandle>(panel.get(instance, kLensParameterFields[p]));
        const standin::Channel* shown = host.channel(channel);
        check.expect(shown && shown->name() == kLensChannelNames[p] &&
                         shown->group() == host.channelGroupOf(item),
                     std::string("field of ") + kLensChannelNames[p] + " shows another channel");
        // The update count is taken just before the set, so a set that sends none or several fails
        // the next expectation.
        const std::size_t updates = host.instanceUpdates().size();
        double value = s.random().between(-1.0, 1.0);
        check.expect(panel.set(instance, kLensParameterFields[p], &value) == 1,
                     std::string("setting ") + kLensChannelNames[p] + " was refused");
        check.expect(host.instanceUpdates().size() == updates + 1,
                     std::string("setting ") + kLensChannelNames[p] + " sent no update");
    }
    const char* line =
        static_cast<const char*>(panel.get(instance, standin::kFocalLengthLineField));
    check.expect(terminatedWithin(line, standin::kFocalLengthLineSize),
                 "focal-length line missing or longer than its buffer");
    // Unknown identifiers and the focal-length line share one loop, since neither may take a
    // value.
    std::vector<std::uint32_t> readOnly(std::begin(kUnknownFields), std::end(kUnknownFields));
    readOnly.push_back(standin::kFocalLengthLineField);
    for (std::uint32_t id : readOnly) {
        const std::size_t updates = host.instanceUpdates().size();
        double value = 1.0;
        check.expect(panel.set(instance, id, &value) == 0,
                     "setting field " + std::to_string(id) + " was accepted");
        check.expect(host.instanceUpdates().size() == updates,
                     "setting field " + std::to_string(id) + " sent an update");
    }
    // Only unknown fields must give null; the focal-length line gives its text.
    for (std::uint32_t id : kUnknownFields) {
        check.expect(panel.get(instance, id) == nullptr,
                     "unknown field " + std::to_string(id) + " shows a value");
    }
}

} // namespace

void checkPanel(Session& s, Check& check) {
    if (!s.activate(check)) {
        return;
    }
    const ItemHandle item = s.host().addCamera("Panel");
    void* instance = s.create(check, item);
    if (!instance) {
        check.skip("no instance to show");
        return;
    }
    standin::Panel* panel = s.openPanel(check, instance);
    // expect returns its condition, so the fields are checked only when a panel opened.
    if (check.expect(panel != nullptr, "no panel with callbacks")) {
        checkFields(s, check, *panel, instance, item);
    }
    // The instance is destroyed with or without a panel, before the host is checked.
    s.functions().destroy(instance);
    s.checkHost(check);
}

} // namespace vantorel::inspect
