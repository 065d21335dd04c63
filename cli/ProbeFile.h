// follow --probe TIMES: real times in ms, one a line, read from a regular file or a FIFO.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads and sorts the times. False, with a message naming the file and line, for anything else:
// a path that is not a regular file or a FIFO, a line that is not one whole number of ms from 0 to
// INT32_MAX, a line longer than a time can be, more times than a run can use, or a FIFO whose writer
// sends nothing for a few seconds.
bool ReadProbeFile(const std::string& path, std::vector<int32_t>& probes, std::string& error);
