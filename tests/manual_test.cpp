// The manual's examples and message reference, checked against the program.
//
// Examples: docs/manual/kvconfig-manual.html marks its checked examples up for
// this test.
//  - <pre class="kv-app-head"> (once): the head of every example application.
//  - <div class="kv-example" id="..."> holds
//      <pre class="kv-app">: lines of the application file. When the first line
//        is a section head the block is the whole file; otherwise its lines
//        follow the head (so they belong to [DataPoint1]).
//      <pre class="kv-cells" data-sheet="Data">: the data sheet, one line per
//        workbook row, cells separated by "|" and trimmed (data-sheet defaults to
//        "Data"; several blocks give several sheets).
//      <pre class="kv-out">: the output file after its six header lines, less the
//        ";;Sheet" heading lines, blank lines at both ends left out.
//      <pre class="kv-log">: lines that the compile log must hold.
//  - <tr class="kv-param"> rows whose first three cells hold the item, the cell
//    value and the parameter text, each as the cell's first <code> (a cell
//    without one is an empty text). The item goes into the head as FixDataRow=<item>, the value
//    under the item's name, and the call line must be Dev(1<parameter text>).
// Every example is compiled by kvconfigc as a process, as a batch compile.
//
// Messages: every message the sources can show (message boxes and the compile
// log's warnings, errors and fatal lines) must appear in the manual's message
// reference; see MessageTexts below for how they are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "application/scrambling.h"
#include "environment/test_support.h"
#include "process_runner.h"
#include "workbook/workbook_writer.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProgram;
using testing::TempDir;

const std::string kManual = std::string(KV_SOURCE_DIR) + "/docs/manual/kvconfig-manual.html";

