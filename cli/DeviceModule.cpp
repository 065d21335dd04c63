/*
 * Loads the device backends at run time and forwards the installation to them.
 * InstallSystemMidiBackendsFromModule gets the module's entry function from LoadEntry, which looks
 * for the library relative to the running executable and keeps the outcome in statics for later
 * calls.
 */
#include "DeviceModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "platform/midi/ThreadSanitizerSuppressions.h"  // the backends are loaded, not linked
#include "platform/midi/module/DeviceModule.h"

namespace {

std::string ExecutableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string exe(path, static_cast<size_t>(length));
  const size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Loaded once and never unloaded: the backends' code must outlive every object they made.
DeviceModuleEntry LoadEntry(std::string& error) {
  static DeviceModuleEntry entry = nullptr;
  static std::string loadError;
  static bool tried = false;
  // A failure is remembered as well: later calls return the same error without searching again.
  if (!tried) {
    tried = true;
    const std::string folder = ExecutableFolder();
    void* module = nullptr;
    for (const std::string& path :
         {folder + "/libsonaverde-devices.so", folder + "/../lib/sonaverde/libsonaverde-devices.so"}) {
      module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module) break;
      // Keeps the error of the first path, beside the program, when both fail.
      if (loadError.empty()) loadError = dlerror();
    }
    if (module) {
      entry = reinterpret_cast<DeviceModuleEntry>(dlsym(module, kDeviceModuleEntry));
      // Clears the error the first path may have left when the second one loaded.
      loadError = entry ? "" : "the device module has no entry point";
    }
  }
  error = loadError;
  return entry;
}

}  // namespace

bool InstallSystemMidiBackendsFromModule(const BuiltInSynthOptions& options, SystemMidiBackends& installed,
                                         std::string& error) {
  DeviceModuleEntry entry = LoadEntry(error);
  if (!entry) {
    error = "cannot load the MIDI and audio backends: " + error;
    return false;
  }
  entry(&options, &installed);
  return true;
}
