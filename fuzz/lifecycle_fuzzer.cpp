// Any order of host calls: the fuzz input is a script of activations (any version, services
// present or absent), instance creation, copy, describe, frames, rays, previews, panel reads and
// writes, saves, loads and destruction, with channel operations and module allocations failing
// where the script says. Whatever the order, nothing may crash, leak, misuse a host handle or
// write outside the records it was given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_instance.h"
#include "fuzz_session.h"
#include "fuzz_values.h"
#include "stand_in_host/camera_module_names.h"
#include "stand_in_host/state_stream.h"

namespace vantorel::fuzz {
namespace {

// The services a toggle step can switch on or off; run() makes each of them available again before
// the scene ends.
constexpr const char* kServices[] = {CHANNEL_SERVICE_NAME,        ITEM_INFO_SERVICE_NAME,
                                     CAMERA_INFO_SERVICE_NAME,    TIME_INFO_SERVICE_NAME,
                                     ENVELOPE_SERVICE_NAME,       PANEL_SERVICE_NAME,
                                     INSTANCE_UPDATE_SERVICE_NAME};

// Ids that panel reads and writes pick from: the module's named controls plus the three raw values
// 0, 0x8007 and 0xFFFFFFFF.
constexpr std::uint32_t kPanelIds[] = {0,
                                       kPanelZoom,
                                       kPanelFocalLengthLine,
                                       kPanelHorizontalShift,
                                       kPanelVerticalShift,
                                       kPanelDistortion,
                                       kPanelVignetting,
                                       0x8007,
                                       0xFFFFFFFF};

// Instances live in four slots; each step picks its slots from the input, so two picks can land on
// the same instance.
constexpr int kSlots = 4;

// Plays the input as a script of host calls, one operation per step, against a single session, and
// keeps the instances, the last panel and the saved streams between steps.
class Script {
public:
    explicit Script(FuzzedDataProvider& input) : input_(input) {}

    // Steps run until the input is used up; every step reads its own arguments, so a short input
    // may end a step's arguments early.
    void run() {
        while (input_.remaining_bytes() > 0) {
            step();
        }
        // The host ends the scene with every service back, as a real one has them.
        for (const char* service : kServices) {
            session_.host.setServiceAvailable(service, true);
        }
        session_.host.clearFailures();
        // Destroy does nothing unless a handler activation has succeeded, so the handler is
        // activated again with its own version before every slot is freed; finish() then reports
        // any block still live or any host fault.
        session_.activateHandler();
        for (void*& instance : slots_) {
            destroy(instance);
        }
        session_.finish();
    }

private:
    enum Operation {
        kActivateHandler,
        kActivateInterface,
        kCreate,
        kDestroy,
        kCopy,
        kDescribe,
        kFlags,
        kNewFrame,
        kEvaluate,
        kPreview,
        kPanelGet,
        kPanelSet,
        kSave,
        kLoad,
        kToggleService,
        kFailChannels,
        kFailAllocation,
        kSetTime,
        kOperationCount
    };

    // Half the time a version from 0 to 5, which includes the handler's version 2 and the
    // interface's version 4 and their neighbours; otherwise any int, negatives included.
    int anyVersion() {
        return input_.ConsumeBool() ? input_.ConsumeIntegralInRange(0, 5)
                                    : input_.ConsumeIntegral<int>();
    }

    // Returns a reference into slots_, so create can fill the chosen slot and destroy can clear
    // it.
    void*& anySlot() { return slots_[input_.ConsumeIntegralInRange(0, kSlots - 1)]; }

    // The host calls handler functions only once an activation has filled the record.
    bool activated() const { return session_.modules.activated(); }

    // Clearing the slot keeps later steps from using a freed instance. Without an activation the
    // slot stays filled, and run() frees it at the end.
    void destroy(void*& instance) {
        if (instance && activated()) {
            session_.modules.destroy(instance);
            instance = nullptr;
        }
    }

