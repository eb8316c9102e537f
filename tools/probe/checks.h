// The validator's checks, one table of them: each has a name to run it by, what it proves, and
// how much the documents ask of what it looks at.
#pragma once

#include <span>
#include <string_view>

#include "tools/probe/check.h"
#include "tools/probe/session.h"

namespace vantorel::inspect {

enum class Judgement {
    // The contract requires what the check looks at: a crash or a hang is a fault of the module.
    Required,
    // The check looks at behaviour the documents leave to the module: whatever it sees, a crash
    // and a hang included, is at most a warning.
    LeftOpen,
};

struct CheckEntry {
    std::string_view name;
    std::string_view proves;
    void (*run)(Session& session, Check& check);
    Judgement judgement;
};

std::span<const CheckEntry> validatorChecks();
const CheckEntry* findCheck(std::string_view name);

// ---- The checks, one file per area ----

// Servers and activation.
void checkServers(Session& session, Check& check);
void checkOtherVersions(Session& session, Check& check);
void checkMissingServices(Session& session, Check& check);
void checkHandlerRecord(Session& session, Check& check);
void checkWithoutCameraInformation(Session& session, Check& check);
// Instances.
void checkInstances(Session& session, Check& check);
// Frames and rays.
void checkFramesAndRays(Session& session, Check& check);
void checkFractionsOutsideTheTable(Session& session, Check& check);
void checkNegativeMotionSteps(Session& session, Check& check);
// Preview.
void checkPreview(Session& session, Check& check);
// Panel.
void checkPanel(Session& session, Check& check);
// Persistence.
void checkRoundTrips(Session& session, Check& check);
void checkShortReads(Session& session, Check& check);
// Damaged state.
void checkDamagedState(Session& session, Check& check);

} // namespace vantorel::inspect
