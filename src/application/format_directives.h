#pragma once

#include <string>
#include <string_view>

#include "application/application_definition.h"
#include "environment/dialogs.h"

namespace kv {

// Marks of column items, found without regard to case by their first occurrence:
// "\LC", "\UC", "\RJ", "\FZ", "\TL<n>", "%<argument>", "$opt", "$n<count>s<separator>".

// Fills every field of `entry` from the raw item held in entry.name. A fault (a
// text length beyond 16 bits) shows "Error in SearchFormat function : " and its
// description (OK button, no icon); the entry keeps what was set before it.
void SearchFormat(FormatEntry& entry, Dialogs& dialogs);

// The placeholder named by a "%" argument: "h", "A", "RidiZazi", "IP", "Comm",
// "Comment" exactly; "Txt_c", "Txt_pi", "Txt_t", "Txt_x", "Txt_s", "Txt_l" and
// "Int" alone or with one digit behind. Case matters. Anything else is Plain.
PercentArgument ParsePercentArgument(std::string_view text);

// VariableDataRow item: the text after its first "%", trimmed, goes to
// entry.suffix (empty without "%"); the item becomes its text before "%", trimmed.
void SplitSuffix(std::string& item, VariableDataRow& entry);

// TextSymbol item: true when it holds "\RAM"; the item is then cut before the mark
// and trimmed, otherwise left as it is.
bool ApplyRamMark(std::string& item);

// MacroPlus item: appended to the data point's macro plus list; "%i" after the
// name sets its i flag. A full list (33 items) is the fault "Subscript out of range".
void AddMacroPlus(DataPoint& dp, std::string_view item);

}  // namespace kv
