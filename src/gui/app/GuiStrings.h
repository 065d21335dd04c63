// The desktop program's texts by string id: the library's string table (resources/Strings.h) and
// the texts only the windows show (help pages, the about box, the save question).
#pragma once

// The text of string `id`, or nullptr.
const char* GuiString(int id);

constexpr const char* kProgramVersion = "2.0.7";
