// Checks of the viewport projection.
#include <cmath>
#include <string>

#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

// Fifty random scenes are projected, each with an instance of its own.
constexpr int kPreviews = 50;

// Uses a random time in [0, 1) and viewport coordinates in [-1, 1). The camera record from the
// host is copied before the call, because preview must leave it byte for byte unchanged.
void checkOnePreview(Session& s, Check& check, void* instance, ItemHandle item) {
    Random& random = s.random();
    s.host().setTime(random.between(0.0, 1.0), 0);
    Guarded<ProjectionMatrix> matrix;
    Guarded<CameraAccess> access;
    access.record() = s.host().cameraAccess(item);
    const auto accessBefore = access.bytes();
    const int result = s.handler().preview(instance, random.between(-1.0, 1.0),
                                           random.between(-1.0, 1.0), matrix.get(), access.get());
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
    // Requires m[11] to be -1 and m[15] to be 0, with m[0] equal to m[5] and positive: the pattern
    // of a perspective matrix with the same x and y scale.
    check.expect(m[11] == -1.0 && m[15] == 0.0 && m[0] == m[5] && m[0] > 0.0,
                 "preview is not a perspective projection");
}

} // namespace

void checkPreview(Session& s, Check& check) {
    if (!s.activate(check)) {
        return;
    }
    for (int i = 0; i < kPreviews; ++i) {
        const Scene scene = s.randomScene("Preview " + std::to_string(i), 0.0, 1.0);
        // When create gives no instance the scene is skipped, and destroy runs only for instances
        // that were created.
        if (void* instance = s.create(check, scene.item)) {
            checkOnePreview(s, check, instance, scene.item);
            s.functions().destroy(instance);
        }
    }
    // Runs once after every scene, not after each preview.
    s.checkHost(check);
    check.note(std::to_string(kPreviews) + " projections");
}

} // namespace vantorel::inspect
