// The paste targets' grid: 100 rows by 20 columns of values, the edit control, the clipboard
// features and undo, a fake clipboard, and prompts that decline. After a paste the grid's counts are
// what the paste could reach, and an undo restores every value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_cut_paste.h"
#include "platform/byte_stream.h"
#include "platform/prompts.h"
#include "tests/grid/grid_core_fake_window.h"

namespace paste_fuzz {

class Clipboard : public CGXControlClipboard {
public:
    bool IsFormatAvailable(const std::string& format) const override { return formats.count(format) != 0; }
    bool HasGridStyles() const override
    {
        return IsFormatAvailable(GXGetLibraryState()->m_sStyleClipboardFormatName);
    }
    std::optional<std::string> GetData(const std::string& format) const override
    {
        const auto it = formats.find(format);
        return it == formats.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool SetData(const std::string& format, const std::string& bytes) override
    {
        formats[format] = bytes;
        return true;
    }
    bool Empty() override
    {
        formats.clear();
        return true;
    }
    std::map<std::string, std::string> formats;
};

inline Clipboard& Setup()
{
    static Clipboard* clipboard = [] {
        GXInitLibrary(nullptr); // the grid library's start-up, as the program's (no control factory)
        GXGetLibraryState()->InstallGridDocSerialize();
        auto owned = std::make_unique<Clipboard>();
        Clipboard* raw = owned.get();
        GXSetControlClipboard(std::move(owned));
        return raw;
    }();
    return *clipboard;
}

// Pastes format's bytes at a target the first byte chooses, with the clipboard flags of the second,
// then checks the grid and undoes the paste.
inline void PasteInto(const std::string& format, const std::uint8_t* data, std::size_t size)
{
    Clipboard& clipboard = Setup();
    if (size < 2)
        return;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    grid_test::FakeWindow window;
    CGXGridCore grid(&window);
    grid.InstallCommandFactory();
    GXInstallClipboardFeatures(grid);
    grid.RegisterControl(52512, new CGXEditControl(&grid, 52512), true);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(100, 0);
    grid.SetColCount(20, 0);
    for (ROWCOL r = 1; r <= 100; r += 7)
        for (ROWCOL c = 1; c <= 20; c += 3)
            grid.SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 100 + c), gxOverride, 0);
    grid.GetParam()->EmptyUndoList();
    const std::vector<std::string> before = [&] {
        std::vector<std::string> values;
        for (ROWCOL r = 1; r <= 100; ++r)
            for (ROWCOL c = 1; c <= 20; ++c)
                values.push_back(grid.GetValueRowCol(r, c));
        return values;
    }();

    const ROWCOL row = 1 + data[0] % 100, col = 1 + (data[0] / 100 + data[1]) % 20;
    // Text and style formats always; the other bits from the second byte.
    grid.m_nClipboardFlags = 0x18 | ((data[1] & 1) ? 0x100 : 0) | ((data[1] & 2) ? 0x200 : 0) |
                             ((data[1] & 4) ? 0x400 : 0) | ((data[1] & 8) ? 0x1000 : 0);
    if (data[1] & 16)
        grid.m_sPasteSeparators = ";,";
    clipboard.Empty();
    clipboard.SetData(format, std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    grid.GetParam()->m_selRects.AddTail(CGXRange(row, col, row + (data[1] >> 6), col));
    grid.Paste();

    // A paste reaches at most one row a line and never shrinks the grid.
    if (grid.GetRowCount() < 100 || grid.GetColCount() < 20 || grid.GetRowCount() > 100 + size ||
        grid.GetColCount() > 20 + size)
        std::abort();
    if (grid.GetParam()->GetUndoList().size() > 1)
        std::abort();
    // The pasted cells copy as text as each of them words itself, line breaks in values as the
    // clipboard flags say.
    {
        const CGXRange block(1, 1, std::min<ROWCOL>(grid.GetRowCount(), 120),
                             std::min<ROWCOL>(grid.GetColCount(), 30));
        CGXRangeList list;
        list.AddTail(block);
        platform::MemoryStream file;
        grid.CopyTextToFile(file, list);
        const bool escapes = (grid.m_nClipboardFlags & 0x1000) != 0;
        std::string expected;
        for (ROWCOL r = block.top; r <= block.bottom; ++r) {
            for (ROWCOL c = block.left; c <= block.right; ++c) {
                if (c > block.left)
                    expected += '\t';
                const std::string text = grid.GetCopyTextRowCol(r, c);
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] != '\r' && text[i] != '\n') {
                        expected += text[i];
                    } else if (escapes) {
                        expected += text[i] == '\r' ? "\\r" : "\\n";
                    } else {
                        expected += ' ';
                        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                            ++i;
                    }
                }
            }
            expected += "\r\n";
        }
        if (file.ToString() != expected)
            std::abort();
    }
    if (!grid.GetParam()->GetUndoList().empty()) {
        grid.Undo();
        for (ROWCOL r = 1; r <= 100; ++r)
            for (ROWCOL c = 1; c <= 20; ++c)
                if (grid.GetValueRowCol(r, c) != before[(r - 1) * 20 + (c - 1)])
                    std::abort();
    }
}

} // namespace paste_fuzz
