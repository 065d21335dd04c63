// Texts from MIDI files (track, sequence and marker names, settings) are bytes in no declared
// encoding. Where such a text meets something that needs Unicode (JSON, a window title, the log),
// it goes through TextAsUtf8: UTF-8 stays as it is, anything else is taken as Latin-1, the
// encoding older files were written in, so "F\xFCr" shows as "Für" and nothing is ever refused.
#pragma once

#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);
std::string TextAsUtf8(std::string_view bytes);
