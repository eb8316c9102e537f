// A camera module hosted as the host hosts it: the module file loaded and started, its camera
// handler and camera interface servers found and activated, camera instances created on camera
// items, and every call the host makes on them. Host-side programs reach a module through this
// class only; what a call can go wrong with comes back as a failure value naming it.
//
// The class owns its stand-in host, so the host's switches, scene and call record are at hand
// through host(); the stand-in host's one-at-a-time rule applies to the class as a whole.
// Instances created through the class that are still alive when it is destroyed are destroyed
// before the module is closed. A host that was moved from may only be assigned or destroyed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_interface.h"
#include "stand_in_host/module_loader.h"
#include "stand_in_host/stand_in_host.h"
#include "stand_in_host/state_stream.h"

namespace vantorel::standin {

enum class CallError {
    ServerNotFound,    // the module offers no camera handler, or no interface of its name
    NotActivated,      // the call needs a function the handler record does not hold
    ActivationRefused, // an activation gave a result other than accepted
    Refused,           // the module returned an error text, or no value
    NoPanel,           // the interface built no panel the host knows, or it has no callback
    UnreadableState,   // stored text holds a word that is not a number
    StateLeftOver,     // a load left stored values unread
};

std::string_view errorName(CallError error);

struct CallFailure {
    CallError error;
    std::string detail;     // what went wrong, as a sentence
    std::string moduleText; // the module's own error text, when it gave one
};

template <typename Value> using CallResult = Result<Value, CallFailure>;
using CallStatus = CallResult<Done>;

// The meaning of an activation result, as "accepted", "wrong version" and so on.
std::string_view activationMeaning(int result);

// The signature of the handler record's evaluate slot.
using EvaluateFunction = int (*)(void* instance, double filmX, double filmY, double lensX,
                                 double lensY, double timeFraction, CameraRay* ray);

// What a per-ray loop needs: the record's evaluate and the instance to call it on. Valid while the
// instance lives and the handler stays activated.
struct RaySource {
    EvaluateFunction evaluate = nullptr;
    void* instance = nullptr;

    int operator()(double filmX, double filmY, double lensX, double lensY, double timeFraction,
                   CameraRay* ray) const {
        return evaluate(instance, filmX, filmY, lensX, lensY, timeFraction, ray);
    }
};

class CameraModuleHost {
public:
    // Loads and starts a module file. serverName picks the camera servers by name; empty takes
    // the module's first camera handler and the camera interface of the same name.
    static Result<CameraModuleHost> open(const std::filesystem::path& file,
                                         std::string_view serverName = {});
    // A module linked into this program, started as a loaded file is; name stands for the file
    // in failures.
    static Result<CameraModuleHost> start(const ModuleDescriptor& descriptor, std::string_view name,
                                          std::string_view serverName = {});

    CameraModuleHost(CameraModuleHost&&) noexcept;
    CameraModuleHost& operator=(CameraModuleHost&&) noexcept;
    CameraModuleHost(const CameraModuleHost&) = delete;
    CameraModuleHost& operator=(const CameraModuleHost&) = delete;
    ~CameraModuleHost();

    StandInHost& host();
    const StandInHost& host() const;
    const LoadedModule& module() const;
    // Destroys the instances still alive and closes the module; the stand-in host stays, with
    // its record of what the module did.
    void close();

    // ---- Servers and activation ----

    CallResult<const ServerRecord*> handlerServer() const;
    CallResult<const ServerRecord*> interfaceServer() const;

    // Activates the camera handler at its version into the handler record; fails unless it is
    // accepted and fills every function of both tables.
    CallStatus activate();
    // Activates the camera handler at any version and gives the module's result as it is.
    CallResult<int> activateHandler(int version);
    // Activates the camera interface for the instance a caller's record names, at any version,
    // and gives the module's result as it is. A panel it builds becomes the latest panel.
    CallResult<int> activateInterface(int version, CameraInterfaceRecord& record);

    // The record activation fills and the handler calls go through: the class's own, or one the
    // caller owns (for instance with guard bytes around it) once handed over here. Its inst
    // must point at the caller's instance table; both must outlive their use by the class.
    void useHandlerRecord(CameraHandlerRecord& record);
    CameraHandlerRecord& handler();
    const CameraHandlerRecord& handler() const;
    // Some handler activation was accepted; the record keeps its functions after later refusals.
    bool activated() const;

    // ---- Instances ----

    // A camera instance on a camera item; the failure holds the module's error text.
    CallResult<void*> create(ItemHandle item);
    void destroy(void* instance);
    CallStatus copy(void* destination, void* source);
    CallResult<std::string> describe(void* instance);
    CallResult<int> flags(void* instance);

    // ---- Frames, rays and previews ----

    // Hands the instance the frame as the host's renderer describes it and the item's camera
    // record. The host's current time stays where it is.
    CallStatus newFrame(void* instance, ItemHandle item, int frame);
    CallStatus newFrame(void* instance, const FrameInfo* frame, const CameraAccess* camera);
    // The record's evaluate: 1 when the ray was written; 0 before activation.
    int evaluate(void* instance, double filmX, double filmY, double lensX, double lensY,
                 double timeFraction, CameraRay* ray) const;
    RaySource raySource(void* instance) const;
    // The viewport projection at the host's current time, for the item's camera record.
    CallResult<ProjectionMatrix> preview(void* instance, double lensX, double lensY,
                                         ItemHandle item);
    // The preview function's result as it is, with the caller's records.
    CallResult<int> preview(void* instance, double lensX, double lensY, ProjectionMatrix* matrix,
                            const CameraAccess* camera);

    // ---- Panel ----

    // Activates the camera interface for the instance: the panel the module built, as the
    // stand-in host recorded it (controls, data, hints, callbacks).
    CallResult<Panel*> openPanel(void* instance);
    // The latest panel the module built through this class, or none.
    Panel* latestPanel();
    // Through the get and set callbacks of the latest panel, for any instance.
    CallResult<void*> panelGet(void* instance, std::uint32_t id) const;
    CallResult<int> panelSet(void* instance, std::uint32_t id, void* value) const;
    CallResult<int> panelSetNumber(void* instance, std::uint32_t id, double value) const;

    // ---- Persistence ----

    CallStatus save(void* instance, StateStream& stream);
    CallResult<std::string> save(void* instance, int encoding);
    CallStatus save(void* instance, const SaveState& state);
    // Loads through a caller's reader, which may deliver fewer values than asked for.
    CallStatus load(void* instance, const LoadState& state);
    CallStatus load(void* instance, StreamReader& reader);
    // Loads stored bytes of an encoding; values left unread after the load are a failure, and so
    // is a text word that is not a number, before the module sees any of it.
    CallStatus load(void* instance, std::string bytes, int encoding);

private:
    struct State;
    explicit CameraModuleHost(std::unique_ptr<State> state);

    InstanceFuncs& functions() const;
    CallStatus needs(bool present, const char* function) const;

    std::unique_ptr<State> state_; // none once moved from
};

} // namespace vantorel::standin
