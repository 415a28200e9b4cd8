/*
 * Reads an application file into the ApplicationDefinition of the context. Each line is
 * unscrambled using its position in the file, then either opens a section or is sent as a key line
 * to the handler for the current section. Reader keeps the context, the definition being filled,
 * the line reader and which DataPoint sections were seen. Run resets the counters, finds the file
 * in the catalogue, reads it, and then checks the version, the data sheets and the call limits.
 * The SourceFile key DataSheet has to come before any [DataPointN] section, and a DataPoint's
 * Orientation before its IndexedDataRow and Index keys.
 */
#include "application/application_reader.h"

#include <new>
#include <vector>

#include "application/format_directives.h"
#include "application/line_reader.h"
#include "application/scrambling.h"
#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/paths.h"
#include "environment/text.h"
#include "environment/version.h"

namespace kv {

namespace {

// A failure with its own text, shown by the common failure exit.
struct ReaderError {
    // Shown exactly as given; failures that are not about the file's structure add the
    // InternalError prefix themselves.
    std::string text;
};

// A failed sizing step: its operation text and fault.
struct RedimError {
    // The sizing statement with its values filled in; FailRedim puts it between the "Redim Error"
    // head and the fault text.
    std::string operation;
    std::string description;
};

// Prefix for faults, for memory exhaustion and for structural failures such as a missing data
// sheet or DataPoint section.
std::string InternalError(const std::string& what) {
    return "Read RAVO File Internal Error : " + what;
}

// "a, b ,c" -> {"a", "b", "c"}; empty items are kept, an empty value has none.
std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    if (value.empty())
        return items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            items.push_back(Trim(std::string_view(value).substr(start)));
            return items;
        }
        items.push_back(Trim(std::string_view(value).substr(start, comma - start)));
        start = comma + 1;
    }
}