    void step() {
        // The range ends at kSetTime, so every value drawn has its own case.
        switch (input_.ConsumeIntegralInRange(0, kOperationCount - 1)) {
        case kActivateHandler: {
            const int result = session_.activateHandler(anyVersion());
            check(result == ACTIVATE_OK || result == ACTIVATE_BAD_VERSION ||
                      result == ACTIVATE_MISSING_SERVICE,
                  "handler activation gave an unknown result");
            break;
        }
        case kActivateInterface:
            activateInterface();
            break;
        case kCreate: {
            void*& slot = anySlot();
            // Creates only into an empty slot, so no live instance is overwritten and leaked. A
            // failed create stores nullptr, which leaves the slot empty.
            if (activated() && !slot) {
                slot = session_.create();
            }
            break;
        }
        case kDestroy:
            destroy(anySlot());
            break;
        case kCopy: {
            // to and from may be the same slot, which copies an instance onto itself; copy must
            // return no error text in every case.
            void* to = anySlot();
            void* from = anySlot();
            if (activated() && to && from) {
                check(session_.functions.copy(to, from) == nullptr, "copy reported an error");
            }
            break;
        }
        case kDescribe: {
            void* instance = anySlot();
            if (activated() && instance) {
                const char* text = session_.functions.describe(instance);
                check(text && std::string(text) == standin::kCameraDescription,
                      "describe text wrong");
            }
            break;
        }
        case kFlags: {
            void* instance = anySlot();
            // Here the guard is the record's flags pointer, not activated(); the pointer is filled
            // only by an activation.
            if (session_.handler.flags && instance) {
                check(session_.handler.flags(instance) == 1, "flags wrong");
            }
            break;
        }
        case kNewFrame:
            newFrame();
            break;
        case kEvaluate:
            evaluate();
            break;
        case kPreview:
            preview();
            break;
        case kPanelGet:
            panelGet();
            break;
        case kPanelSet:
            panelSet();
            break;
        case kSave:
            save();
            break;
        case kLoad:
            load();
            break;
        case kToggleService:
            // Changes service availability only; the module sees the change at its next activation
            // or service lookup.
            session_.host.setServiceAvailable(input_.PickValueInArray(kServices),
                                              input_.ConsumeBool());
            break;
        case kFailChannels:
            failChannels();
            break;
        case kFailAllocation:
            // Makes a module allocation fail at a count from 0 to 3 that the script chooses.
            test::failAllocationCall(input_.ConsumeIntegralInRange(0, 3));
            break;
        case kSetTime:
            // Any double for the time and any int for the frame number.
            session_.host.setTime(anyDouble(input_), input_.ConsumeIntegral<int>());
            break;
        default:
            break;
        }
    }

    void activateInterface() {
        // The record's instance comes from a slot and may be null; activation fills the panel and
        // callback members.
        CameraInterfaceRecord record{anySlot(), nullptr, nullptr, nullptr};
        const int result = session_.modules.activateInterface(anyVersion(), record).value();
        check(result == ACTIVATE_OK || result == ACTIVATE_BAD_VERSION ||
                  result == ACTIVATE_MISSING_SERVICE,
              "interface activation gave an unknown result");
        // panel_ stays set after its instance is destroyed, and later panel steps call it with
        // whatever slot they pick.
        if (record.panel) {
            panel_ = session_.host.panel(record.panel);
            check(panel_ != nullptr, "interface record holds a panel the host never made");
        }
    }

    void newFrame() {
        void* instance = anySlot();
        if (!session_.handler.newFrame || !instance) {
            return;
        }
        // The frame number and motion steps may be out of range. The returned error text is not
        // checked, because bad motion steps are allowed to make newFrame refuse.
        FrameInfo frame = session_.host.frameInfo(input_.ConsumeIntegral<int>());
        frame.motionSteps = anyMotionSteps(input_);
        frame.exposureDuration = anyDouble(input_);
        const CameraAccess access = session_.host.cameraAccess(session_.camera);
        session_.handler.newFrame(instance, &frame, &access);
    }

    void evaluate() {
        void* instance = anySlot();
        if (!session_.handler.evaluate || !instance) {
            return;
        }
        // The ray starts zeroed. Only the return value is checked here; the ray's contents are
        // not.
        CameraRay ray{};
        const int written = session_.handler.evaluate(instance, anyDouble(input_),
                                                      anyDouble(input_), anyDouble(input_),
                                                      anyDouble(input_), anyDouble(input_), &ray);
        check(written == 0 || written == 1, "evaluation gave an unknown result");
        // An instance whose samples table is null, for example after a refused frame, must write
        // no ray. One with a table must write one.
        check(written == (static_cast<CameraInstance*>(instance)->samples ? 1 : 0),
              "evaluation result does not match the table");
    }

    void preview() {
        void* instance = anySlot();
        if (!session_.handler.preview || !instance) {
            return;
        }
        ProjectionMatrix matrix{};
        const CameraAccess access = session_.host.cameraAccess(session_.camera);
        check(session_.handler.preview(instance, anyDouble(input_), anyDouble(input_), &matrix,
                                       &access) == 1,
              "preview did not return 1");
    }

