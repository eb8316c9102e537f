/*
 * Runs the validator's checks on a loaded camera module and prints each as PASS, FAIL or SKIP,
 * followed by a summary. Validator::run adds the checks in a fixed order, and that order carries
 * state. servers finds the two servers the later checks need, activation decides whether the
 * handler may be used, and panel keeps the panel that roundTrips sets cached values through. Every
 * record handed to the module sits in a Guarded buffer; after each call its guard bytes are
 * compared, and for records the module may only read, its whole content. All random cases come
 * from one Random seeded from the command line, so a seed repeats a run only while the order and
 * number of draws stay the same.
 */
#include "tools/inspect/validation.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "stand_in_host/module_loader.h"
#include "stand_in_host/number_text.h"
#include "stand_in_host/stand_in_host.h"
#include "stand_in_host/state_stream.h"
#include "tools/inspect/command_line.h"
#include "tools/inspect/module_report.h"
#include "tools/inspect/validation_support.h"

namespace vantorel::inspect {

// Each problem prints once with how many times it occurred. When problemCount_ exceeds the counts
// listed, the rest shows as "and N more".
void Check::print(std::ostream& out) const {
    const char* verdict = failed() ? "FAIL" : skipped() ? "SKIP" : "PASS";
    out << "  " << verdict << "  " << name_;
    if (skipped()) {
        out << ": " << skipReason_;
    } else if (!detail_.empty()) {
        out << ": " << detail_;
    }
    out << '\n';
    std::size_t shown = 0;
    for (const Problem& problem : problems_) {
        out << "        - " << problem.text;
        if (problem.times > 1) {
            out << " (" << problem.times << " times)";
        }
        out << '\n';
        shown += problem.times;
    }
    if (problemCount_ > shown) {
        out << "        - and " << problemCount_ - shown << " more\n";
    }
}

// A check counts as failed first, then as skipped, otherwise as passed, matching the verdict
// Check::print shows.
void Report::print(std::ostream& out, std::uint64_t seed) const {
    int passed = 0, failed = 0, skipped = 0;
    for (const Check& check : checks_) {
        check.print(out);
        (check.failed() ? failed : check.skipped() ? skipped : passed) += 1;
    }
    out << passed << " passed, " << failed << " failed, " << skipped << " skipped (seed " << seed
        << ")\n";
}

bool Report::anyFailed() const {
    for (const Check& check : checks_) {
        if (check.failed()) {
            return true;
        }
    }
    return false;
}

namespace {

using standin::LoadedModule;
using standin::numberText;
using standin::StandInHost;
using standin::StateStream;
using standin::StreamReader;

// missingServices turns each of these services off in turn, and the handler must then refuse
// activation.
constexpr const char* kRequiredServices[] = {CHANNEL_SERVICE_NAME, ITEM_INFO_SERVICE_NAME,
                                             ENVELOPE_SERVICE_NAME, TIME_INFO_SERVICE_NAME};
constexpr int kParameterCount = 5;
// Channel names the checks look up on an item, in parameter order. kParameterFields holds the
// panel field ids of the same parameters at the same indices.
constexpr const char* kChannelNames[kParameterCount] = {"ZoomFactor", "HShift", "VShift",
                                                        "Distortion", "Vignetting"};
constexpr std::uint32_t kParameterFields[kParameterCount] = {0x8001, 0x8003, 0x8004, 0x8005,
                                                             0x8006};
// The panel field of the read-only focal-length line. Setting it must be refused, and its text
// must end within kInfoTextSize bytes.
constexpr std::uint32_t kFocalLengthField = 0x8002;
// The size of the buffer the focal-length line must fit in, terminator included.
constexpr std::size_t kInfoTextSize = 40;
constexpr double kUnwritten = 12345.0; // what a ray's filter holds until the camera writes it

// How much each check does; enough to reach rare paths, little enough for every test run.
constexpr int kInstancesCreated = 5000;
// The cap on live instances; once it is reached, instances() only copies or destroys.
constexpr std::size_t kMostLiveInstances = 48;
constexpr int kFrames = 40;
constexpr int kMostMotionSteps = 300;
constexpr int kRaysPerFrame = 200;
constexpr int kRoundTrips = 120;
constexpr int kDamagedStates = 300;
// The most values a reader hands out per read during the chunked reloads in roundTrip.
constexpr int kOddChunkSizes[] = {1, 2, 3, 5, 7, 11, 13};

// True only when a terminator appears within the first size bytes; a null text gives false.
bool terminatedWithin(const char* text, std::size_t size) {
    return text && std::memchr(text, '\0', size) != nullptr;
}

std::string quotedText(const char* text) {
    if (!text) {
        return "(none)";
    }
    // A text from the module is shown only when it ends within 256 bytes.
    return terminatedWithin(text, 256) ? "\"" + std::string(text) + "\"" : "(unterminated text)";
}

// Every float a stream holds, read from its start.
std::vector<float> floatsOf(const StateStream& stream) {
    // A fresh reader starts at the stream's beginning and reads 64 values at a time until read
    // returns no more.
    StreamReader reader(stream);
    std::vector<float> values;
    std::array<float, 64> chunk{};
    for (int got; (got = reader.read(chunk.data(), static_cast<int>(chunk.size()))) > 0;) {
        values.insert(values.end(), chunk.begin(), chunk.begin() + got);
    }
    return values;
}

// Two NaNs count as the same, so a NaN that round-trips counts as unchanged; 0.0 and -0.0 also
// count as equal.
bool sameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Two tracks are the same when their static values match and their keys match one for one, in
// order, by time and by value.
bool sameTrack(const standin::Channel& a, const standin::Channel& b) {
    const auto& keysA = a.track().keys();
    const auto& keysB = b.track().keys();
    if (!sameValue(a.track().staticValue(), b.track().staticValue()) ||
        keysA.size() != keysB.size()) {
        return false;
    }
    for (std::size_t k = 0; k < keysA.size(); ++k) {
        if (keysA[k].time != keysB[k].time || !sameValue(keysA[k].value, keysB[k].value)) {
            return false;
        }
    }
    return true;
}

standin::Vec3 scaled(const standin::Vec3& v, double s) {
    return {v[0] * s, v[1] * s, v[2] * s};
}

class Validator {
public:
    // The handler record starts out pointing at the guarded instance function table and at two
    // guarded 64-byte buffers passed as the host's item and render tables. Any write the module
    // makes into those tables therefore shows up.
    Validator(const LoadedModule& module, StandInHost& host, std::uint64_t seed)
        : module_(module), host_(host), random_(seed) {
        handler_.record().inst = functions_.get();
        handler_.record().item = reinterpret_cast<HostItemFuncs*>(itemFunctions_.get());
        handler_.record().rend = reinterpret_cast<HostRenderFuncs*>(renderFunctions_.get());
        host_.log().setRecording(false);
    }

