/*
 * Holds the validator's one table of checks and two ways to reach it: the whole table as a span,
 * or one entry by exact name. Each entry pairs a name with the sentence it proves, the function
 * that runs it against a Session and a Check, and whether the contract requires what it looks at
 * or leaves it open. The table is constexpr at namespace scope, so the entries and the string
 * views in them last for the whole program.
 */
#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

// Names must stay distinct, because findCheck returns the first match. A LeftOpen entry's text
// says only what it looks at, not what the outcome must be.
constexpr CheckEntry kChecks[] = {
    {"servers", "the module offers a camera handler and a camera interface of the same name",
     checkServers, Judgement::Required},
    {"activation-versions",
     "both servers refuse every version but their own with 1 and leave the record alone",
     checkOtherVersions, Judgement::Required},
    {"activation-services",
     "without a service it requires, a server refuses with 2 and leaves the record alone; "
     "without camera information the handler still activates and creates cameras",
     checkMissingServices, Judgement::Required},
    {"activation-record",
     "the handler fills every function and leaves the host's item and render tables alone",
     checkHandlerRecord, Judgement::Required},
    {"no-camera-information", "what frames, rays and previews do without camera information",
     checkWithoutCameraInformation, Judgement::LeftOpen},
    {"instances",
     "thousands of instances created, copied, described and destroyed leave no channel behind",
     checkInstances, Judgement::Required},
    {"frames-and-rays",
     "frames with random motion steps give unit rays from where the camera is at each time, "
     "within their record, with the vignetting filter only when it is on",
     checkFramesAndRays, Judgement::Required},
    {"fractions-outside", "what evaluation does with time fractions far outside the exposure",
     checkFractionsOutsideTheTable, Judgement::LeftOpen},
    {"negative-motion-steps", "what a frame with a negative motion-step count does",
     checkNegativeMotionSteps, Judgement::LeftOpen},
    {"preview", "viewport projections of ordinary cameras are finite perspective matrices",
     checkPreview, Judgement::Required},
    {"panel",
     "the panel shows the camera's own channels, takes the five parameters, refuses other "
     "fields and notifies the host",
     checkPanel, Judgement::Required},
    {"round-trips",
     "save and load restore the channels exactly and the cached values to single precision",
     checkRoundTrips, Judgement::Required},
    {"short-reads", "what load does when the host's reader delivers fewer values than asked",
     checkShortReads, Judgement::LeftOpen},
    {"damaged-state",
     "truncated, overwritten and random stored state and failing readers are loaded or refused "
     "with a text, and the camera still renders and saves",
     checkDamagedState, Judgement::Required},
};

} // namespace

std::span<const CheckEntry> validatorChecks() {
    // The span covers all fourteen entries, in the order written here.
    return kChecks;
}

// A linear search with exact, case-sensitive comparison; any unknown name gives nullptr, which
// callers must handle.
const CheckEntry* findCheck(std::string_view name) {
    for (const CheckEntry& entry : kChecks) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace vantorel::inspect
