// Any text through the report and its rich-text writer, read back by a small reader: valid UTF-8
// comes back unchanged (line ends as CR LF); any other bytes are written without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/report_document.h"
#include "platform/encoding.h"
#include "tests/app/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    ReportDocument report;
    report.AppendText(text);
    if (size > 4)
        report.AppendPicture(std::vector<std::uint8_t>(data, data + 4), 1, 1, 15, 15);
    std::string rtf = WriteRtf(report);
    std::string back = ReadRtfText(rtf);
    if (!platform::IsValidUtf8(text))
        return 0;
    std::string want;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            want += "\r\n";
        } else if (text[i] == '\n') {
            want += "\r\n";
        } else {
            want += text[i];
        }
    }
    if (back != want)
        std::abort();
    return 0;
}
