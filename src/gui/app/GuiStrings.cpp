/*
 * Finds a text by its number in two tables, the library's first and then the one here. An id
 * present in both therefore gives the library's text, and an entry here shows only when GetString
 * has none. The result can be null, so callers that pass on a computed id must test it.
 */
#include "GuiStrings.h"

#include <algorithm>
#include <iterator>

#include "resources/Strings.h"

namespace {

// Keep sorted by id.
constexpr StringEntry kGuiStrings[] = {
    {2005, "Arial"},
    {2006, "Arial"},
    {2007, "%"},
    {2012, " bpm"},
    {2014, "File not saved. Do you want to save the changes to this file before closing it?"},
    {2029, "Sonaverde Help"},
    {2031, "Standard MIDI Files"},
    {2032, "Standard MIDI Files (*.mid, *.smf)"},
    {2033, "*.mid;*.smf"},
    // Help pages by topic (2100 + topic), relative to the help folder.
    {2100, "Index.html"},
    {2101, "Pages/09MenuItems/09eIndex.html"},
    {2102, "Pages/09MenuItems/09cIndex.html"},
    {2103, "Pages/10Preferences/10aIndex.html"},
    {2104, "Pages/10Preferences/10gIndex.html"},
    {2105, "Pages/09MenuItems/09cIndex.html"},
    {2106, "Pages/09MenuItems/09cIndex.html"},
    {2107, "Pages/10Preferences/10dIndex.html"},
    {2108, "Pages/10Preferences/10eIndex.html"},
    {2109, "Pages/09MenuItems/09cIndex.html"},
    {2110, "Pages/09MenuItems/09cIndex.html"},
    {2111, "Pages/09MenuItems/09cIndex.html"},
    {2112, "Pages/10Preferences/10fIndex.html"},
    {2113, "Pages/10Preferences/10bIndex.html"},
    {2114, "Pages/10Preferences/10cIndex1.html"},
    {2115, "Pages/10Preferences/10cIndex.html"},
    {2116, "Pages/10Preferences/10iIndex.html"},
    {2117, "Pages/10Preferences/10hIndex.html"},
    // Topic 18 is the program's own about page, kept with the help rather than on a web site.
    {2118, "Pages/12About/12Index.html"},
    {2119, "Pages/13ContactingTalvenor/13Index.html"},
    {2121, "Pages/01QuickStart/01Index.html"},
    {2131, "Version"},
    {2133, "Made by the Sonaverde team. Free software."},
};

}  // namespace

// The binary search needs the ids in rising order; an entry out of place could be missed.
const char* GuiString(int id) {
  if (const char* text = GetString(id)) return text;
  auto it = std::lower_bound(std::begin(kGuiStrings), std::end(kGuiStrings), id,
                             [](const StringEntry& entry, int key) { return entry.id < key; });
  // lower_bound gives the first id not below the one asked for, so equality must still be checked:
  // 2120 stops at 2121 and gives nullptr. The end test comes first because an id above 2133 has no
  // entry to read.
  return it != std::end(kGuiStrings) && it->id == id ? it->text : nullptr;
}