// The separator is kept so that a relative name can be appended: "/x/app.ravo" gives "/x/". A path
// with no separator gives an empty folder, which leaves the appended name unchanged.
std::string FolderWithSeparator(const std::string& path) {
    std::size_t p = LastSeparator(path);
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Used for one read only. The line reader and section_seen_ start fresh with each Reader, while
// the definition keeps whatever earlier reads did not reset.
class Reader {
  public:
    explicit Reader(ApplicationReadContext& context)
        : c_(context), d_(context.definition), program_(context.program) {}

    bool Run();

  private:
    void Section(const std::string& line);
    void KeyLine(const std::string& line);
    void General(const std::string& key, const std::string& value);
    void DataGeneral(const std::string& key, const std::string& value);
    void SourceFile(const std::string& key, const std::string& value);
    void DataPointKey(const std::string& key, const std::string& value);
    void DataSheet(const std::string& value);
    void MacroList(const std::string& value, std::array<std::string, kMaxStartEndMacros + 1>& list,
                   std::int16_t& count);
    void FormatList(const std::string& value, std::array<FormatEntry, kMaxRows>& rows,
                    std::int16_t& count);
    void VariableRows(DataPoint& dp, const std::string& value);
    void AppendLines(const std::string& value, std::array<std::string, kMaxMacroLines>& lines,
                     std::int16_t& count);
    void RawList(DataPoint& dp, std::string value, bool symbols);
    void TextLength(DataPoint& dp, const std::string& value);
    void VariableParameters(DataPoint& dp, const std::string& key, const std::string& value);
    void CheckCallLimits();

    bool Fail(const std::string& text);
    bool FailRedim(const RedimError& e);

    ApplicationReadContext& c_;
    ApplicationDefinition& d_;
    const ProgramValues& program_;
    LineReader file_;
    // Indexed by DataPoint number; after reading, Run requires slots 1..dp_nbr to be set.
    std::array<bool, kMaxDataPoints + 1> section_seen_{};
};

// Returns false so that callers can write "return Fail(...)". The text stays in reader_error for
// the caller after the message box closes.
bool Reader::Fail(const std::string& text) {
    file_.Close();
    d_.reader_error = text;
    c_.dialogs.Beep();
    c_.dialogs.Message(text, Icon::Exclamation, c_.window_title);
    return false;
}

// Same as Fail but with no beep; the operation and the fault text appear on separate lines.
bool Reader::FailRedim(const RedimError& e) {
    file_.Close();
    d_.reader_error = "Redim Error : \r\n" + e.operation + "\r\n" + e.description;
    c_.dialogs.Message(d_.reader_error, Icon::Exclamation, c_.window_title);
    return false;
}

// Returns true only when the file opened, every line was handled, the program version is new
// enough, each declared data sheet had its section and no call limit is negative.
bool Reader::Run() {
    d_.global_include_file.clear();
    d_.template_path.clear();
    d_.file_path.clear();
    d_.output_directory.clear();
    d_.user_info_count = 0;
    d_.dp_nbr = 0;
    d_.end_macro_count = 0;
    d_.start_macro_count = 0;
    // Lines before the first section head belong to no section.
    d_.current_section.clear();
    d_.current_dp = 0;

    // Index 0 means the base name is not in the catalogue; that path sets no reader_error.
    int index = c_.catalogue.Find(c_.base_name);
    if (index == 0) {
        c_.dialogs.Message("RAVO file not available for application : " + c_.base_name,
                           Icon::Exclamation, c_.window_title);
        return false;
    }
    d_.file_path = c_.catalogue.entries[index].file_path;
    // Only interactive runs that provide the callback report which catalogue entry is in use.
    if (!program_.batch && c_.set_active_info_file)
        c_.set_active_info_file(index);

    // file_path must be set before reading starts, because Template values are resolved against
    // its folder.
    if (!file_.Open(d_.file_path)) {
        return Fail("Can't open RAVO file :\r" + PathToText(d_.file_path));
    }

    try {
        std::string raw;
        // The count advances for every line read, blank and comment lines included, so each line
        // is unscrambled with its true position.
        long long line_number = 0;
        while (file_.Next(raw)) {
            const std::string line = UnscrambleLine(raw, line_number);
            ++line_number;
            // Blank and ';' comment lines are only recognised after unscrambling, because the
            // scrambled bytes say nothing about what a line is.
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                Section(line);
            } else {
                KeyLine(line);
            }
        }
    } catch (const ReaderError& e) {
        return Fail(e.text);
    } catch (const RedimError& e) {
        return FailRedim(e);
    } catch (const Fault& f) {
        return Fail(InternalError(f.description()));
    }

    // Fails when version_text is older than MinConfVers; the message names the application and
    // both versions.
    if (!VersionAtLeast(d_.min_program_version, program_.version_text)) {
        return Fail("Application file \"" + d_.app_name + "\" Version " + d_.app_version +
                    "\rMinimum TARVEL Configurator version required is : " +
                    d_.min_program_version + "\rPlease update the TARVEL Configurator.");
    }

    // A file without data sheets, or one that ends before a data sheet's section
    // (random bytes, a truncated copy), describes no usable application. Checked
    // after the version, so that a newer file asks for a newer program first.
    if (d_.dp_nbr < 1)
        return Fail(InternalError("DataSheet number = 0"));
    // Example: DataSheet=3 with only [DataPoint1] and [DataPoint2] present fails with "DataPoint3
    // not found".
    for (int i = 1; i <= d_.dp_nbr; ++i) {
        if (!section_seen_[i])
            return Fail(InternalError("DataPoint" + IntText(i) + " not found"));
    }

    try {
        // Runs after the whole file, because MaxLines can appear anywhere in a DataPoint section.
        CheckCallLimits();
    } catch (const RedimError& e) {
        return FailRedim(e);
    }

    // The file is closed on success as well; every failure exit closes it through Fail or
    // FailRedim.
    file_.Close();
    return true;
}

// The compile keeps its call lines apart (up to each call limit); a limit below
// zero is refused here, by the first of the three arrays it would size.
void Reader::CheckCallLimits() {
    // The test does not depend on the operation, so the first text is thrown every time: DataPoint
    // 2 with MaxLines "10,-1" gives "ReDim DP(I).MacroCallParam(...) ; i = 2 DP(I).MaxLines = -1".
    static constexpr const char* kOperations[] = {
        "ReDim DP(I).MacroCallParam(DP(I).MaxLines) As String ; i = ",
        "ReDim DP(I).MacroCallNbPar(DP(I).MaxLines) As Integer ; i = ",
        "ReDim DP(I).CallText(DP(I).MaxLines) As call_text ; i = ",
    };
    for (int i = 1; i <= d_.dp_nbr; ++i) {
        const DataPoint& dp = d_.dp[i];
        const std::string tail = IntText(i) + " DP(I).MaxLines = " + IntText(dp.max_lines_calls);
        for (const char* operation : kOperations) {
            if (dp.max_lines_calls < 0)
                throw RedimError{operation + tail, fault::Description(fault::kSubscript)};
        }
    }
}

