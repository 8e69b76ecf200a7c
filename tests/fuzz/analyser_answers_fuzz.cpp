// Answers of the 6150 analyser and of a modem are outside input: the listing taken apart into rows in
// both modes, the path and frame-length answers, trailers, the S7 answer, init strings and the job
// tree's segment list. No read may leave its text, and the rows stay within what the answer holds.
//
// Input: one byte choosing the reader, then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "comm/analyser6150_answers.h"
#include "comm/modem_commands.h"
#include "surface/convert_qm4945.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 6) {
    case 0:
    case 1: {
        std::vector<std::string> refused;
        const auto rows = comm6150::ListingItems(text, data[0] % 2 == 1, &refused);
        // A row needs at least its two commas; a name that is not plain never becomes a row.
        if (rows.size() > text.size() * 4 + 4)
            __builtin_trap();
        for (const auto& row : rows)
            if (!comm6150::IsPlainName(row.name))
                __builtin_trap();
        std::string list = comm6150::ListingOf(text), name;
        for (int i = 0; i < 100000 && !list.empty(); ++i)
            if (comm6150::ParseDirEntry(list, name), name.empty() && list.find(',') == std::string::npos)
                break;
        break;
    }
    case 2:
        comm6150::FolderOfPathAnswer(text);
        comm6150::DirectoryBoxEntries(comm6150::FolderOfPathAnswer(text), true);
        comm6150::ParentFolder(text);
        if (auto length = comm6150::FrameLengthOfAnswer(text); length && (*length < 4 || *length > 1000))
            __builtin_trap();
        break;
    case 3:
        comm6150::TrailerMatches(text, static_cast<std::uint16_t>(size));
        comm6150::SplitNames(text);
        break;
    case 4: {
        const int s7 = modem::RegisterS7(text);
        if (s7 < 0 || s7 > 999 || modem::CarrierWait(s7) < 30000)
            __builtin_trap();
        modem::InitPieces(text);
        modem::SiteNames(text);
        modem::DialCommand("ATDT", text);
        break;
    }
    case 5:
        CConvertQM4945::SegmentFilesOf(text);
        CConvertQM4945::SegmentFilesOf("ZR6150 QM4945\n\n" + text);
        break;
    }
    return 0;
}
