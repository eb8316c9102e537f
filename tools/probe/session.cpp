/*
 * Makes the host's calls into a loaded camera module with every record the module touches wrapped
 * in a Guarded. Damage to the guards, changes to records given only to read, and missing or
 * unterminated texts become failed expectations on the Check. A Session is built for each check:
 * the constructor hands the module the guarded handler record, findServers and activate come first
 * and skip the check when the module cannot go further, and the destructor closes the module. The
 * session also builds random scenes and channel values from the check's seeded Random.
 */
#include "tools/probe/session.h"

#include <cmath>
#include <cstring>

namespace vantorel::inspect {

using standin::StateStream;
using standin::StreamReader;

namespace {

standin::Vec3 scaled(const standin::Vec3& v, double s) {
    return {v[0] * s, v[1] * s, v[2] * s};
}

} // namespace

// Looks for a terminator only in the first size bytes, so a text with none there counts as
// unterminated; null never counts as terminated.
bool terminatedWithin(const char* text, std::size_t size) {
    return text && std::memchr(text, '\0', size) != nullptr;
}

std::string quotedText(const char* text) {
    if (!text) {
        return "(none)";
    }
    return terminatedWithin(text, kLongestText) ? "\"" + std::string(text) + "\""
                                                : "(unterminated text)";
}

Session::Session(standin::CameraModuleHost& module, std::uint64_t seed)
    : module_(module), random_(seed) {
    handler_.record().inst = functions_.get();
    handler_.record().item = reinterpret_cast<HostItemFuncs*>(itemFunctions_.get());
    handler_.record().rend = reinterpret_cast<HostRenderFuncs*>(renderFunctions_.get());
    module_.useHandlerRecord(handler_.record());
    host().log().setRecording(false);
}

Session::~Session() {
    module_.close();
}

bool Session::findServers(Check& check) {
    const auto handler = module_.handlerServer();
    const auto interface = module_.interfaceServer();
    // A server without an activate entry is treated as absent; both servers are needed, or the
    // check is skipped.
    handlerServer_ = handler && handler.value()->activate ? handler.value() : nullptr;
    interfaceServer_ = interface && interface.value()->activate ? interface.value() : nullptr;
    if (!handlerServer_ || !interfaceServer_) {
        check.skip("the module offers no camera servers");
        return false;
    }
    return true;
}

bool Session::activate(Check& check) {
    if (!findServers(check)) {
        return false;
    }
    const InstanceFuncs& f = functions();
    const CameraHandlerRecord& h = handler();
    // The && chain stops at a refused activation before any function pointer is read; after
    // acceptance, each listed function must be non-null.
    const bool complete = activateHandler(check, CAMERA_HANDLER_VERSION) == ACTIVATE_OK &&
                          f.create && f.destroy && f.copy && f.load && f.save && f.describe &&
                          h.preview && h.newFrame && h.evaluate && h.flags;
    if (!complete) {
        check.skip("the camera handler could not be activated");
    }
    return complete;
}

standin::Panel* Session::openPanel(Check& check, void* instance) {
    Guarded<CameraInterfaceRecord> record;
    record.record().inst = instance;
    const int result = activateInterface(check, CAMERA_INTERFACE_VERSION, record);
    // A refused activation fails the check but does not end it: the panel is still looked up. Null
    // is returned unless the host knows the handle and the panel has both get and set.
    check.expect(result == ACTIVATE_OK, "interface activation gave " + std::to_string(result));
    standin::Panel* panel = host().panel(record.record().panel);
    return panel && panel->get && panel->set ? panel : nullptr;
}

// The servers were found, so activation gives the module's own result.
int Session::activateHandler(Check& check, int version) {
    const auto result = module_.activateHandler(version);
    check.expectGuarded(handler_.damage(), "handler record");
    check.expectGuarded(functions_.damage(), "instance functions");
    // -1 marks a host call that failed, as distinct from a result the module gave.
    return result ? result.value() : -1;
}

int Session::activateInterface(Check& check, int version, Guarded<CameraInterfaceRecord>& record) {
    const auto result = module_.activateInterface(version, record.record());
    check.expectGuarded(record.damage(), "interface record");
    return result ? result.value() : -1;
}

void* Session::create(Check& check, ItemHandle item) {
    Guarded<const char*> error;
    void* instance = functions().create(functions().privateData, item, error.get());
    check.expectGuarded(error.damage(), "create's error text");
    // Either outcome is acceptable, but a null instance without a terminated error text is not.
    check.expect(instance || terminatedWithin(error.record(), kLongestText),
                 "create gave neither an instance nor an error text");
    return instance;
}

const char* Session::newFrame(Check& check, void* instance, const FrameInfo& frame,
                              const CameraAccess& access) {
    Guarded<FrameInfo> guardedFrame;
    Guarded<CameraAccess> guardedAccess;
    guardedFrame.record() = frame;
    guardedAccess.record() = access;
    // Byte snapshots are taken before the call, so any write into the frame or camera record, even
    // one inside its bounds, shows as a change.
    const auto frameBytes = guardedFrame.bytes();
    const auto accessBytes = guardedAccess.bytes();
    const char* failure = handler().newFrame(instance, guardedFrame.get(), guardedAccess.get());
    check.expectGuarded(guardedFrame.damage(), "new frame's frame record");
    check.expectGuarded(guardedAccess.damage(), "new frame's camera record");
    check.expect(guardedFrame.unchangedSince(frameBytes) &&
                     guardedAccess.unchangedSince(accessBytes),
                 "new frame changed a record it was only given to read");
    return failure;
}

int Session::evaluate(Check& check, void* instance, const std::array<double, 5>& at,
                      Guarded<CameraRay>& ray) {
    const int result = handler().evaluate(instance, at[0], at[1], at[2], at[3], at[4], ray.get());
    check.expectGuarded(ray.damage(), "evaluate's ray");
    return result;
}

const char* Session::save(Check& check, void* instance, StateStream& stream) {
    Guarded<SaveState> state;
    state.record() = stream.saveState();
    // As in newFrame, save only reads its state, so any change after the snapshot fails the check.
    const auto bytes = state.bytes();
    const char* failure = functions().save(instance, state.get());
    check.expectGuarded(state.damage(), "save's state");
    check.expect(state.unchangedSince(bytes), "save changed its save state");
    return failure;
}

const char* Session::load(Check& check, void* instance, StreamReader& reader) {
    Guarded<LoadState> state;
    state.record() = reader.loadState();
    const auto bytes = state.bytes();
    const char* failure = functions().load(instance, state.get());
    check.expectGuarded(state.damage(), "load's state");
    check.expect(state.unchangedSince(bytes), "load changed its load state");
    // A null failure means load succeeded; otherwise the text must end within kLongestText.
    check.expect(!failure || terminatedWithin(failure, kLongestText),
                 "load returned an unterminated error text");
    return failure;
}

void Session::checkHost(Check& check) {
    // Every fault the host logged becomes its own failed expectation. The log is then cleared, so
    // the next look reports only new faults.
    for (const std::string& fault : host().log().faults()) {
        check.expect(false, "host: " + fault);
    }
    host().log().clear();
}

standin::Vec3 Session::randomDirection() {
    // Draws points in the cube from -1 to 1 until one lies in the shell between 0.2 and 1. Keeping
    // only points inside the unit ball makes the normalised direction uniform, and the lower bound
    // keeps very short vectors out of the division.
    for (;;) {
        const standin::Vec3 v{random_.between(-1.0, 1.0), random_.between(-1.0, 1.0),
                              random_.between(-1.0, 1.0)};
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length > 0.2 && length <= 1.0) {
            return scaled(v, 1.0 / length);
        }
    }
}

