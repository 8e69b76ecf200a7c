// Writes a synthetic extended logging file (tests/tools/logging_ext_file.h) for tests, fuzz seeds and
// benchmarks.
//   logging-ext-file OUT [sets=N] [duration=S] [step=S] [gap=SET,S] [version=V] [mode=M] [m=M]
//                    [select=B1,S1,B2,S2] [interval=P,Q] [octave] [bands=N] [first=F] [spectrum=0|1|2]
//                    [a] [no-broadstat] [no-octavestat] [wide] [fast=K] [report=SET,R] [overload=SET,L]
//                    [marker=NUMBER,TYPE,FROM,TO] [name=K,TEXT] [cal=LENGTH] [checks=N] [trigger=T]
//                    [long-header=SET] [bad-length=SET] [no-end=SET] [no-time=SET] [huge-counts=SET]
// Exit status 0 when written, 2 for bad arguments or a file that cannot be written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/logging_ext_file.h"
#include "tests/tools/tool_options.h"

namespace {

std::vector<int> Numbers(const std::string& text)
{
    // Splits at commas; a piece that is not a number counts as 0, so "2,,5" gives 2, 0, 5.
    std::vector<int> out;
    std::size_t at = 0;
    // With <= the loop also runs for the empty piece at the end: an empty text gives a single 0
    // and "3," gives 3, 0. The result is therefore never empty, and Apply may read n[0] unchecked.
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        out.push_back(std::atoi(text.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return out;
}

bool Apply(loggingext::Options& o, const std::string& arg)
{
    // Only the first '=' separates, so a value may contain more of them. Without one, key is the
    // whole argument and value is empty, which is how switches such as "octave" arrive.
    const std::size_t eq = arg.find('=');
    const std::string key = arg.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    const std::vector<int> n = Numbers(value);
    // Keys that take several numbers match only with the exact count; "gap=2" falls through to the
    // final else and is refused like an unknown key. A number key without a value sets 0. For
    // "name" the digit before the comma is the index: "name=2,Hall" sets names[2] to "Hall", and
    // later commas belong to the text.
    if (key == "sets") o.sets = n[0];
    else if (key == "duration") o.duration = n[0];
    else if (key == "step") o.step = n[0];
    else if (key == "gap" && n.size() == 2) o.extraGap[n[0]] = n[1];
    else if (key == "version") o.version = n[0];
    else if (key == "mode") o.mode = n[0];
    else if (key == "m") o.m = n[0];
    else if (key == "select" && n.size() == 4) { o.b1 = n[0]; o.s1 = n[1]; o.b2 = n[2]; o.s2 = n[3]; }
    else if (key == "interval" && n.size() == 2) { o.interval = n[0]; o.interval2 = n[1]; }
    else if (key == "octave") o.thirdOctave = false;
    else if (key == "bands") o.bands = n[0];
    else if (key == "first") o.firstBand = n[0];
    else if (key == "spectrum") o.spectrum = n[0];
    else if (key == "a") o.useA = true;
    else if (key == "no-broadstat") o.broadStat = false;
    else if (key == "no-octavestat") o.octaveStat = false;
    else if (key == "wide") o.wide = true;
    else if (key == "empty-band-stat") o.emptyBandStat = n[0];
    else if (key == "fast") o.fast = n[0];
    else if (key == "report" && n.size() == 2) o.reports[n[0]] = n[1];
    else if (key == "overload" && n.size() == 2) o.overload[n[0]] = n[1];
    else if (key == "marker" && n.size() == 4) o.markers.push_back({n[0], n[1], n[2], n[3]});
    else if (key == "name" && value.size() > 2 && value[1] == ',' && value[0] >= '0' && value[0] <= '4')
        o.names[value[0] - '0'] = value.substr(2);
    else if (key == "cal") o.calLength = n[0];
    else if (key == "checks") o.checks = n[0];
    else if (key == "trigger") o.trigger = n[0];
    else if (key == "long-header") o.longHeader = n[0];
    else if (key == "bad-length") o.badLength = n[0];
    else if (key == "no-end") o.noEnd = n[0];
    else if (key == "no-time") o.noTime = n[0];
    else if (key == "huge-counts") o.hugeCounts = n[0];
    else return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: logging-ext-file OUT [key=value ...]\n"
                                 "Writes an extended logging file; the keys are those of logging_ext_file.h.\n";
    // A negative status means that the run goes on; any other value is the exit status.
    if (const int status = tooloptions::Check(argc, argv, kUsage); status >= 0)
        return status;
    if (argc < 2 || tooloptions::LooksLikeOption(argv[1]))
        return tooloptions::Usage(kUsage);
    loggingext::Options o;
    // Arguments apply in order, so a repeated single-value key keeps its last value, while each
    // "marker" adds one more.
    for (int i = 2; i < argc; ++i)
        if (!Apply(o, argv[i])) {
            std::fprintf(stderr, "logging-ext-file: unknown argument %s\n", argv[i]);
            return tooloptions::Usage(kUsage);
        }
    // The content is complete in memory before OUT is opened, so a refused argument leaves an
    // existing file untouched.
    const std::string bytes = loggingext::File(o);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f)
        return 2;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts too, since
    // buffered bytes may only fail to reach the disk at this point.
    return std::fclose(f) == 0 && ok ? 0 : 2;
}