    void panelGet() {
        void* instance = anySlot();
        if (!panel_ || !panel_->get || !instance) {
            return;
        }
        const std::uint32_t id = input_.PickValueInArray(kPanelIds);
        void* value = panel_->get(instance, id);
        // Only the focal-length line has a checked result: it must exist and end with a NUL within
        // kInfoTextSize bytes.
        if (id == kPanelFocalLengthLine) {
            check(value != nullptr, "no focal-length line");
            const char* line = static_cast<const char*>(value);
            check(std::memchr(line, '\0', kInfoTextSize) != nullptr, "focal-length line unended");
        }
    }

    void panelSet() {
        void* instance = anySlot();
        if (!panel_ || !panel_->set || !instance) {
            return;
        }
        const std::uint32_t id = input_.PickValueInArray(kPanelIds);
        double value = anyDouble(input_);
        // The value goes in by address as a double, whatever the id.
        const int result = panel_->set(instance, id, &value);
        check(result == 0 || result == 1, "panel set gave an unknown result");
    }

    void save() {
        void* instance = anySlot();
        if (!activated() || !instance) {
            return;
        }
        auto stream = std::make_unique<standin::StateStream>(
            input_.ConsumeBool() ? STATE_ENCODING_TEXT : STATE_ENCODING_BINARY);
        const SaveState state = stream->saveState();
        // Only streams whose save succeeded are kept for later loads. They live on the heap, so
        // their addresses stay fixed as the vector grows.
        if (session_.functions.save(instance, &state) == nullptr) {
            streams_.push_back(std::move(stream));
        }
    }

    // Loads a stream saved earlier, or bytes from the script, through a reader that may be
    // short or fail.
    void load() {
        void* instance = anySlot();
        if (!activated() || !instance) {
            return;
        }
        std::unique_ptr<standin::StateStream> own;
        const standin::StateStream* stream = nullptr;
        // Either replays a stream saved earlier or reads up to 200 raw bytes from the script in
        // either encoding.
        if (!streams_.empty() && input_.ConsumeBool()) {
            stream =
                streams_[input_.ConsumeIntegralInRange<std::size_t>(0, streams_.size() - 1)].get();
        } else {
            own = std::make_unique<standin::StateStream>(
                input_.ConsumeBool() ? STATE_ENCODING_TEXT : STATE_ENCODING_BINARY);
            own->setBytes(input_.ConsumeBytesAsString(input_.ConsumeIntegralInRange(0, 200)));
            stream = own.get();
        }
        standin::StreamReader reader(*stream);
        // The reader may deliver at most 0 to 6 floats per call, or fail after 0 to 40 floats, so
        // a load can see short reads and failures at any point.
        if (input_.ConsumeBool()) {
            reader.deliverAtMost(input_.ConsumeIntegralInRange(0, 6));
        }
        if (input_.ConsumeBool()) {
            reader.failAfter(input_.ConsumeIntegralInRange(0, 40));
        }
        const LoadState state = reader.loadState();
        // The load's result is ignored: a refused load is allowed, and only crashes, leaks and
        // host misuse end the run.
        session_.functions.load(instance, &state);
    }

    void failChannels() {
        // The count says how many channel calls succeed before the failure starts; the fourth
        // choice clears every armed failure.
        const standin::FailAfter after{input_.ConsumeIntegralInRange(0, 6)};
        switch (input_.ConsumeIntegralInRange(0, 3)) {
        case 0:
            session_.host.failChannelCreation(after);
            break;
        case 1:
            session_.host.failChannelLoad("Load refused", after);
            break;
        case 2:
            session_.host.failChannelSave("Save refused", after);
            break;
        default:
            session_.host.clearFailures();
            break;
        }
    }

    FuzzedDataProvider& input_;
    Session session_;
    // Slots start empty; an empty slot turns the steps that use it into no-ops.
    std::array<void*, kSlots> slots_{};
    standin::Panel* panel_ = nullptr;
    // Saved streams stay until the script ends, so any later load may replay any of them.
    std::vector<std::unique_ptr<standin::StateStream>> streams_;
};

} // namespace
} // namespace vantorel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // A fresh Script, and with it a fresh Session, for each input, so no state carries over from
    // one input to the next.
    vantorel::fuzz::Script(input).run();
    return 0;
}