// "[DataPoint3]" selects dp[3] and renames the section to "DataPoint" so that KeyLine sends its
// keys to DataPointKey. Any other name becomes the current section as written. Number 0 passes
// both checks; Run only checks 1..dp_nbr.
void Reader::Section(const std::string& line) {
    // The last character is taken to be "]" without looking at it.
    std::string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
    if (!StartsWithNoCase(name, "DataPoint")) {
        d_.current_section = name;
        return;
    }
    if (d_.dp_nbr < 1)
        throw ReaderError{InternalError("DataSheet number = 0")};
    std::int16_t n = IntegerValue(std::string_view(name).substr(9));
    if (n > d_.dp_nbr)
        throw ReaderError{InternalError("Too many DataPoint sectors")};
    if (n < 0)
        fault::Raise(fault::kSubscript);
    // Only names, counts and limits are reset. Array contents, orientation, text symbols, text
    // lengths, index pair and variable parameters remain from earlier reads until their keys set
    // them again.
    d_.current_dp = n;
    d_.current_section = "DataPoint";
    section_seen_[n] = true;
    DataPoint& dp = d_.dp[n];
    dp.data_table_name.clear();
    dp.macro_name.clear();
    dp.macro_version = 0;
    dp.macro_plus_count = 0;
    dp.include_file.clear();
    dp.fixed_count = 0;
    dp.variable_count = 0;
    dp.indexed_count = 0;
    dp.before_macro_count = 0;
    dp.after_macro_count = 0;
    dp.init_count = 0;
    dp.max_lines_rows = 0;
    dp.max_lines_calls = 0;
}

// In UserInfo, whole lines are stored with no key split, up to 101 of them. Elsewhere only the
// value is trimmed, so "Key = v" gives the key "Key ", and a line with no '=' has an empty key and
// value.
void Reader::KeyLine(const std::string& line) {
    const std::string& section = d_.current_section;
    if (EqualsNoCase(section, "UserInfo")) {
        if (d_.user_info_count < 0 || d_.user_info_count >= kMaxUserInfoLines) {
            fault::Raise(fault::kSubscript);
        }
        d_.user_info[d_.user_info_count++] = line;
        return;
    }
    std::string key;
    std::string value;
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) {
        key = line.substr(0, eq);
        value = Trim(std::string_view(line).substr(eq + 1));
    }
    // Lines in unknown sections, and lines before the first section head, are ignored.
    if (EqualsNoCase(section, "TARVEL_Configurator")) {
        General(key, value);
    } else if (EqualsNoCase(section, "DataGeneral")) {
        DataGeneral(key, value);
    } else if (EqualsNoCase(section, "SourceFile")) {
        SourceFile(key, value);
    } else if (EqualsNoCase(section, "DataPoint")) {
        DataPointKey(key, value);
    }
}

void Reader::General(const std::string& key, const std::string& value) {
    if (EqualsNoCase(key, "KVCVersion")) {
        d_.app_version = value;
    } else if (EqualsNoCase(key, "MinConfVers")) {
        d_.min_program_version = value;
    } else if (EqualsNoCase(key, "AppName")) {
        d_.app_name = value;
    } else if (EqualsNoCase(key, "OutputFileName")) {
        d_.output_file_name = value;
    } else if (EqualsNoCase(key, "OutputFilePath")) {
        d_.output_file_path = value;
        // Only a real path sets output_directory here; Run clears it before each read, so a
        // placeholder value leaves it empty.
        if (!value.empty() && !EqualsNoCase(value, "PGCrtProj") &&
            !EqualsNoCase(value, "PG4CrtProj")) {
            d_.output_directory = NativePath(TextToPath(value));
        }
    }
}

void Reader::DataGeneral(const std::string& key, const std::string& value) {
    if (EqualsNoCase(key, "StartMacro")) {
        MacroList(value, d_.start_macros, d_.start_macro_count);
    } else if (EqualsNoCase(key, "EndMacro")) {
        MacroList(value, d_.end_macros, d_.end_macro_count);
    }
}

