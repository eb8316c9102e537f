// Checks of loading damaged stored state.
#include <string>

#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

using standin::StateStream;
using standin::StreamReader;

constexpr int kDamagedStates = 300;

std::string randomBytes(Random& random, std::size_t count) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random.below(256));
    }
    return bytes;
}

// Truncates the stream, overwrites a few bytes of it or replaces it with random bytes.
void damage(Random& random, StateStream& stream) {
    const std::size_t size = stream.bytes().size();
    switch (random.below(3)) {
    case 0:
        stream.truncate(random.below(size + 1));
        break;
    case 1:
        for (int n = random.between(1, 4); n > 0 && size > 0; --n) {
            stream.overwrite(random.below(size),
                             randomBytes(random, static_cast<std::size_t>(random.between(1, 4))));
        }
        break;
    default:
        stream.setBytes(randomBytes(random, random.below(200)));
        break;
    }
}

// Loads damaged state into a new camera, which must render and save afterwards; true when the
// load was refused with an error text.
bool loadDamaged(Session& s, Check& check, ItemHandle item, const StateStream& stream) {
    Random& random = s.random();
    void* instance = s.create(check, item);
    if (!instance) {
        return false;
    }
    StreamReader reader(stream);
    if (random.chance(0.3)) {
        reader.failAfter(random.between(0, 30));
    }
    if (random.chance(0.3)) {
        reader.deliverAtMost(random.between(1, 4));
    }
    const bool refused = s.load(check, instance, reader) != nullptr;
    FrameInfo frame = s.host().frameInfo(0);
    frame.motionSteps = 1;
    const CameraAccess access = s.host().cameraAccess(item);
    Guarded<CameraRay> ray;
    check.expect(!s.newFrame(check, instance, frame, access) &&
                     s.evaluate(check, instance, {0.0, 0.0, 0.1, 0.1, 0.5}, ray) == 1,
                 "the camera cannot render after a damaged load");
    StateStream resaved;
    check.expect(!s.save(check, instance, resaved), "the camera cannot save after a damaged load");
    s.functions().destroy(instance);
    return refused;
}

} // namespace

// Truncated, overwritten and random stored state, and readers that fail part way: the load
// gives none or an error text, and the camera still works afterwards.
void checkDamagedState(Session& s, Check& check) {
    if (!s.activate(check)) {
        return;
    }
    const ItemHandle item = s.host().addCamera("Damaged");
    void* source = s.create(check, item);
    if (!source) {
        check.skip("no camera to save");
        return;
    }
    int refused = 0;
    for (int i = 0; i < kDamagedStates; ++i) {
        s.randomiseChannels(item);
        StateStream stream(s.random().chance(0.5) ? STATE_ENCODING_TEXT : STATE_ENCODING_BINARY);
        s.save(check, source, stream);
        damage(s.random(), stream);
        refused += loadDamaged(s, check, item, stream) ? 1 : 0;
    }
    s.functions().destroy(source);
    s.checkHost(check);
    check.note(std::to_string(kDamagedStates) + " damaged states, " + std::to_string(refused) +
               " refused with an error text");
}

} // namespace vantorel::inspect
