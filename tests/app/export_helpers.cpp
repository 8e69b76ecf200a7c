/*
 * Takes exported files apart for the tests, either directly in C++ or by running an outside
 * program and parsing what it leaves. Outside readers go through RunShell: RunPython stores a
 * script and calls it, XlrdCells turns that script's lines into a map of cells, and
 * LibreOfficeRowsOf starts soffice and parses its CSV files. Input paths and script arguments pass
 * through Quote, so the shell does not split them. A broken record or a failed reader is reported
 * as a non-fatal test failure, so the calling test runs on.
 */
#include "tests/app/export_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "tests/support/test_env.h"

namespace exporttest {

// A record is a two-byte type, a two-byte length and that many bytes of data, numbers low byte
// first: 0A 00 00 00 is type 10 with no data. The records before a broken one are still returned.
std::vector<Record> ReadRecords(const std::string& bytes)
{
    std::vector<Record> records;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4) {
            ADD_FAILURE() << "record head cut off at " << at;
            break;
        }
        // Without the cast a byte from 0x80 up could be sign-extended and spoil the combined
        // number.
        const auto u = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        const std::uint16_t type = static_cast<std::uint16_t>(u(at) | u(at + 1) << 8);
        const std::size_t length = u(at + 2) | u(at + 3) << 8;
        // At least 4 bytes are left here, so the subtraction cannot wrap. A length equal to the
        // rest is fine: that is the last record.
        if (bytes.size() - at - 4 < length) {
            ADD_FAILURE() << "record at " << at << " runs past the end";
            break;
        }
        records.push_back({type, bytes.substr(at + 4, length)});
        at += 4 + length;
    }
    return records;
}

// An inner quote closes the quoted part, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text becomes '', which still counts as an argument.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Only standard output is captured. The code is -1 when the pipe cannot be opened or the shell did
// not exit normally.
std::string RunShell(const std::string& command, int& code)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        code = -1;
        return output;
    }
    char buffer[4096];
    std::size_t got;
    // Reads to the end before pclose, so the command is never left writing to a closed pipe.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// The script is left in the folder as check.py, which counts when a test lists that folder. The
// arguments arrive as sys.argv[1] onward.
std::string RunPython(const std::filesystem::path& folder, const std::string& script,
                      const std::vector<std::string>& args, int& code)
{
    const auto path = folder / "check.py";
    testenv::WriteFileBytes(path, script);
    std::string command = "/usr/bin/python3 " + Quote(path.string());
    for (const auto& a : args)
        command += " " + Quote(a);
    return RunShell(command, code);
}

namespace {

// Undoes the escapes of the python dumps: \\ \t \n.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Taking both characters at once keeps an escaped backslash followed by t from turning
            // into a tab. A lone backslash at the end is copied as it is.
            char c = text[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Prints row, column and text per cell, separated by tabs. esc doubles backslashes first, so those
// it adds for tabs and line breaks are not doubled again. Other cell types get a "?" prefix, which
// matches no expected "n:" or "s:" text.
const char* kXlrdScript = R"(import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], encoding_override="cp1252")
sheet = book.sheet_by_index(0)
def esc(t):
    return t.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
out = []
for r in range(sheet.nrows):
    for c in range(sheet.row_len(r)):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        if cell.ctype == xlrd.XL_CELL_NUMBER:
            text = "n:" + repr(float(cell.value))
        elif cell.ctype == xlrd.XL_CELL_TEXT:
            text = "s:" + cell.value
        else:
            text = "?%d:%r" % (cell.ctype, cell.value)
        out.append("%d\t%d\t%s\n" % (r, c, esc(text)))
sys.stdout.buffer.write("".join(out).encode("utf-8"))
)";

} // namespace

Cells XlrdCells(const std::filesystem::path& file)
{
    // The script gets a folder of its own, so check.py does not appear among the files of the
    // test.
    testenv::TempDir dir;
    int code = 0;
    const std::string output = RunPython(dir.path(), kXlrdScript, {file.string()}, code);
    EXPECT_EQ(code, 0) << "xlrd could not read " << file;
    Cells cells;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos)
            continue;
        cells[{std::stoi(line.substr(0, t1)), std::stoi(line.substr(t1 + 1, t2 - t1 - 1))}] =
            Unescape(line.substr(t2 + 1));
    }
    return cells;
}

namespace {

// CSV lines (comma, double quotes) as rows of fields.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // any tells whether a row has begun since the last line break. "a,b" without a line break
    // still gives a row, while "a,b" with one adds no empty row after it.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

std::vector<std::vector<std::vector<std::string>>>
LibreOfficeRowsOf(const std::vector<std::pair<std::filesystem::path, std::string>>& files)
{
    // Each conversion has a profile of its own, so the conversions run side by side in one shell.
    // The office program now and then fails to start on a machine loaded far beyond its cores: a
    // conversion that left no table is tried once more on its own, with a new profile, and only a
    // second failure fails the test, with what the office program said.
    testenv::TempDir dir;
    const auto conversion = [&](std::size_t i, const std::string& attempt) {
        const auto& [file, infilter] = files[i];
        const auto tag = std::to_string(i) + attempt;
        const auto profile = dir.path() / ("profile" + tag);
        // Both attempts share the output folder, so the path in outputs holds for either; only
        // profile and log carry the attempt's suffix.
        const auto out = dir.path() / ("out" + std::to_string(i));
        std::string command = "soffice -env:UserInstallation=file://" + profile.string() +
                              " --headless --norestore --convert-to " +
                              Quote("csv:Text - txt - csv (StarCalc):44,34,76,1") + " --outdir " +
                              Quote(out.string());
        if (!infilter.empty())
            command += " --infilter=" + Quote(infilter);
        return command + " " + Quote(file.string()) + " >" + Quote((dir.path() / ("log" + tag)).string()) +
               " 2>&1";
    };
    std::string command;
    std::vector<std::filesystem::path> outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        command += "( " + conversion(i, "") + " ) & ";
        outputs.push_back(dir.path() / ("out" + std::to_string(i)) /
                          (files[i].first.stem().string() + ".csv"));
    }
    // A plain wait returns 0 whatever the conversions returned, so the code checked below covers
    // only the shell. A failed conversion shows by its missing table.
    command += "wait";
    int code = 0;
    RunShell(command, code);
    EXPECT_EQ(code, 0) << command;
    std::vector<std::vector<std::vector<std::string>>> rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& csv = outputs[i];
        if (!std::filesystem::exists(csv)) {
            const std::string again = conversion(i, "-again");
            RunShell(again, code);
            EXPECT_TRUE(std::filesystem::exists(csv))
                << again << "\n"
                << testenv::ReadFileBytes(dir.path() / ("log" + std::to_string(i)))
                << testenv::ReadFileBytes(dir.path() / ("log" + std::to_string(i) + "-again"));
        }
        rows.push_back(ParseCsv(testenv::ReadFileBytes(csv)));
    }
    return rows;
}

std::vector<std::vector<std::string>> LibreOfficeRows(const std::filesystem::path& file,
                                                      const std::string& infilter)
{
    // One entry is added per file, so front() exists.
    return LibreOfficeRowsOf({{file, infilter}}).front();
}

} // namespace exporttest