    // The checks must run in this order. versions and the later checks skip without the servers
    // that servers finds. instances and the later checks skip unless activation succeeded.
    // roundTrips skips without the panel that panel keeps.
    void run(Report& report) {
        report.add(servers());
        report.add(versions());
        report.add(missingServices());
        report.add(activation());
        report.add(instances());
        report.add(frames());
        report.add(preview());
        report.add(panel());
        report.add(roundTrips());
        report.add(damagedStates());
    }

private:
    // ---- Calls as the host makes them, every record guarded ----

    void* create(Check& check, ItemHandle item) {
        // The slot for the error pointer is guarded too, so a write past it is caught.
        Guarded<const char*> error;
        void* instance = functions().create(functions().privateData, item, error.get());
        check.expectGuarded(error.damage(), "create's error text");
        // A failed create must still explain itself with a terminated error text.
        check.expect(instance || terminatedWithin(error.record(), 256),
                     "create gave neither an instance nor an error text");
        return instance;
    }

    const char* newFrame(Check& check, void* instance, const FrameInfo& frame,
                         const CameraAccess& access) {
        Guarded<FrameInfo> guardedFrame;
        Guarded<CameraAccess> guardedAccess;
        guardedFrame.record() = frame;
        guardedAccess.record() = access;
        // Snapshots taken before the call. The module may only read these records, so any change
        // in their bytes fails the check.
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

    int evaluate(Check& check, void* instance, const std::array<double, 5>& at,
                 Guarded<CameraRay>& ray) {
        // at holds film x, film y, two lens coordinates and the time fraction, in that order, as
        // checkRay builds them.
        const int result =
            handler().evaluate(instance, at[0], at[1], at[2], at[3], at[4], ray.get());
        check.expectGuarded(ray.damage(), "evaluate's ray");
        return result;
    }

    const char* save(Check& check, void* instance, StateStream& stream) {
        Guarded<SaveState> state;
        // The save state comes from the stream and must come back unchanged, byte for byte.
        state.record() = stream.saveState();
        const auto bytes = state.bytes();
        const char* failure = functions().save(instance, state.get());
        check.expectGuarded(state.damage(), "save's state");
        check.expect(state.unchangedSince(bytes), "save changed its save state");
        return failure;
    }

    const char* load(Check& check, void* instance, StreamReader& reader) {
        Guarded<LoadState> state;
        state.record() = reader.loadState();
        const auto bytes = state.bytes();
        const char* failure = functions().load(instance, state.get());
        check.expectGuarded(state.damage(), "load's state");
        check.expect(state.unchangedSince(bytes), "load changed its load state");
        check.expect(!failure || terminatedWithin(failure, 256),
                     "load returned an unterminated error text");
        return failure;
    }

    // ---- Checks ----

    Check servers() {
        Check check("servers");
        for (const ServerRecord* server : module_.servers()) {
            // Servers lacking a class, a name or an activation function are ignored, and the first
            // camera handler found is kept.
            if (!server->className || !server->serverName || !server->activate) {
                continue;
            }
            if (std::string(server->className) == CAMERA_HANDLER_CLASS && !handlerServer_) {
                handlerServer_ = server;
            }
        }
        if (!check.expect(handlerServer_ != nullptr, "no camera handler server")) {
            return check;
        }
        // The interface server must carry the handler server's name and an activation function.
        // Without it, interfaceServer_ stays null and the later checks skip.
        const auto found = module_.findServer(CAMERA_INTERFACE_CLASS, handlerServer_->serverName);
        if (check.expect(found.ok() && found.value()->activate,
                         "no camera interface server of the handler's name")) {
            interfaceServer_ = found.value();
        }
        check.note(std::string(CAMERA_HANDLER_CLASS) + " and " + CAMERA_INTERFACE_CLASS + " " +
                   quotedText(handlerServer_->serverName));
        return check;
    }

    bool serversFound(Check& check) {
        if (!handlerServer_ || !interfaceServer_) {
            check.skip("the module offers no camera servers");
            return false;
        }
        return true;
    }

    // Versions other than the one each server speaks are refused, the record left alone.
    Check versions() {
        Check check("activation refuses other versions");
        if (!serversFound(check)) {
            return check;
        }
        // Fixed edge versions plus four random ones; each server is tried only with the versions
        // it does not speak. The four draws happen on every run that finds the servers, so every
        // later random case depends on them.
        std::vector<int> versions = {0, 1, 3, 4, 5, -1, INT_MIN, INT_MAX};
        for (int i = 0; i < 4; ++i) {
            versions.push_back(static_cast<int>(random_.next()));
        }
        for (int version : versions) {
            if (version != CAMERA_HANDLER_VERSION) {
                // Both guarded tables are snapshotted, because a refused activation must leave the
                // handler record and the instance functions as they were.
                const auto before = handler_.bytes();
                const auto functionsBefore = functions_.bytes();
                const int result = activateHandler(check, version);
                check.expect(result == ACTIVATE_BAD_VERSION,
                             "handler version " + std::to_string(version) + " gave " +
                                 std::to_string(result) + ", not 1");
                check.expect(handler_.unchangedSince(before) &&
                                 functions_.unchangedSince(functionsBefore),
                             "handler version " + std::to_string(version) + " changed the record");
            }
            if (version != CAMERA_INTERFACE_VERSION) {
                Guarded<CameraInterfaceRecord> record;
                const auto before = record.bytes();
                const int result = LoadedModule::activate(*interfaceServer_, version, record.get());
                check.expectGuarded(record.damage(), "interface record");
                check.expect(result == ACTIVATE_BAD_VERSION,
                             "interface version " + std::to_string(version) + " gave " +
                                 std::to_string(result) + ", not 1");
                check.expect(record.unchangedSince(before), "interface version " +
                                                                std::to_string(version) +
                                                                " changed the record");
            }
        }
        check.note(std::to_string(versions.size()) + " versions");
        return check;
    }

    Check missingServices() {
        Check check("activation without a required service");
        if (!serversFound(check)) {
            return check;
        }
        // Only one service is off at a time, and it is turned back on before the next, so each
        // refusal can only come from that service.
        for (const char* service : kRequiredServices) {
            host_.setServiceAvailable(service, false);
            const auto before = handler_.bytes();
            const auto functionsBefore = functions_.bytes();
            const int result = activateHandler(check, CAMERA_HANDLER_VERSION);
            check.expect(result == ACTIVATE_MISSING_SERVICE,
                         std::string("without ") + service + " the handler gave " +
                             std::to_string(result) + ", not 2");
            check.expect(handler_.unchangedSince(before) && functionsBefore == functions_.bytes(),
                         std::string("without ") + service + " the record was changed");
            host_.setServiceAvailable(service, true);
        }
        // The interface needs the panel service, which is off for this one activation only.
        host_.setServiceAvailable(PANEL_SERVICE_NAME, false);
        CameraInterfaceRecord record{};
        const int result =
            LoadedModule::activate(*interfaceServer_, CAMERA_INTERFACE_VERSION, &record);
        check.expect(result == ACTIVATE_MISSING_SERVICE,
                     "without the panel service the interface gave " + std::to_string(result));
        host_.setServiceAvailable(PANEL_SERVICE_NAME, true);
        checkHost(check);
        return check;
    }

    Check activation() {
        Check check("activation fills the handler record");
        if (!serversFound(check)) {
            return check;
        }
        // The host's item and render tables and the handler's pointers to them are recorded first.
        // Activation may fill the function slots, but it may not replace those pointers or write
        // through them.
        const auto itemBefore = itemFunctions_.bytes();
        const auto renderBefore = renderFunctions_.bytes();
        const HostItemFuncs* item = handler_.record().item;
        const HostRenderFuncs* render = handler_.record().rend;
        const int result = activateHandler(check, CAMERA_HANDLER_VERSION);
        check.expect(result == ACTIVATE_OK, "version 2 gave " + std::to_string(result));
        const InstanceFuncs& f = functions();
        const CameraHandlerRecord& h = handler();
        check.expect(f.create && f.destroy && f.copy && f.load && f.save && f.describe,
                     "an instance function is missing");
        check.expect(h.preview && h.newFrame && h.evaluate && h.flags,
                     "a handler function is missing");
        check.expect(h.inst == functions_.get() && h.item == item && h.rend == render,
                     "the host's table pointers were changed");
        check.expectGuarded(itemFunctions_.damage(), "item functions");
        check.expectGuarded(renderFunctions_.damage(), "render functions");
        check.expect(itemFunctions_.unchangedSince(itemBefore) &&
                         renderFunctions_.unchangedSince(renderBefore),
                     "the module wrote into the host's item or render functions");
        // Later checks run only when activation returned ACTIVATE_OK and nothing in this check
        // failed, including a missing function or guard damage.
        activated_ = result == ACTIVATE_OK && !check.failed();
        checkHost(check);
        return check;
    }

    bool usable(Check& check) {
        if (!activated_) {
            check.skip("the camera handler could not be activated");
        }
        return activated_;
    }

    // Thousands of instances created and destroyed in random order, copied and described on
    // the way; afterwards the host holds no channel of theirs.
    Check instances() {
        Check check("instances created and destroyed");
        if (!usable(check)) {
            return check;
        }
        // channelsBefore is taken after the item is added, so any difference afterwards is
        // channels the instances left behind.
        const ItemHandle item = host_.addCamera("Instances");
        const std::size_t channelsBefore = host_.channelCount();
        std::vector<void*> live;
        int created = 0;
        // The loop keeps going after the last creation until every live instance is destroyed. A
        // failed create still counts toward kInstancesCreated.
        while (created < kInstancesCreated || !live.empty()) {
            // With fewer than 2 live instances, creation is forced. Below kMostLiveInstances it
            // happens with chance 0.55, and at that cap only copying and destruction remain.
            const bool grow =
                created < kInstancesCreated &&
                (live.size() < 2 || (live.size() < kMostLiveInstances && random_.chance(0.55)));
            if (grow) {
                ++created;
                if (void* instance = create(check, item)) {
                    live.push_back(instance);
                }
                continue;
            }
            const std::size_t index = random_.below(live.size());
            // One time in five, with at least two instances live, an instance is copied from a
            // randomly picked live one, which may be itself, and is then described. Otherwise it
            // is destroyed.
            if (random_.chance(0.2) && live.size() > 1) {
                void* other = live[random_.below(live.size())];
                const char* failure = functions().copy(live[index], other);
                check.expect(!failure || terminatedWithin(failure, 256),
                             "copy returned an unterminated error text");
                const char* text = functions().describe(live[index]);
                check.expect(terminatedWithin(text, 256), "describe gave no terminated text");
                check.expect(handler().flags(live[index]) == 1, "flags are not 1");
                continue;
            }
            functions().destroy(live[index]);
            // Moving the last entry into the gap removes the instance without shifting the others.
            // The order of live does not matter, since picks are random.
            live[index] = live.back();
            live.pop_back();
        }
        check.expect(host_.channelCount() == channelsBefore,
                     std::to_string(host_.channelCount() - channelsBefore) +
                         " channels left behind by destroyed instances");
        checkHost(check);
        check.note(std::to_string(created) + " instances");
        return check;
    }

    // A camera item with random, ordinary settings and a move across the exposure.
    struct Scene {
        ItemHandle item;
        standin::Vec3 start;
        standin::Vec3 end;
        standin::Vec3 forward;
    };

    // Draws points in the cube until one lies inside the unit ball and farther than 0.2 from the
    // centre, then scales it to unit length. Rejecting points outside the ball keeps the
    // directions from leaning toward the cube's corners.
    standin::Vec3 randomDirection() {
        for (;;) {
            const standin::Vec3 v{random_.between(-1.0, 1.0), random_.between(-1.0, 1.0),
                                  random_.between(-1.0, 1.0)};
            const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (length > 0.2 && length <= 1.0) {
                return scaled(v, 1.0 / length);
            }
        }
    }

    Scene randomScene(const std::string& name, double exposureStart, double exposureEnd) {
        Scene scene{host_.addCamera(name), {}, {}, {}};
        standin::SceneItem& item = host_.item(scene.item);
        const standin::Vec3 forward = randomDirection();
        standin::Vec3 right = randomDirection();
        // Removing the part of right that lies along forward makes right perpendicular to forward,
        // with whatever length is left. up is their cross product, perpendicular to both.
        const double along = right[0] * forward[0] + right[1] * forward[1] + right[2] * forward[2];
        right = {right[0] - along * forward[0], right[1] - along * forward[1],
                 right[2] - along * forward[2]};
        const standin::Vec3 up = {forward[1] * right[2] - forward[2] * right[1],
                                  forward[2] * right[0] - forward[0] * right[2],
                                  forward[0] * right[1] - forward[1] * right[0]};
        // Each axis gets its own random length between 0.1 and 10, so the unit-length directions
        // checkRay demands cannot come from the axes as given. scene.forward keeps the scaled
        // axis, which the film normal is compared with exactly.
        scene.forward = scaled(forward, random_.logBetween(0.1, 10.0));
        item.forward.setValue(scene.forward);
        item.right.setValue(scaled(right, random_.logBetween(0.1, 10.0)));
        item.up.setValue(scaled(up, random_.logBetween(0.1, 10.0)));
        scene.start = {random_.between(-50.0, 50.0), random_.between(-50.0, 50.0),
                       random_.between(-50.0, 50.0)};
        // The move changes only x and z, by up to 5 each, between keys at the exposure's start and
        // end.
        scene.end = {scene.start[0] + random_.between(-5.0, 5.0), scene.start[1],
                     scene.start[2] + random_.between(-5.0, 5.0)};
        item.position.setKey(exposureStart, scene.start);
        item.position.setKey(exposureEnd, scene.end);
        item.focusDistance.setValue(random_.logBetween(0.2, 200.0));
        item.fStop.setValue(random_.between(1.0, 22.0));
        // Film sizes are in metres: 5 to 70 mm wide and 5 to 50 mm high.
        item.filmWidth = random_.between(0.005, 0.07);
        item.filmHeight = random_.between(0.005, 0.05);
        return scene;
    }

    standin::Channel* channelOf(ItemHandle item, int parameter) {
        return host_.findChannel(host_.channelGroupOf(item), kChannelNames[parameter]);
    }

    // Frames with random motion steps; rays from every part of the film, lens and exposure stay
    // in their record, are unit length and follow the camera's motion.
    Check frames() {
        Check check("frames and rays");
        if (!usable(check)) {
            return check;
        }
        int rays = 0;
        for (int f = 0; f < kFrames; ++f) {
            FrameInfo frame = host_.frameInfo(f);
            // Any count from 0 to kMostMotionSteps. checkRay treats 0 as a single sample at the
            // exposure's start.
            frame.motionSteps = random_.between(0, kMostMotionSteps);
            const Scene scene = randomScene("Frame " + std::to_string(f), frame.exposureStart,
                                            frame.exposureStart + frame.exposureDuration);
            void* instance = create(check, scene.item);
            if (!instance) {
                continue;
            }
            // Half the frames have no vignetting, and for those checkRay expects the filter to
            // stay untouched.
            const double vignetting = random_.chance(0.5) ? 0.0 : random_.uniform();
            const double values[kParameterCount] = {
                random_.logBetween(0.3, 10.0), random_.between(-0.3, 0.3),
                random_.between(-0.3, 0.3), random_.between(-0.5, 1.5), vignetting};
            for (int p = 0; p < kParameterCount; ++p) {
                if (standin::Channel* channel = channelOf(scene.item, p)) {
                    channel->setValue(values[p]);
                }
            }
            const CameraAccess access = host_.cameraAccess(scene.item);
            const char* failure = newFrame(check, instance, frame, access);
            const std::string which =
                "frame with " + std::to_string(frame.motionSteps) + " motion steps";
            if (check.expect(!failure, which + " refused: " + quotedText(failure))) {
                for (int r = 0; r < kRaysPerFrame; ++r, ++rays) {
                    checkRay(check, instance, scene, frame, access, vignetting, r, which);
                }
            }
            // Checked on the instance that just rendered, so a ray must be refused even when the
            // previous frame was accepted.
            checkFrameRefused(check, instance, access);
            functions().destroy(instance);
        }
        checkHost(check);
        check.note(std::to_string(kFrames) + " frames, " + std::to_string(rays) + " rays");
        return check;
    }

    void checkRay(Check& check, void* instance, const Scene& scene, const FrameInfo& frame,
                  const CameraAccess& access, double vignetting, int r, const std::string& which) {
        // The first two rays go through the lens centre at the exposure's ends.
        const bool atEnd = r < 2;
        // Film positions cover the whole film, half the width and height on each side of the
        // centre. Lens positions reach 0.7 either way. The time fraction is 0 or 1 for the first
        // two rays.
        const std::array<double, 5> at = {random_.between(-0.5, 0.5) * access.filmWidth,
                                          random_.between(-0.5, 0.5) * access.filmHeight,
                                          atEnd ? 0.0 : random_.between(-0.7, 0.7),
                                          atEnd ? 0.0 : random_.between(-0.7, 0.7),
                                          atEnd ? static_cast<double>(r) : random_.uniform()};
        Guarded<CameraRay> ray;
        // Every filter entry starts as kUnwritten, so an entry the camera leaves alone can be told
        // apart.
        for (double& entry : ray.record().filter) {
            entry = kUnwritten;
        }
        if (!check.expect(evaluate(check, instance, at, ray) == 1,
                          which + ": evaluation gave no ray")) {
            return;
        }
        const CameraRay& written = ray.record();
        const double length = std::sqrt(written.direction[0] * written.direction[0] +
                                        written.direction[1] * written.direction[1] +
                                        written.direction[2] * written.direction[2]);
        // Unit length is required to within 1e-9, even though the item's axes have random lengths.
        check.expect(std::fabs(length - 1.0) < 1e-9,
                     which + ": direction of length " + numberText(length));
        for (int c = 0; c < 3; ++c) {
            check.expect(written.filmNormal[c] == scene.forward[c],
                         which + ": film normal is not the camera's forward axis");
            if (atEnd) {
                // Without motion steps the one sample is at the exposure's start.
                const bool atStart = r == 0 || frame.motionSteps == 0;
                const double expected = atStart ? scene.start[c] : scene.end[c];
                // The tolerance grows with the coordinate: an expected value of 40 allows 4.1e-8,
                // while one near 0 allows 1e-9.
                check.expect(std::fabs(written.origin[c] - expected) <=
                                 1e-9 * (1.0 + std::fabs(expected)),
                             which + ": ray at time fraction " + std::to_string(r) +
                                 " does not start where the camera is then");
            }
        }
        // The nine filter entries hold a 3 x 3 matrix whose diagonal is at indices 0, 4 and 8 (c %
        // 4 == 0). Those entries must lie in (0, 1], and every other entry must be exactly 0.
        for (int c = 0; c < 9; ++c) {
            const double entry = written.filter[c];
            if (vignetting <= 0.0) {
                check.expect(entry == kUnwritten, which + ": filter written without vignetting");
            } else if (c % 4 == 0) {
                check.expect(entry > 0.0 && entry <= 1.0,
                             which + ": vignetting filter " + numberText(entry) + " outside 0..1");
            } else {
                check.expect(entry == 0.0, which + ": vignetting filter off its diagonal");
            }
        }
    }

    // A frame the camera cannot sample leaves no table: rays are refused and not written.
    void checkFrameRefused(Check& check, void* instance, const CameraAccess& access) {
        FrameInfo frame = host_.frameInfo(0);
        // Motion steps from -1 down to -1000 must be refused with a terminated error text.
        frame.motionSteps = -random_.between(1, 1000);
        const char* failure = newFrame(check, instance, frame, access);
        check.expect(terminatedWithin(failure, 256), "negative motion steps gave no error text");
        Guarded<CameraRay> ray;
        const auto before = ray.bytes();
        // After a refused frame the camera has nothing to sample: evaluation returns 0 and the
        // guarded ray keeps its bytes.
        check.expect(evaluate(check, instance, {0.0, 0.0, 0.0, 0.0, 0.5}, ray) == 0,
                     "a ray came from a frame that was refused");
        check.expect(ray.unchangedSince(before), "a refused ray was written");
    }

    Check preview() {
        Check check("viewport projection");
        if (!usable(check)) {
            return check;
        }
        for (int i = 0; i < 50; ++i) {
            const Scene scene = randomScene("Preview " + std::to_string(i), 0.0, 1.0);
            void* instance = create(check, scene.item);
            if (!instance) {
                continue;
            }
            // The host time moves to a random point within the scene's 0..1 motion before each
            // projection.
            host_.setTime(random_.between(0.0, 1.0), 0);
            Guarded<ProjectionMatrix> matrix;
            Guarded<CameraAccess> access;
            access.record() = host_.cameraAccess(scene.item);
            const auto accessBefore = access.bytes();
            const int result =
                handler().preview(instance, random_.between(-1.0, 1.0), random_.between(-1.0, 1.0),
                                  matrix.get(), access.get());
            check.expectGuarded(matrix.damage(), "preview's matrix");
            check.expectGuarded(access.damage(), "preview's camera record");
            check.expect(access.unchangedSince(accessBefore), "preview changed its camera record");
            check.expect(result == 1, "preview gave " + std::to_string(result));
            const double* m = matrix.record().m;
            bool finite = true;
            for (int k = 0; k < 16; ++k) {
                finite = finite && std::isfinite(m[k]);
            }
            check.expect(finite, "preview of an ordinary camera is not finite");
            // The checks go by matrix index: entry 11 must be -1 and entry 15 must be 0, and
            // entries 0 and 5 must be equal and positive.
            check.expect(m[11] == -1.0 && m[15] == 0.0 && m[0] == m[5] && m[0] > 0.0,
                         "preview is not a perspective projection");
            functions().destroy(instance);
        }
        checkHost(check);
        return check;
    }

    Check panel() {
        Check check("panel");
        if (!usable(check)) {
            return check;
        }
        const ItemHandle item = host_.addCamera("Panel");
        void* instance = create(check, item);
        if (!instance) {
            check.skip("no instance to show");
            return check;
        }
        // The interface is activated into a guarded record that holds the new instance, so the
        // panel belongs to that instance.
        Guarded<CameraInterfaceRecord> record;
        record.record().inst = instance;
        const int result =
            LoadedModule::activate(*interfaceServer_, CAMERA_INTERFACE_VERSION, record.get());
        check.expectGuarded(record.damage(), "interface record");
        check.expect(result == ACTIVATE_OK, "interface activation gave " + std::to_string(result));
        // panel_ outlives this instance. Its callbacks take the instance as an argument, and
        // roundTrips uses them with other instances.
        panel_ = host_.panel(record.record().panel);
        if (check.expect(panel_ && panel_->get && panel_->set, "no panel with callbacks")) {
            checkPanelFields(check, instance, item);
        }
        functions().destroy(instance);
        // A panel without both callbacks is dropped, so roundTrips skips instead of calling a null
        // callback.
        if (panel_ && !(panel_->get && panel_->set)) {
            panel_ = nullptr;
        }
        checkHost(check);
        return check;
    }

    void checkPanelFields(Check& check, void* instance, ItemHandle item) {
        for (int p = 0; p < kParameterCount; ++p) {
            // Each field must show its parameter's channel in this item's own channel group, not a
            // channel of another item.
            const auto channel =
                static_cast<ChannelHandle>(panel_->get(instance, kParameterFields[p]));
            const standin::Channel* shown = host_.channel(channel);
            check.expect(shown && shown->name() == kChannelNames[p] &&
                             shown->group() == host_.channelGroupOf(item),
                         std::string("field of ") + kChannelNames[p] + " shows another channel");
            // Each accepted set must add exactly one entry to the host's instance updates.
            const std::size_t updates = host_.instanceUpdates().size();
            double value = random_.between(-1.0, 1.0);
            check.expect(panel_->set(instance, kParameterFields[p], &value) == 1,
                         std::string("setting ") + kChannelNames[p] + " was refused");
            check.expect(host_.instanceUpdates().size() == updates + 1,
                         std::string("setting ") + kChannelNames[p] + " sent no update");
        }
        const char* line = static_cast<const char*>(panel_->get(instance, kFocalLengthField));
        check.expect(terminatedWithin(line, kInfoTextSize),
                     "focal-length line missing or longer than its buffer");
        // The focal-length line is only shown, and 0, 0x8007 and 0xFFFFFFFF are not fields, so
        // setting any of them must return 0.
        for (std::uint32_t id : {kFocalLengthField, 0u, 0x8007u, 0xFFFFFFFFu}) {
            double value = 1.0;
            check.expect(panel_->set(instance, id, &value) == 0,
                         "setting field " + std::to_string(id) + " was accepted");
        }
        for (std::uint32_t id : {0u, 0x8007u, 0xFFFFFFFFu}) {
            check.expect(panel_->get(instance, id) == nullptr,
                         "unknown field " + std::to_string(id) + " shows a value");
        }
    }

    // A value of single precision, so that a channel, which the host stores as floats, comes
    // back exactly.
    double randomStoredValue() {
        // One value in five spans 1e-30 to 1e30 on a log scale and the rest fall between 0 and
        // 100. Half are negated, and the float cast makes each one exactly representable as the
        // channel stores it.
        const double magnitude =
            random_.chance(0.2) ? random_.logBetween(1e-30, 1e30) : random_.between(0.0, 100.0);
        return static_cast<float>(random_.chance(0.5) ? -magnitude : magnitude);
    }

    // A random double, the camera's cached values are kept to single precision.
    double randomCachedValue() {
        if (random_.chance(0.1)) {
            // Signed zero, a value with no exact float, one in float's subnormal range, one below
            // float's range and one near its largest value.
            const double awkward[] = {0.0, -0.0, 0.1, 1e-45, 1e-300, 3.4e38};
            return awkward[random_.below(std::size(awkward))];
        }
        return random_.between(-1000.0, 1000.0);
    }

    void randomiseChannels(ItemHandle item) {
        for (int p = 0; p < kParameterCount; ++p) {
            standin::Channel* channel = channelOf(item, p);
            if (!channel) {
                continue;
            }
            // Keys are cleared first, because damagedStates randomises the same item again on
            // every round.
            channel->clearKeys();
            channel->setValue(randomStoredValue());
            // Up to five keys, at random float times in -10..10, each with its own random value.
            for (int k = random_.between(0, 5); k > 0; --k) {
                channel->setKey(static_cast<float>(random_.between(-10.0, 10.0)),
                                randomStoredValue());
            }
        }
    }

    // Random channels and cached values saved, loaded into another camera and saved again: the
    // channels come back exactly, the cached values to single precision, and stored state read
    // back in chunks of odd sizes loads the same.
    Check roundTrips() {
        Check check("save and load round trips");
        if (!usable(check)) {
            return check;
        }
        if (!panel_) {
            check.skip("no panel to set cached values through");
            return check;
        }
        int chunked = 0;
        for (int i = 0; i < kRoundTrips; ++i) {
            const ItemHandle from = host_.addCamera("Saved " + std::to_string(i));
            const ItemHandle to = host_.addCamera("Loaded " + std::to_string(i));
            void* saved = create(check, from);
            void* loaded = create(check, to);
            if (saved && loaded) {
                // chunked grows by std::size(kOddChunkSizes), which is 7, or by 0 for each round
                // trip.
                chunked += roundTrip(check, saved, from, loaded, to);
            }
            // Either instance may have been created without the other, so each is destroyed only
            // if it exists.
            for (void* instance : {saved, loaded}) {
                if (instance) {
                    functions().destroy(instance);
                }
            }
        }
        checkHost(check);
        check.note(std::to_string(kRoundTrips) + " round trips, " + std::to_string(chunked) +
                   " chunked reads");
        return check;
    }

    int roundTrip(Check& check, void* saved, ItemHandle from, void* loaded, ItemHandle to) {
        randomiseChannels(from);
        float expected[kParameterCount];
        for (int p = 0; p < kParameterCount; ++p) {
            double value = randomCachedValue();
            // The cached values go in through the panel, and the value expected back is each one
            // rounded to float.
            panel_->set(saved, kParameterFields[p], &value);
            expected[p] = static_cast<float>(value);
        }
        StateStream stream(random_.chance(0.5) ? STATE_ENCODING_TEXT : STATE_ENCODING_BINARY);
        const char* failure = save(check, saved, stream);
        if (!check.expect(!failure, "save failed: " + quotedText(failure))) {
            return 0;
        }
        const std::vector<float> stored = floatsOf(stream);
        bool cachedStored = stored.size() >= kParameterCount;
        for (int p = 0; cachedStored && p < kParameterCount; ++p) {
            // The cached values must be the last five floats of the stream, compared bit for bit,
            // so -0.0 stored as 0.0 fails.
            const float value = stored[stored.size() - kParameterCount + p];
            cachedStored = std::memcmp(&value, &expected[p], sizeof value) == 0;
        }
        check.expect(cachedStored, "the cached values were not stored to single precision");

        StreamReader reader(stream);
        failure = load(check, loaded, reader);
        if (!check.expect(!failure, "load of a save failed: " + quotedText(failure))) {
            return 0;
        }
        // The load must read every stored value; anything left unread fails here.
        check.expect(reader.atEnd(), "load left stored data unread");
        for (int p = 0; p < kParameterCount; ++p) {
            const standin::Channel* a = channelOf(from, p);
            const standin::Channel* b = channelOf(to, p);
            check.expect(a && b && sameTrack(*a, *b),
                         std::string("channel ") + kChannelNames[p] + " changed in a round trip");
        }
        StateStream again(stream.encoding());
        failure = save(check, loaded, again);
        // Saving the loaded camera in the same encoding must reproduce the stored bytes exactly.
        check.expect(!failure && again.bytes() == stream.bytes(),
                     "a loaded camera saves differently from the one saved");

        // About one round trip in four also reloads the state in chunks.
        if (!random_.chance(0.25)) {
            return 0;
        }
        for (int chunk : kOddChunkSizes) {
            StreamReader chunkedReader(stream);
            // The reader hands out at most chunk values per read, so the module's load must cope
            // with short reads.
            chunkedReader.deliverAtMost(chunk);
            failure = load(check, loaded, chunkedReader);
            StateStream third(stream.encoding());
            check.expect(!failure && !save(check, loaded, third) && third.bytes() == stream.bytes(),
                         "stored state read " + std::to_string(chunk) +
                             " values at a time loads differently");
        }
        return static_cast<int>(std::size(kOddChunkSizes));
    }

    // Truncated, overwritten and random stored state, and readers that fail part way: the load
    // gives none or an error text, and the camera still works afterwards.
    Check damagedStates() {
        Check check("damaged stored state");
        if (!usable(check)) {
            return check;
        }
        const ItemHandle item = host_.addCamera("Damaged");
        void* source = create(check, item);
        if (!source) {
            return check;
        }
        int refused = 0;
        for (int i = 0; i < kDamagedStates; ++i) {
            randomiseChannels(item);
            StateStream stream(random_.chance(0.5) ? STATE_ENCODING_TEXT : STATE_ENCODING_BINARY);
            // The save's result is not checked here, since the stream is damaged next in any case.
            save(check, source, stream);
            damage(stream);
            void* instance = create(check, item);
            if (!instance) {
                continue;
            }
            StreamReader reader(stream);
            // In about three cases in ten the reader is set to fail after 0 to 30. Separately, it
            // may be limited to 1 to 4 values per read, so both can apply.
            if (random_.chance(0.3)) {
                reader.failAfter(random_.between(0, 30));
            }
            if (random_.chance(0.3)) {
                reader.deliverAtMost(random_.between(1, 4));
            }
            // Refusing damaged state is allowed; load itself checks that a refusal's error text is
            // terminated.
            refused += load(check, instance, reader) ? 1 : 0;
            FrameInfo frame = host_.frameInfo(0);
            // One motion step and a ray at lens position 0.1, 0.1 at mid-exposure show whether the
            // camera still renders, whatever the load did.
            frame.motionSteps = 1;
            const CameraAccess access = host_.cameraAccess(item);
            Guarded<CameraRay> ray;
            check.expect(!newFrame(check, instance, frame, access) &&
                             evaluate(check, instance, {0.0, 0.0, 0.1, 0.1, 0.5}, ray) == 1,
                         "the camera cannot render after a damaged load");
            StateStream resaved;
            check.expect(!save(check, instance, resaved),
                         "the camera cannot save after a damaged load");
            functions().destroy(instance);
        }
        functions().destroy(source);
        checkHost(check);
        check.note(std::to_string(kDamagedStates) + " damaged states, " + std::to_string(refused) +
                   " refused with an error text");
        return check;
    }

    void damage(StateStream& stream) {
        const std::size_t size = stream.bytes().size();
        // Three kinds of damage, each with equal chance: truncation, overwritten bytes, or wholly
        // random content.
        switch (random_.below(3)) {
        case 0:
            // below(size + 1) keeps 0 to size bytes, so for 10 bytes the result ranges from empty
            // to unchanged.
            stream.truncate(random_.below(size + 1));
            break;
        case 1:
            // One to four runs of one to four random bytes, each at a random offset; an empty
            // stream is left as it is.
            for (int n = random_.between(1, 4); n > 0 && size > 0; --n) {
                std::string bytes(static_cast<std::size_t>(random_.between(1, 4)), '\0');
                for (char& byte : bytes) {
                    byte = static_cast<char>(random_.below(256));
                }
                stream.overwrite(random_.below(size), bytes);
            }
            break;
        default: {
            // The replacement is 0 to 199 random bytes and may be empty.
            std::string bytes(random_.below(200), '\0');
            for (char& byte : bytes) {
                byte = static_cast<char>(random_.below(256));
            }
            stream.setBytes(bytes);
            break;
        }
        }
    }

    // ---- Helpers ----

    int activateHandler(Check& check, int version) {
        // Every handler activation in the validator goes through here, so both the handler record
        // and the instance functions are checked for guard damage each time.
        const int result = LoadedModule::activate(*handlerServer_, version, handler_.get());
        check.expectGuarded(handler_.damage(), "handler record");
        check.expectGuarded(functions_.damage(), "instance functions");
        return result;
    }

    // Misuse the host noticed during the check: unknown handles, unended tables.
    void checkHost(Check& check) {
        // Each host fault becomes a failure of the current check, and clearing the log charges
        // later faults to the check that caused them.
        for (const std::string& fault : host_.log().faults()) {
            check.expect(false, "host: " + fault);
        }
        host_.log().clear();
    }

    InstanceFuncs& functions() { return functions_.record(); }
    CameraHandlerRecord& handler() { return handler_.record(); }

    const LoadedModule& module_;
    StandInHost& host_;
    Random random_;
    const ServerRecord* handlerServer_ = nullptr;
    const ServerRecord* interfaceServer_ = nullptr;
    Guarded<InstanceFuncs> functions_;
    Guarded<CameraHandlerRecord> handler_;
    // Opaque 64-byte buffers handed over as the host's item and render tables, guarded so that any
    // write into them is found.
    Guarded<std::array<unsigned char, 64>> itemFunctions_;
    Guarded<std::array<unsigned char, 64>> renderFunctions_;
    // Set by activation; it gates every check from instances on.
    bool activated_ = false;
    // Set by panel and kept for roundTrips.
    standin::Panel* panel_ = nullptr;
};

} // namespace

int validateModule(const std::filesystem::path& file, std::uint64_t seed, std::ostream& out,
                   std::ostream& err) {
    // The host is declared before the module, so the module is unloaded before the host is
    // destroyed.
    StandInHost host;
    auto opened = openModuleReporting(file, err);
    if (!opened) {
        return exitCodeFor(opened.failure().error);
    }
    out << "Validating " << file.string() << " with seed " << seed << '\n';
    Report report;
    Validator(opened.value(), host, seed).run(report);
    report.print(out, seed);
    // Skipped checks do not fail the run; only a failed check gives exit status 10.
    return report.anyFailed() ? kExitValidationFailed : kExitOk;
}

} // namespace vantorel::inspect
