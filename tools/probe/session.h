// What every validator check works with: the hosted module with its stand-in host, a random
// source seeded for the check, and the host's calls into the module with each record guarded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "stand_in_host/camera_module_host.h"
#include "stand_in_host/camera_module_names.h"
#include "stand_in_host/stand_in_host.h"
#include "stand_in_host/state_stream.h"
#include "tools/probe/check.h"
#include "tools/probe/guarded.h"

namespace vantorel::inspect {

inline constexpr int kParameterCount = standin::kLensParameterCount;
using standin::kLensChannelNames;
using standin::kLensParameterFields;

// The longest text the checks read from the module before calling it unterminated.
inline constexpr std::size_t kLongestText = 256;

bool terminatedWithin(const char* text, std::size_t size);
// A text of the module, quoted, or what it is instead.
std::string quotedText(const char* text);

// A camera item with random, ordinary settings and a move across the exposure.
struct Scene {
    ItemHandle item;
    standin::Vec3 start;
    standin::Vec3 end;
    standin::Vec3 forward;
};

class Session {
public:
    // The module must be fresh: loaded and started, nothing activated or created yet. The session
    // hands it guarded records for activation to fill, and closes it at its end, since the
    // records go with the session.
    Session(standin::CameraModuleHost& module, std::uint64_t seed);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    standin::CameraModuleHost& module() { return module_; }
    standin::StandInHost& host() { return module_.host(); }
    Random& random() { return random_; }

    // ---- What a check needs first; each skips the check when it is not there ----

    // Finds the camera handler and the camera interface of the handler's name.
    bool findServers(Check& check);
    // Activates the camera handler, which must then offer every function.
    bool activate(Check& check);
    // Activates the camera interface on an instance; the panel with both callbacks, or none.
    standin::Panel* openPanel(Check& check, void* instance);

    const ServerRecord* handlerServer() const { return handlerServer_; }
    const ServerRecord* interfaceServer() const { return interfaceServer_; }

    // ---- Calls as the host makes them, every record guarded ----

    // Activates the handler with the given version; the guards are checked afterwards.
    int activateHandler(Check& check, int version);
    // Activates the interface with the given version into a guarded record.
    int activateInterface(Check& check, int version, Guarded<CameraInterfaceRecord>& record);
    void* create(Check& check, ItemHandle item);
    const char* newFrame(Check& check, void* instance, const FrameInfo& frame,
                         const CameraAccess& access);
    int evaluate(Check& check, void* instance, const std::array<double, 5>& at,
                 Guarded<CameraRay>& ray);
    const char* save(Check& check, void* instance, standin::StateStream& stream);
    const char* load(Check& check, void* instance, standin::StreamReader& reader);
    // Misuse the host noticed since the last look: unknown handles, unended tables.
    void checkHost(Check& check);

    InstanceFuncs& functions() { return functions_.record(); }
    CameraHandlerRecord& handler() { return handler_.record(); }
    Guarded<InstanceFuncs>& guardedFunctions() { return functions_; }
    Guarded<CameraHandlerRecord>& guardedHandler() { return handler_; }
    // Stand-ins for the host's item and render function tables, which the module must not touch.
    Guarded<std::array<unsigned char, 64>>& itemFunctions() { return itemFunctions_; }
    Guarded<std::array<unsigned char, 64>>& renderFunctions() { return renderFunctions_; }

    // ---- Scenes ----

    Scene randomScene(const std::string& name, double exposureStart, double exposureEnd);
    standin::Channel* channelOf(ItemHandle item, int parameter);
    // Random single-precision values and keys on every channel of the item.
    void randomiseChannels(ItemHandle item);

private:
    standin::Vec3 randomDirection();
    double randomStoredValue();

    standin::CameraModuleHost& module_;
    Random random_;
    const ServerRecord* handlerServer_ = nullptr;
    const ServerRecord* interfaceServer_ = nullptr;
    Guarded<InstanceFuncs> functions_;
    Guarded<CameraHandlerRecord> handler_;
    Guarded<std::array<unsigned char, 64>> itemFunctions_;
    Guarded<std::array<unsigned char, 64>> renderFunctions_;
};

} // namespace vantorel::inspect
