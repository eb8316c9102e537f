// Checks of saving and loading the camera's stored state.
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "stand_in_host/number_text.h"
#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

using standin::StateStream;
using standin::StreamReader;

constexpr int kRoundTrips = 120;
constexpr int kShortReadStates = 30;
constexpr int kChunkSizes[] = {1, 2, 3, 4, 5, 7, 11, 13};

// Every float a stream holds, read from its start.
std::vector<float> floatsOf(const StateStream& stream) {
    StreamReader reader(stream);
    std::vector<float> values;
    std::array<float, 64> chunk{};
    for (int got; (got = reader.read(chunk.data(), static_cast<int>(chunk.size()))) > 0;) {
        values.insert(values.end(), chunk.begin(), chunk.begin() + got);
    }
    return values;
}

// The five cached values a stream ends with, as text.
std::string cachedValuesOf(const StateStream& stream) {
    const std::vector<float> values = floatsOf(stream);
    std::string text;
    for (std::size_t i = values.size() < kParameterCount ? 0 : values.size() - kParameterCount;
         i < values.size(); ++i) {
        text += (text.empty() ? "" : " ") + standin::numberText(values[i]);
    }
    return text;
}

bool sameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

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

// A random double; the camera keeps its cached values to single precision.
double randomCachedValue(Random& random) {
    if (random.chance(0.1)) {
        const double awkward[] = {0.0, -0.0, 0.1, 1e-45, 1e-300, 3.4e38};
        return awkward[random.below(std::size(awkward))];
    }
    return random.between(-1000.0, 1000.0);
}

int randomEncoding(Random& random) {
    return random.chance(0.5) ? STATE_ENCODING_TEXT : STATE_ENCODING_BINARY;
}

// Two cameras on items of their own, one to save and one to load, and the panel to set their
// cached values through.
struct CameraPair {
    CameraPair(Session& s, Check& check, standin::Panel& panel, int number)
        : session(s), panel(panel), from(s.host().addCamera("Saved " + std::to_string(number))),
          to(s.host().addCamera("Loaded " + std::to_string(number))), saved(s.create(check, from)),
          loaded(s.create(check, to)) {}
    CameraPair(const CameraPair&) = delete;
    CameraPair& operator=(const CameraPair&) = delete;
    ~CameraPair() {
        for (void* instance : {saved, loaded}) {
            if (instance) {
                session.functions().destroy(instance);
            }
        }
    }

    // Random channels and cached values on the saved camera; gives the cached values as they
    // are to be stored.
    std::array<float, kParameterCount> randomise() {
        session.randomiseChannels(from);
        std::array<float, kParameterCount> stored{};
        for (int p = 0; p < kParameterCount; ++p) {
            double value = randomCachedValue(session.random());
            panel.set(saved, kLensParameterFields[p], &value);
            stored[p] = static_cast<float>(value);
        }
        return stored;
    }

    Session& session;
    standin::Panel& panel;
    const ItemHandle from;
    const ItemHandle to;
    void* const saved;
    void* const loaded;
};

void checkStoredCachedValues(Check& check, const StateStream& stream,
                             const std::array<float, kParameterCount>& expected) {
    const std::vector<float> stored = floatsOf(stream);
    bool same = stored.size() >= kParameterCount;
    for (int p = 0; same && p < kParameterCount; ++p) {
        const float value = stored[stored.size() - kParameterCount + p];
        same = std::memcmp(&value, &expected[p], sizeof value) == 0;
    }
    check.expect(same, "the cached values were not stored to single precision");
}

void roundTrip(Session& s, Check& check, CameraPair& pair) {
    const auto expected = pair.randomise();
    StateStream stream(randomEncoding(s.random()));
    const char* failure = s.save(check, pair.saved, stream);
    if (!check.expect(!failure, "save failed: " + quotedText(failure))) {
        return;
    }
    checkStoredCachedValues(check, stream, expected);
    StreamReader reader(stream);
    failure = s.load(check, pair.loaded, reader);
    if (!check.expect(!failure, "load of a save failed: " + quotedText(failure))) {
        return;
    }
    check.expect(reader.atEnd(), "load left stored data unread");
    for (int p = 0; p < kParameterCount; ++p) {
        const standin::Channel* a = s.channelOf(pair.from, p);
        const standin::Channel* b = s.channelOf(pair.to, p);
        check.expect(a && b && sameTrack(*a, *b),
                     std::string("channel ") + kLensChannelNames[p] + " changed in a round trip");
    }
    StateStream again(stream.encoding());
    failure = s.save(check, pair.loaded, again);
    check.expect(!failure && again.bytes() == stream.bytes(),
                 "a loaded camera saves differently from the one saved");
}

// Runs body(pair) on fresh pairs of cameras, with a panel to set cached values through; false
// when the check cannot start.
template <typename Body> bool onCameraPairs(Session& s, Check& check, int count, Body body) {
    if (!s.activate(check)) {
        return false;
    }
    void* viewed = s.create(check, s.host().addCamera("Panel"));
    standin::Panel* panel = viewed ? s.openPanel(check, viewed) : nullptr;
    if (!panel) {
        check.skip("no panel to set cached values through");
    }
    for (int i = 0; panel && i < count; ++i) {
        CameraPair pair(s, check, *panel, i);
        if (pair.saved && pair.loaded) {
            body(pair);
        }
    }
    if (viewed) {
        s.functions().destroy(viewed);
    }
    s.checkHost(check);
    return panel != nullptr;
}

} // namespace

// Random channels and cached values saved, loaded into another camera and saved again: the
// channels come back exactly and the cached values to single precision.
void checkRoundTrips(Session& s, Check& check) {
    if (onCameraPairs(s, check, kRoundTrips,
                      [&](CameraPair& pair) { roundTrip(s, check, pair); })) {
        check.note(std::to_string(kRoundTrips) + " round trips");
    }
}

// The documents leave to the module what its cached values become when the host's reader
// delivers fewer than the five floats asked for; a module may read them with one call. Stored
// state read back a few values a call that loads differently is therefore a warning, with what
// the cached values became.
void checkShortReads(Session& s, Check& check) {
    int differing = 0;
    std::string example;
    const auto readInChunks = [&](CameraPair& pair) {
        pair.randomise();
        StateStream stream(randomEncoding(s.random()));
        if (s.save(check, pair.saved, stream)) {
            return;
        }
        for (int chunk : kChunkSizes) {
            StreamReader reader(stream);
            reader.deliverAtMost(chunk);
            const char* failure = s.load(check, pair.loaded, reader);
            StateStream again(stream.encoding());
            const bool same =
                !failure && !s.save(check, pair.loaded, again) && again.bytes() == stream.bytes();
            const std::string reads =
                std::to_string(chunk) + (chunk == 1 ? " value a call" : " values a call");
            if (!check.advise(same, "stored state read " + reads + " loads differently")) {
                ++differing;
                if (example.empty()) {
                    example =
                        "; read " + reads + ", the cached values " + cachedValuesOf(stream) +
                        " came back as " +
                        (failure ? "a failure " + quotedText(failure) : cachedValuesOf(again));
                }
            }
        }
    };
    if (onCameraPairs(s, check, kShortReadStates, readInChunks)) {
        check.note(std::to_string(kShortReadStates * std::size(kChunkSizes)) + " chunked loads, " +
                   std::to_string(differing) + " different" + example);
    }
}

} // namespace vantorel::inspect
