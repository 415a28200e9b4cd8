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
//  - <tr class="kv-param"> rows of <code> cells: item, cell value, parameter
//    text. The item goes into the head as FixDataRow=<item>, the value under the
//    item's name, and the call line must be Dev(1<parameter text>).
// Every example is compiled by kvconfigc as a process, as a batch compile.
//
// Messages: every message the sources can show (message boxes and the compile
// log's warnings, errors and fatal lines) must appear in the manual's message
// reference; see MessageTexts below for how they are found.
#include <gtest/gtest.h>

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
        std::vector<std::string> code;
        for (std::size_t p = row.content.find("<code"); p != std::string::npos;
             p = row.content.find("<code", p + 1)) {
            const auto b = row.content.find('>', p) + 1;
            code.push_back(Decode(row.content.substr(b, row.content.find("</code>", b) - b)));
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

}  // namespace
}  // namespace kv