Scene Session::randomScene(const std::string& name, double exposureStart, double exposureEnd) {
    Scene scene{host().addCamera(name), {}, {}, {}};
    standin::SceneItem& item = host().item(scene.item);
    const standin::Vec3 forward = randomDirection();
    standin::Vec3 right = randomDirection();
    // Removes forward's component from right, which leaves right at right angles to forward.
    const double along = right[0] * forward[0] + right[1] * forward[1] + right[2] * forward[2];
    right = {right[0] - along * forward[0], right[1] - along * forward[1],
             right[2] - along * forward[2]};
    // up is forward cross right: forward (0,0,1) and right (1,0,0) give up (0,1,0).
    const standin::Vec3 up = {forward[1] * right[2] - forward[2] * right[1],
                              forward[2] * right[0] - forward[0] * right[2],
                              forward[0] * right[1] - forward[1] * right[0]};
    scene.forward = scaled(forward, random_.logBetween(0.1, 10.0));
    item.forward.setValue(scene.forward);
    item.right.setValue(scaled(right, random_.logBetween(0.1, 10.0)));
    item.up.setValue(scaled(up, random_.logBetween(0.1, 10.0)));
    scene.start = {random_.between(-50.0, 50.0), random_.between(-50.0, 50.0),
                   random_.between(-50.0, 50.0)};
    // The move across the exposure changes x and z by up to 5 each and leaves y as it was.
    // Position is keyed at the exposure's start and end.
    scene.end = {scene.start[0] + random_.between(-5.0, 5.0), scene.start[1],
                 scene.start[2] + random_.between(-5.0, 5.0)};
    item.position.setKey(exposureStart, scene.start);
    item.position.setKey(exposureEnd, scene.end);
    item.focusDistance.setValue(random_.logBetween(0.2, 200.0));
    item.fStop.setValue(random_.between(1.0, 22.0));
    item.filmWidth = random_.between(0.005, 0.07);
    item.filmHeight = random_.between(0.005, 0.05);
    return scene;
}

standin::Channel* Session::channelOf(ItemHandle item, int parameter) {
    // parameter indexes kLensChannelNames, so it must be below kParameterCount. The result is null
    // when the item's channel group has no channel of that name.
    return host().findChannel(host().channelGroupOf(item), kLensChannelNames[parameter]);
}

// A value of single precision, so that a channel, which the host stores as floats, comes back
// exactly.
double Session::randomStoredValue() {
    // One value in five draws its magnitude from logBetween over 1e-30 to 1e30, and the rest from
    // 0 to 100; half are negated. Both bounds lie inside float's normal range, so the cast neither
    // overflows nor flushes to zero.
    const double magnitude =
        random_.chance(0.2) ? random_.logBetween(1e-30, 1e30) : random_.between(0.0, 100.0);
    return static_cast<float>(random_.chance(0.5) ? -magnitude : magnitude);
}

void Session::randomiseChannels(ItemHandle item) {
    for (int p = 0; p < kParameterCount; ++p) {
        standin::Channel* channel = channelOf(item, p);
        if (!channel) {
            continue;
        }
        // Old keys are removed first, so the channel holds only the new value and keys.
        channel->clearKeys();
        channel->setValue(randomStoredValue());
        for (int k = random_.between(0, 5); k > 0; --k) {
            // Key times are rounded to float as well.
            channel->setKey(static_cast<float>(random_.between(-10.0, 10.0)), randomStoredValue());
        }
    }
}

} // namespace vantorel::inspect
