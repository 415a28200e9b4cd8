#pragma once

#include <string>

namespace kv {

// What the user picked in the application chooser.
struct ApplicationChoice {
    std::string base_name;    // the chosen catalogue entry's file base name
    std::string min_version;  // and its minimum program version
    std::string extension;    // the chosen workbook type: ".xls", ".xlsx", ".sxc" or ".ods"
};

// The application chooser, shown modally by the new-workbook operation. The
// windowed program shows its dialog (which refuses entries needing a newer
// program and stores the chosen type in the registry); tests script it.
class ApplicationChooser {
  public:
    virtual ~ApplicationChooser() = default;
    // True when the user confirmed an entry (`choice` is then filled); false when
    // the dialog was cancelled or the catalogue was empty.
    virtual bool Choose(ApplicationChoice& choice) = 0;
};

}  // namespace kv
