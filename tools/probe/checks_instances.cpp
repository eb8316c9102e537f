// Checks of the camera's instances: creation, copy, describe, flags and destruction.
#include <string>
#include <vector>

#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

// Enough to reach rare paths, little enough for every test run.
constexpr int kInstancesCreated = 5000;
constexpr std::size_t kMostLiveInstances = 48;

// Copies, describes and asks the flags of one live instance.
void useInstance(Session& s, Check& check, void* instance, void* other) {
    const char* failure = s.functions().copy(instance, other);
    check.expect(!failure || terminatedWithin(failure, kLongestText),
                 "copy returned an unterminated error text");
    const char* text = s.functions().describe(instance);
    check.expect(terminatedWithin(text, kLongestText), "describe gave no terminated text");
    check.expect(s.handler().flags(instance) == 1, "flags are not 1");
}

} // namespace

// Thousands of instances created and destroyed in random order, copied and described on the
// way; afterwards the host holds no channel of theirs.
void checkInstances(Session& s, Check& check) {
    if (!s.activate(check)) {
        return;
    }
    Random& random = s.random();
    const ItemHandle item = s.host().addCamera("Instances");
    const std::size_t channelsBefore = s.host().channelCount();
    std::vector<void*> live;
    int created = 0;
    while (created < kInstancesCreated || !live.empty()) {
        const bool grow =
            created < kInstancesCreated &&
            (live.size() < 2 || (live.size() < kMostLiveInstances && random.chance(0.55)));
        if (grow) {
            ++created;
            if (void* instance = s.create(check, item)) {
                live.push_back(instance);
            }
            continue;
        }
        const std::size_t index = random.below(live.size());
        if (random.chance(0.2) && live.size() > 1) {
            useInstance(s, check, live[index], live[random.below(live.size())]);
            continue;
        }
        s.functions().destroy(live[index]);
        live[index] = live.back();
        live.pop_back();
    }
    check.expect(s.host().channelCount() == channelsBefore,
                 std::to_string(s.host().channelCount() - channelsBefore) +
                     " channels left behind by destroyed instances");
    s.checkHost(check);
    check.note(std::to_string(created) + " instances");
}

} // namespace vantorel::inspect