// The list is 1-based and replaced on each key: "A, B" gives count 2, with A in slot 1 and B in
// slot 2. A 33rd item raises a subscript fault.
void Reader::MacroList(const std::string& value,
                       std::array<std::string, kMaxStartEndMacros + 1>& list, std::int16_t& count) {
    count = 0;
    for (const std::string& item : SplitList(value)) {
        if (count >= kMaxStartEndMacros)
            fault::Raise(fault::kSubscript);
        list[++count] = item;
    }
}

void Reader::SourceFile(const std::string& key, const std::string& value) {
    // "3,7" sets the lowest and highest workbook versions to 3 and 7; a value with no comma raises
    // an invalid-call fault.
    if (EqualsNoCase(key, "Versions")) {
        std::size_t comma = value.find(',');
        if (comma == std::string::npos)
            fault::Raise(fault::kInvalidCall);
        d_.lowest_workbook_version = IntegerValue(std::string_view(value).substr(0, comma));
        d_.highest_workbook_version = IntegerValue(std::string_view(value).substr(comma + 1));
    } else if (EqualsNoCase(key, "NewFileVers")) {
        d_.new_workbook_version = IntegerValue(value);
    } else if (EqualsNoCase(key, "Template")) {
        // Resolved against the application file's folder, so a bare name refers to a file next to
        // it.
        d_.template_path = FolderWithSeparator(d_.file_path) + NativePath(TextToPath(value));
    } else if (EqualsNoCase(key, "DataFileName")) {
        // A value starting with '*' builds the name from AppName, so AppName must be read first:
        // AppName=plant with ".xls" gives "plant.xls".
        if (!value.empty() && value[0] == '*') {
            d_.default_data_file_name = d_.app_name + program_.workbook_extension;
            d_.default_name_flag = true;
        } else {
            d_.default_data_file_name = value;
            d_.default_name_flag = false;
        }
    } else if (EqualsNoCase(key, "DataSheet")) {
        DataSheet(value);
    } else if (EqualsNoCase(key, "IncludeFile")) {
        d_.global_include_file = value;
    }
}

// dp_nbr is stored before the range checks, so a refused count stays in the definition. 21 or more
// gives the "To many datasheet" text and a negative count gives the Redim error; for a count in
// range, sheets 1..dp_nbr lose their name and limits.
void Reader::DataSheet(const std::string& value) {
    d_.dp_nbr = IntegerValue(value);
    if (d_.dp_nbr > kMaxDataPoints) {
        throw ReaderError{"Compilation aborted !\r\nTo many datasheet max = " +
                          IntText(kMaxDataPoints)};
    }
    if (d_.dp_nbr < 0) {
        throw RedimError{"ReDim MC(DP_Nbr) As MACRO_IND_PARAM ; DP_Nbr = " + IntText(d_.dp_nbr),
                         fault::Description(fault::kSubscript)};
    }
    for (int i = 1; i <= d_.dp_nbr; ++i) {
        DataPoint& dp = d_.dp[i];
        dp.fixed_count = 0;
        dp.data_table_name.clear();
        dp.max_lines_rows = 0;
        dp.max_lines_calls = 0;
    }
}

