// The entry point of libsonaverde-devices.so (platform/midi/module/DeviceModule.h).
#include "platform/midi/module/DeviceModule.h"

extern "C" __attribute__((visibility("default"))) void SonaverdeInstallSystemMidiBackends(
    const BuiltInSynthOptions* options, SystemMidiBackends* installed) {
  *installed = InstallSystemMidiBackends(*options);
}

// The signature the program casts the looked-up symbol to.
static_assert(std::is_same_v<decltype(&SonaverdeInstallSystemMidiBackends), DeviceModuleEntry>);
