// One host session for a fuzz input: the module linked into the fuzzer, hosted afresh with a camera
// item, its handler activated through its record as a host does, and checks that end the run with
// a report when the module misbehaves in a way no sanitizer sees.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/services.h"
#include "plugin/plugin.h"
#include "reliability/allocation_hook.h"
#include "stand_in_host/camera_module_host.h"

extern "C" const ModuleDescriptor _mod_descrip;

namespace vantorel::fuzz {

[[noreturn]] inline void fail(const char* what, const char* detail = "") {
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail);
    std::abort();
}

inline void check(bool holds, const char* what, const char* detail = "") {
    if (!holds) {
        fail(what, detail);
    }
}

// Equal values, not-a-number counting as equal to not-a-number.
inline bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

inline standin::CameraModuleHost startModule() {
    auto started = standin::CameraModuleHost::start(_mod_descrip, "the linked module");
    if (!started) {
        fail("the module did not start:", started.failure().detail.c_str());
    }
    return std::move(started.value());
}

class Session {
public:
    Session() {
        // A host loads a fresh module: nothing of an earlier session's services remains.
        hostServices = HostServices{};
        test::resetAllocations();
        host.log().setRecording(false);
        camera = host.addCamera("Camera");
    }

    ~Session() { hostServices = HostServices{}; }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int activateHandler(int version = CAMERA_HANDLER_VERSION) {
        return modules.activateHandler(version).value();
    }

    void* create() {
        auto created = modules.create(camera);
        check(created || !created.failure().moduleText.empty(),
              "create gave neither an instance nor an error text");
        return created ? created.value() : nullptr;
    }

    const char* newFrame(void* instance, int motionSteps) {
        FrameInfo frame = host.frameInfo(0);
        frame.motionSteps = motionSteps;
        const CameraAccess access = host.cameraAccess(camera);
        return handler.newFrame(instance, &frame, &access);
    }

    // Ends the session's instances and checks what the module left behind.
    void finish() {
        const test::AllocationCounts counts = test::allocationCounts();
        if (counts.live() != 0) {
            char detail[64];
            std::snprintf(detail, sizeof detail, "%lld blocks",
                          static_cast<long long>(counts.live()));
            fail("module memory not released", detail);
        }
        if (!host.log().faults().empty()) {
            fail("host saw a misuse:", host.log().faults().front().c_str());
        }
    }

    standin::CameraModuleHost modules = startModule();
    standin::StandInHost& host = modules.host();
    ItemHandle camera = nullptr;
    CameraHandlerRecord& handler = modules.handler();
    InstanceFuncs& functions = *handler.inst;
};

} // namespace vantorel::fuzz
