// sonaverde-cli follow as the whole Play and Follow: a recorded soloist (--soloist) or a live input
// port (--in) played into the soloist's input path, accompanied on the outputs, with capture, WAV,
// metronome and the recorded performance. The follower-only form (--probe, --trace) stays in
// FollowCommand.cpp.
#pragma once

#include <string>
#include <vector>

// The usage lines of this form.
extern const char* const kFollowAccompanimentUsage;

// True unless the arguments ask for the follower-only form (--probe or --trace).
bool FollowAccompanimentRequested(const std::vector<std::string>& args);
int RunFollowAccompaniment(const std::vector<std::string>& args);