void Reader::DataPointKey(const std::string& key, const std::string& value) {
    DataPoint& dp = d_.dp[d_.current_dp];
    if (EqualsNoCase(key, "DataTableName")) {
        dp.data_table_name = value;
    } else if (EqualsNoCase(key, "Orientation")) {
        dp.orientation = static_cast<Orientation>(IntegerValue(value));
    } else if (EqualsNoCase(key, "MaxLines")) {
        // With no comma both limits are 500, whatever the value is; "200,50" looks at 200 lines
        // for the end mark and allows 50 call lines.
        std::size_t comma = value.find(',');
        if (comma == std::string::npos) {
            dp.max_lines_rows = 500;
            dp.max_lines_calls = 500;
        } else {
            dp.max_lines_rows = IntegerValue(std::string_view(value).substr(0, comma));
            dp.max_lines_calls = IntegerValue(std::string_view(value).substr(comma + 1));
        }
    } else if (EqualsNoCase(key, "TextConstant")) {
        RawList(dp, value, false);
    } else if (EqualsNoCase(key, "TextSymbol")) {
        RawList(dp, value, true);
    } else if (EqualsNoCase(key, "TextLength")) {
        TextLength(dp, value);
    } else if (EqualsNoCase(key, "FixDataRow")) {
        FormatList(value, dp.fixed, dp.fixed_count);
    } else if (EqualsNoCase(key, "VariableDataRow")) {
        VariableRows(dp, value);
    } else if (EqualsNoCase(key, "IndexedDataRow")) {
        // Only read once Orientation=3 has been seen in this section; otherwise earlier rows are
        // dropped and the count becomes 0.
        if (dp.orientation == Orientation::IndexedRows) {
            FormatList(value, dp.indexed, dp.indexed_count);
        } else {
            dp.indexed_count = 0;
        }
    } else if (EqualsNoCase(key, "Index")) {
        std::vector<std::string> items = SplitList(value);
        // Ignored unless the layout is indexed and there are exactly two items.
        if (dp.orientation == Orientation::IndexedRows && items.size() == 2) {
            dp.index_first = IntegerValue(items[0]);
            dp.index_second = IntegerValue(items[1]);
        }
    } else if (EqualsNoCase(key, "MacroIdxStart")) {
        dp.macro_idx_start = value;
    } else if (EqualsNoCase(key, "MacroIdxEnd")) {
        dp.macro_idx_end = value;
    } else if (EqualsNoCase(key, "MacroPlus")) {
        for (const std::string& item : SplitList(value))
            AddMacroPlus(dp, item);
    } else if (EqualsNoCase(key, "BeforeMacro")) {
        // Unlike FormatList, the counts are not reset, so repeated BeforeMacro or AfterMacro keys
        // add to the lines already read; Section resets them to 0.
        AppendLines(value, dp.before_macro, dp.before_macro_count);
    } else if (EqualsNoCase(key, "AfterMacro")) {
        AppendLines(value, dp.after_macro, dp.after_macro_count);
    } else if (EqualsNoCase(key, "MacroName")) {
        dp.macro_name = value;
    } else if (EqualsNoCase(key, "MacroVersion")) {
        dp.macro_version = IntegerValue(value);
    } else if (EqualsNoCase(key, "IncludeFile")) {
        dp.include_file = value;
    } else if (FindNoCase(key, "Init") != std::string::npos) {
        std::int16_t k = IntegerValue(std::string_view(key).substr(4));
        if (k >= 100)
            return;
        if (k < 0)
            fault::Raise(fault::kSubscript);
        dp.init_lines[k] = value;
        dp.init_count = static_cast<std::int16_t>(k + 1);
    } else {
        // Any other key is treated as a possible VariableDataRow key, which is why VariableDataRow
        // has to be read before the parameters.
        VariableParameters(dp, key, value);
    }
}

// The list is replaced on each key, filled from slot 0 and limited to 65 entries. SearchFormat
// turns each name into its directives.
void Reader::FormatList(const std::string& value, std::array<FormatEntry, kMaxRows>& rows,
                        std::int16_t& count) {
    count = 0;
    for (const std::string& item : SplitList(value)) {
        if (count >= kMaxRows)
            fault::Raise(fault::kSubscript);
        FormatEntry& entry = rows[count];
        entry.name = item;
        SearchFormat(entry, c_.dialogs);
        ++count;
    }
}

// SplitSuffix is given each item before the '#' split. An item without '#' takes no slot, so
// "a#k,b,c#m" fills slots 0 and 1 with a/k and c/m, giving count 2.
void Reader::VariableRows(DataPoint& dp, const std::string& value) {
    std::int16_t k = 0;
    dp.variable_count = 0;
    for (std::string item : SplitList(value)) {
        if (k >= kMaxRows)
            fault::Raise(fault::kSubscript);
        VariableDataRow& entry = dp.variable[k];
        SplitSuffix(item, entry);
        std::size_t hash = item.find('#');
        if (hash == std::string::npos)
            continue;
        entry.name = item.substr(0, hash);
        entry.key = item.substr(hash + 1);
        dp.variable_count = ++k;
    }
}

