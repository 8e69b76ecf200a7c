// The window style bits of combo boxes and the words of an owner-drawn item's drawing.
#pragma once

#include <cstdint>

namespace platform {

// Combo box style bits.
constexpr std::uint32_t CBS_SIMPLE = 0x0001;
constexpr std::uint32_t CBS_DROPDOWN = 0x0002;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr std::uint32_t CBS_OWNERDRAWFIXED = 0x0010;
constexpr std::uint32_t CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr std::uint32_t CBS_AUTOHSCROLL = 0x0040;
constexpr std::uint32_t CBS_HASSTRINGS = 0x0200;
constexpr std::uint32_t CBS_NOINTEGRALHEIGHT = 0x0400;

// Owner-drawn items: the control type, the drawing asked for and the item's state.
constexpr unsigned ODT_COMBOBOX = 3;
constexpr unsigned ODA_DRAWENTIRE = 0x0001;
constexpr unsigned ODA_SELECT = 0x0002;
constexpr unsigned ODA_FOCUS = 0x0004;
constexpr unsigned ODS_SELECTED = 0x0001;
constexpr unsigned ODS_FOCUS = 0x0010;
constexpr unsigned ODS_COMBOBOXEDIT = 0x1000;

} // namespace platform
