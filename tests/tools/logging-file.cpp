// Writes a synthetic logging-module file (tests/tools/logging_file.h) for tests, fuzz seeds and
// benchmarks.
//   logging-file OUT [sets=N] [interval=S] [version=V] [m=M] [range=U] [cal=C1,C2] [first=F]
//                [bands=N] [ext=L1,H1,L2,H2] [claimed-main=N] [classes=C] [wide] [octave]
//                [no-broadstat] [no-octavestat] [vibration=0|1|2] [overload=I,J,...] [pause=I,...]
//                [overload-duration-zero] [missing-axis=I,...] [damaged=I] [stat=N,I0,I1]
// Exit status 0 when written, 2 for bad arguments or a file that cannot be written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/logging_file.h"
#include "tests/tools/tool_options.h"

namespace {

// Turns command-line words into the options of a synthetic logging file and writes that file in
// one go. Each argument after the output path is split at its first "=", its value is read as a
// comma-separated list of integers, and the result lands in one shared options object. The output
// is opened only after every argument has been accepted, so a bad argument leaves an existing file
// untouched.
std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> out;
    std::size_t at = 0;
    // With <= an empty text still gives one pass and the list {0}, so the result has at least one
    // element; "3,5," gives {3, 5, 0}.
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        out.push_back(std::atoi(text.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return out;
}

// Returns false for an unknown key, and also for "cal", "ext" or "stat" with the wrong number of
// values, since the count is part of the condition. For single values a later argument replaces an
// earlier one.
bool Apply(loggingfile::Options& o, const std::string& arg)
{
    const std::size_t eq = arg.find('=');
    // Without "=", eq is npos and the key is the whole argument.
    const std::string key = arg.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    const std::vector<int> n = Numbers(value);
    // Inserts without clearing, so "pause=1 pause=4" marks both sets.
    auto set = [&](std::set<int>& s) { s.insert(n.begin(), n.end()); };
    // n[0] exists even without a value: a bare "sets" reads as 0.
    if (key == "sets") o.sets = n[0];
    else if (key == "interval") o.interval = n[0];
    else if (key == "version") o.version = n[0];
    else if (key == "m") o.m = n[0];
    else if (key == "range") o.range = n[0];
    else if (key == "cal" && n.size() == 2) { o.cal1 = n[0]; o.cal2 = n[1]; }
    else if (key == "first") o.firstBand = n[0];
    else if (key == "bands") o.bands = n[0];
    else if (key == "ext" && n.size() == 4) { o.below1 = n[0]; o.above1 = n[1]; o.below2 = n[2]; o.above2 = n[3]; }
    else if (key == "claimed-main") o.claimedMain = n[0];
    else if (key == "classes") o.classes = n[0];
    else if (key == "wide") o.wide = true;
    else if (key == "octave") o.thirdOctave = false;
    else if (key == "no-broadstat") o.broadStat = false;
    else if (key == "no-octavestat") o.octaveStat = false;
    else if (key == "vibration") o.vibration = n[0];
    else if (key == "overload") set(o.overloadSets);
    else if (key == "pause") set(o.pauseSets);
    else if (key == "overload-duration-zero") o.overloadDurationZero = true;
    else if (key == "missing-axis") set(o.missingAxisSets);
    else if (key == "damaged") o.damagedSet = n[0];
    else if (key == "stat" && n.size() == 3) { o.statN = n[0]; o.statI0 = n[1]; o.statI1 = n[2]; }
    else if (key == "empty-band-stat") o.emptyBandStat = n[0];
    else return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: logging-file OUT [key=value ...]\n"
                                 "Writes a logging-module file; the keys are those of logging_file.h.\n";
    // A negative status means that the run goes on.
    if (const int status = tooloptions::Check(argc, argv, kUsage); status >= 0)
        return status;
    if (argc < 2 || tooloptions::LooksLikeOption(argv[1]))
        return tooloptions::Usage(kUsage);
    loggingfile::Options o;
    for (int i = 2; i < argc; ++i) {
        if (!Apply(o, argv[i])) {
            std::fprintf(stderr, "logging-file: unknown argument %s\n", argv[i]);
            return tooloptions::Usage(kUsage);
        }
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 2;
    const std::string bytes = loggingfile::Write(o);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first so that it runs even after a short write; it also reports errors from
    // flushing buffered bytes.
    return std::fclose(out) == 0 && written ? 0 : 2;
}
