/*
 * Keeps one program-wide copy of the hooks, replaced whole on install, read by reference.
 */
#include "playback/UiSeam.h"

namespace {
UserInterfaceHooks& Hooks() {
  static UserInterfaceHooks hooks;
  return hooks;
}
}  // namespace

void SetUserInterfaceHooks(const UserInterfaceHooks* hooks) {
  Hooks() = hooks ? *hooks : UserInterfaceHooks{};
}
const UserInterfaceHooks& UiHooks() { return Hooks(); }