std::string Decode(std::string s) {
    static const std::vector<std::pair<std::string, std::string>> entities = {
        {"&lt;", "<"},  {"&gt;", ">"},   {"&quot;", "\""},
        {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
            s.replace(p, from.size(), to);
    }
    return s;
}

std::string StripTags(const std::string& s) {
    std::string out;
    bool in_tag = false;
    for (char c : s) {
        if (c == '<')
            in_tag = true;
        else if (c == '>' && in_tag)
            in_tag = false;
        else if (!in_tag)
            out += c;
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Blank lines at both ends left out.
std::vector<std::string> TrimLines(std::vector<std::string> lines) {
    while (!lines.empty() && Trim(lines.front()).empty())
        lines.erase(lines.begin());
    while (!lines.empty() && Trim(lines.back()).empty())
        lines.pop_back();
    return lines;
}

// An element: its opening tag's attributes and its content.
struct Element {
    std::string attributes;
    std::string content;
    std::string Attribute(const std::string& name) const {
        const std::string key = name + "=\"";
        const auto p = attributes.find(key);
        if (p == std::string::npos)
            return "";
        const auto e = attributes.find('"', p + key.size());
        return attributes.substr(p + key.size(), e - p - key.size());
    }
};

// Every `tag` element whose class list holds `cls`, in order (not nested).
std::vector<Element> Elements(const std::string& html, const std::string& tag,
                              const std::string& cls) {
    std::vector<Element> found;
    const std::string open = "<" + tag, close = "</" + tag + ">";
    for (std::size_t p = html.find(open); p != std::string::npos; p = html.find(open, p + 1)) {
        const char after = html[p + open.size()];
        if (after != ' ' && after != '>')
            continue;
        const auto end_tag = html.find('>', p);
        Element e;
        e.attributes = html.substr(p + open.size(), end_tag - p - open.size());
        const std::string classes = " " + e.Attribute("class") + " ";
        if (classes.find(" " + cls + " ") == std::string::npos)
            continue;
        const auto end = html.find(close, end_tag);
        e.content = html.substr(end_tag + 1, end - end_tag - 1);
        found.push_back(e);
    }
    return found;
}

std::string PreText(const Element& e) {
    std::string text = Decode(StripTags(e.content));
    if (!text.empty() && text.front() == '\n')
        text.erase(0, 1);
    return text;
}

// A project in a temporary folder, compiled by kvconfigc as a batch compile.
class Project {
  public:
    Project() : env_(testing::IsolatedMachine(tmp_)) { project_ = tmp_.MakeDir("project"); }

    void Application(const std::vector<std::string>& lines) {
        std::string bytes;
        for (std::size_t i = 0; i < lines.size(); ++i)
            bytes += ScrambleLine(lines[i], static_cast<long long>(i)) + "\r\n";
        tmp_.Write("pg5libs/App/example.ravo", bytes);
    }

    // Cells of each sheet by rows; the global sheet names "example", version 1.
    std::string Compile(const std::map<std::string, std::vector<std::vector<std::string>>>& sheets,
                        ProcessResult* run_out = nullptr) {
        Workbook wb;
        Sheet global("KVC-Global");
        global.SetText(1, 1, "Version");
        global.SetNumber(1, 2, 1);
        global.SetText(2, 1, "FileName");
        global.SetText(2, 2, "example");
        wb.sheets.push_back(std::move(global));
        for (const auto& [name, rows] : sheets) {
            Sheet sheet(name);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (std::size_t c = 0; c < rows[r].size(); ++c) {
                    if (!rows[r][c].empty())
                        sheet.SetText(static_cast<int>(r + 1), static_cast<int>(c + 1), rows[r][c]);
                }
            }
            wb.sheets.push_back(std::move(sheet));
        }
        std::string error;
        EXPECT_TRUE(WriteWorkbookFile(wb, project_ + "/example.xls", &error)) << error;
        tmp_.Write("project/example.kvcf",
                   "[KVCONFIG]\r\nDataFile=example.xls\r\n[GROUPS]\r\nA=1\r\n");
        fs::remove(project_ + "/example.src");
        ProcessResult run = RunProgram({KVCONFIGC, project_ + "/example.kvcf", "PG5=21265", "-cmp"},
                                       env_, tmp_.path());
        if (run_out != nullptr)
            *run_out = run;
        return ReadFile(project_ + "/example.src");
    }

  private:
    TempDir tmp_;
    std::map<std::string, std::string> env_;
    std::string project_;
};

// The output file without its header and the sheet heading lines.
std::vector<std::string> Body(const std::string& output) {
    std::vector<std::string> lines = Lines(output), body;
    for (std::size_t i = 6; i < lines.size(); ++i) {
        if (lines[i].rfind(";;Sheet ", 0) == 0) {
            ++i;  // and its line of stars
            continue;
        }
        body.push_back(lines[i]);
    }
    return TrimLines(body);
}

std::vector<std::vector<std::string>> Cells(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : TrimLines(Lines(text))) {
        std::vector<std::string> row;
        std::size_t start = 0;
        for (;;) {
            const auto bar = line.find('|', start);
            row.push_back(Trim(line.substr(start, bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

class ManualTest : public ::testing::Test {
  protected:
    void SetUp() override {
        html_ = ReadFile(kManual);
        ASSERT_FALSE(html_.empty()) << kManual;
        const auto heads = Elements(html_, "pre", "kv-app-head");
        ASSERT_EQ(heads.size(), 1u);
        head_ = TrimLines(Lines(PreText(heads[0])));
    }
    std::vector<std::string> AppLines(const std::string& block) const {
        std::vector<std::string> lines = TrimLines(Lines(block));
        if (!lines.empty() && lines.front().rfind("[", 0) == 0)
            return lines;
        std::vector<std::string> all = head_;
        all.insert(all.end(), lines.begin(), lines.end());
        return all;
    }
    std::string html_;
    std::vector<std::string> head_;
};

TEST_F(ManualTest, ExamplesCompileToTheOutputShown) {
    const auto examples = Elements(html_, "div", "kv-example");
    ASSERT_FALSE(examples.empty());
    std::set<std::string> ids;
    for (const Element& example : examples) {
        const std::string id = example.Attribute("id");
        SCOPED_TRACE("example " + id);
        EXPECT_TRUE(ids.insert(id).second) << "two examples with the id " << id;
        const auto apps = Elements(example.content, "pre", "kv-app");
        const auto outs = Elements(example.content, "pre", "kv-out");
        const auto logs = Elements(example.content, "pre", "kv-log");
        ASSERT_EQ(apps.size(), 1u);
        ASSERT_FALSE(outs.empty() && logs.empty()) << "nothing to check";
        std::map<std::string, std::vector<std::vector<std::string>>> sheets;
        for (const Element& cells : Elements(example.content, "pre", "kv-cells")) {
            std::string name = cells.Attribute("data-sheet");
            sheets[name.empty() ? "Data" : name] = Cells(PreText(cells));
        }
        Project project;
        project.Application(AppLines(PreText(apps[0])));
        ProcessResult run;
        const std::string output = project.Compile(sheets, &run);
        for (const Element& out : outs)
            EXPECT_EQ(Join(Body(output)), Join(TrimLines(Lines(PreText(out)))))
                << run.out << run.err;
        for (const Element& log : logs) {
            for (const std::string& line : TrimLines(Lines(PreText(log))))
                EXPECT_NE(run.out.find("\n" + line + "\n"), std::string::npos)
                    << line << "\n--- log ---\n"
                    << run.out << run.err;
        }
    }
}

TEST_F(ManualTest, ParameterTableGivesTheTextsShown) {
    const auto rows = Elements(html_, "tr", "kv-param");
    ASSERT_FALSE(rows.empty());
    for (const Element& row : rows) {
        // The first <code> of each cell; a cell without one (shown as "empty")
        // stands for an empty text.
        std::vector<std::string> code;
        for (std::size_t p = row.content.find("<td"); p != std::string::npos;
             p = row.content.find("<td", p + 1)) {
            const auto end = row.content.find("</td>", p);
            const std::string cell = row.content.substr(p, end - p);
            const auto c = cell.find("<code>");
            code.push_back(c == std::string::npos
                               ? ""
                               : Decode(cell.substr(c + 6, cell.find("</code>", c) - c - 6)));
        }
        ASSERT_GE(code.size(), 3u) << row.content;
        const std::string& item = code[0];
        SCOPED_TRACE("item " + item + " value [" + code[1] + "]");
        const std::string name = Trim(item.substr(0, item.find_first_of("\\%$")));
        std::vector<std::string> app = head_;
        app.push_back("FixDataRow=" + item);
        Project project;
        project.Application(app);
        ProcessResult run;
        const std::string output =
            project.Compile({{"Data", {{"CLC", name}, {"*", code[1]}, {"End"}}}}, &run);
        EXPECT_EQ(Join(Body(output)), "Dev(1" + code[2] + ")\n") << run.out << run.err;
    }
}

TEST_F(ManualTest, LinksAndImagesResolve) {
    static const std::regex id(R"re(\bid="([^"]+)")re");
    static const std::regex href(R"re(\bhref="([^"]*)")re");
    static const std::regex src(R"re(<img\b[^>]*\bsrc="([^"]*)")re");
    std::set<std::string> ids;
    for (std::sregex_iterator m(html_.begin(), html_.end(), id), end; m != end; ++m)
        EXPECT_TRUE(ids.insert((*m)[1]).second) << "two elements with the id " << (*m)[1];
    const fs::path folder = fs::path(kManual).parent_path();
    for (std::sregex_iterator m(html_.begin(), html_.end(), href), end; m != end; ++m) {
        const std::string target = (*m)[1];
        if (!target.empty() && target[0] == '#')
            EXPECT_EQ(ids.count(target.substr(1)), 1u) << "no anchor for " << target;
        else
            EXPECT_TRUE(fs::is_regular_file(folder / target)) << "no file for " << target;
    }
    int images = 0;
    for (std::sregex_iterator m(html_.begin(), html_.end(), src), end; m != end; ++m, ++images)
        EXPECT_TRUE(fs::is_regular_file(folder / (*m)[1].str())) << "no image " << (*m)[1];
    EXPECT_GT(images, 0);
}

// Messages the sources can show. Scanned: the non-test sources under src/
// (.cpp, .cc, .h; files ending in _test.cpp and test helpers left out). In them,
// the arguments of calls that show a message box or write a log line:
// Message( Warn( Fatal( Fail( Log( LogLine( LogParagraph( InternalError(, the
// throws ReaderError{ and RedimError{, an ending's log_paragraph = text, and in
// run_summary.cpp (kvconfigc's last line on standard error) every returned
// text. From the arguments, every string literal and every constant
// kName = "..." of the same file they name. A literal is cut at its line
// breaks; each piece with at least three letters must stand in the message
// reference (blanks at both ends dropped, runs of blanks as one). Pieces between
// the variable parts of a message ("Number of " + word + "s not correct : ") are
// checked one by one.
struct SourceText {
    std::string file;
    std::string text;
};

std::string Unescape(const std::string& literal) {
    std::string out;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 == literal.size()) {
            out += literal[i];
            continue;
        }
        const char c = literal[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// The string literals of `code` (plain "..." literals; raw literals are not used
// for messages).
std::vector<std::string> Literals(const std::string& code) {
    std::vector<std::string> found;
    for (std::size_t p = 0; p < code.size(); ++p) {
        if (code[p] == '\'') {  // a character literal such as '"'
            const auto e = code.find('\'', p + (code[p + 1] == '\\' ? 3 : 2));
            p = e == std::string::npos ? code.size() : e;
            continue;
        }
        if (code[p] != '"')
            continue;
        std::string literal;
        std::size_t q = p + 1;
        for (; q < code.size() && code[q] != '"'; ++q) {
            if (code[q] == '\\' && q + 1 < code.size())
                literal += code[q++];
            literal += code[q];
        }
        found.push_back(Unescape(literal));
        p = q;
    }
    return found;
}

// The argument text of the call whose "(" or "{" is at `open`: up to the matching
// bracket, literals skipped.
std::string Arguments(const std::string& code, std::size_t open) {
    int depth = 0;
    for (std::size_t q = open; q < code.size(); ++q) {
        const char c = code[q];
        if (c == '"') {
            for (++q; q < code.size() && code[q] != '"'; ++q) {
                if (code[q] == '\\')
                    ++q;
            }
        } else if (c == '(' || c == '{') {
            ++depth;
        } else if (c == ')' || c == '}') {
            if (--depth == 0)
                return code.substr(open + 1, q - open - 1);
        }
    }
    return "";
}

std::string Normalize(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    return Trim(out);
}

std::vector<SourceText> MessageTexts() {
    static const std::regex call(
        R"((?:\bMessage|\bWarn|\bFatal|\bFail|\bLog|\bLogLine|\bLogParagraph|\bInternalError)\s*\(|\b(?:ReaderError|RedimError)\s*\{|\breturn\s+(?=")|\blog_paragraph\s*=\s*(?="))");
    static const std::regex constant(R"re(\b(k[A-Z]\w*)\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)re");
    std::vector<SourceText> texts;
    for (const auto& entry :
         fs::recursive_directory_iterator(std::string(KV_SOURCE_DIR) + "/src")) {
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".cc" && ext != ".h") ||
            name.find("_test") != std::string::npos ||
            name.find("test_support") != std::string::npos ||
            name.find("recording_") != std::string::npos)
            continue;
        const std::string code = ReadFile(path);
        std::map<std::string, std::string> constants;
        for (std::sregex_iterator m(code.begin(), code.end(), constant), end; m != end; ++m)
            constants[(*m)[1]] = Unescape((*m)[2]);
        const bool summary = name == "run_summary.cpp";
        for (std::sregex_iterator m(code.begin(), code.end(), call), end; m != end; ++m) {
            std::string args;
            const bool paragraph = m->str().rfind("log_paragraph", 0) == 0;
            if (m->str().rfind("return", 0) == 0 || paragraph) {
                if (!summary && !paragraph)
                    continue;
                const auto p = static_cast<std::size_t>(m->position() + m->length());
                args = code.substr(p, code.find(';', p) - p);
            } else {
                args = Arguments(code, static_cast<std::size_t>(m->position() + m->length() - 1));
            }
            std::vector<std::string> literals = Literals(args);
            static const std::regex ident(R"(\bk[A-Z]\w*)");
            for (std::sregex_iterator i(args.begin(), args.end(), ident); i != end; ++i) {
                if (constants.count(i->str()) != 0)
                    literals.push_back(constants[i->str()]);
            }
            for (const std::string& literal : literals) {
                for (const std::string& piece : Lines(literal)) {
                    const std::string text = Normalize(piece);
                    if (std::count_if(text.begin(), text.end(), [](char c) {
                            return std::isalpha(static_cast<unsigned char>(c));
                        }) >= 3)
                        texts.push_back(
                            {entry.path().lexically_relative(KV_SOURCE_DIR).string(), text});
                }
            }
        }
    }
    return texts;
}

TEST_F(ManualTest, MessageReferenceHoldsEveryMessage) {
    const auto sections = Elements(html_, "section", "kv-messages");
    ASSERT_EQ(sections.size(), 1u);
    const std::string reference = Normalize(Decode(StripTags(sections[0].content)));
    const std::vector<SourceText> texts = MessageTexts();
    ASSERT_GT(texts.size(), 50u) << "the scan found too few messages: has the code changed?";
    std::set<std::string> missing;
    for (const SourceText& t : texts) {
        if (reference.find(t.text) == std::string::npos)
            missing.insert(t.file + ": " + t.text);
    }
    std::string list;
    for (const auto& m : missing)
        list += "  " + m + "\n";
    EXPECT_TRUE(missing.empty()) << "not in the message reference:\n" << list;
}

}  // namespace
}  // namespace kv