void Reader::AppendLines(const std::string& value, std::array<std::string, kMaxMacroLines>& lines,
                         std::int16_t& count) {
    for (const std::string& item : SplitList(value)) {
        if (count < 0 || count >= kMaxMacroLines)
            fault::Raise(fault::kSubscript);
        lines[count++] = item;
    }
}

// Items are not trimmed. A trailing comma adds no empty item, unlike SplitList. Symbols stop
// quietly after 10 items, while constants raise a fault at the 12th. The ram flag is
// ApplyRamMark's result for the item.
void Reader::RawList(DataPoint& dp, std::string value, bool symbols) {
    int k = 0;
    while (!value.empty()) {
        if (symbols && k >= 10)
            return;
        if (k >= kMaxTextItems)
            fault::Raise(fault::kSubscript);
        std::string item;
        std::size_t comma = value.find(',');
        if (comma != std::string::npos) {
            item = value.substr(0, comma);
            value.erase(0, comma + 1);
        } else {
            item = value;
            value.clear();
        }
        if (symbols) {
            dp.text_symbol_ram[k] = ApplyRamMark(item);
            dp.text_symbols[k] = item;
        } else {
            dp.text_constants[k] = item;
        }
        ++k;
    }
}

// A single value fills all ten pairs. "4,8,5,9" gives the pairs (4,8) and (5,9), and "4,8,5" sets
// only the first of the second pair. Slot 10 is never set here.
void Reader::TextLength(DataPoint& dp, const std::string& value) {
    if (value.find(',') == std::string::npos) {
        std::int16_t v = IntegerValue(value);
        for (int k = 0; k < 10; ++k) {
            dp.text_length_first[k] = v;
            dp.text_length_second[k] = v;
        }
        return;
    }
    std::string rest = value;
    for (int k = 0; k < 10 && !rest.empty(); ++k) {
        std::size_t comma = rest.find(',');
        if (comma == std::string::npos) {
            // An odd value out: it is the first of its pair, the second stays.
            dp.text_length_first[k] = IntegerValue(rest);
            return;
        }
        dp.text_length_first[k] = IntegerValue(std::string_view(rest).substr(0, comma));
        rest.erase(0, comma + 1);
        comma = rest.find(',');
        if (comma == std::string::npos) {
            dp.text_length_second[k] = IntegerValue(rest);
            rest.clear();
        } else {
            dp.text_length_second[k] = IntegerValue(std::string_view(rest).substr(0, comma));
            rest.erase(0, comma + 1);
        }
    }
}

// Every row whose key matches is updated. The last item always goes to p4: "7,9" sets p1=7 and
// p4=9 and leaves p2 and p3 as they were; "1,2,3,4,5" sets p1..p3 to 1..3, drops the 4 and sets
// p4=5.
void Reader::VariableParameters(DataPoint& dp, const std::string& key, const std::string& value) {
    for (int e = 0; e < dp.variable_count && e < kMaxRows; ++e) {
        VariableDataRow& row = dp.variable[e];
        if (!EqualsNoCase(row.key, key))
            continue;
        std::size_t start = 0;
        for (int j = 0;; ++j) {
            std::size_t comma = value.find(',', start);
            if (comma == std::string::npos) {
                row.p4 = IntegerValue(std::string_view(value).substr(start));
                break;
            }
            std::int16_t v = IntegerValue(std::string_view(value).substr(start, comma - start));
            if (j == 0)
                row.p1 = v;
            if (j == 1)
                row.p2 = v;
            if (j == 2)
                row.p3 = v;
            start = comma + 1;
        }
    }
}

}  // namespace

// Handles failures that Run does not catch, such as running out of memory or exceptions other than
// the reader's own, and reports them with the same prefix, beep and message as Fail.
bool ReadApplicationFile(ApplicationReadContext& context) {
    try {
        Reader reader(context);
        return reader.Run();
    } catch (const std::bad_alloc&) {
        context.definition.reader_error = InternalError("Out of memory");
    } catch (const Fault& f) {
        context.definition.reader_error = InternalError(f.description());
    } catch (const std::exception&) {
        context.definition.reader_error = InternalError(fault::Description(0));
    }
    context.dialogs.Beep();
    context.dialogs.Message(context.definition.reader_error, Icon::Exclamation,
                            context.window_title);
    return false;
}

}  // namespace kv
