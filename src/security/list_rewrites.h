// SPDX-License-Identifier: MIT
#pragma once

#include "text/short_text.h"

#include <span>
#include <string>
#include <string_view>

namespace kw {

// The new bytes of a security list after an update, from its present bytes.
// Lines are read up to the end of the text (a 0x1A ends it) with CR LF, CR or
// LF as line end; every byte from that 0x1A on follows the rewritten text
// unchanged, so nothing behind it is lost. Every line kept is copied whole
// with its own line end; lines are judged by the rules of list_lines, and the
// lines the robot writes end as its writtenLineEnd says.

// Plain password change of the addresses (the sender first, then the other
// addresses that change with it): every line whose address equals one of
// them is dropped; their new entry lines go at the very end, in their order.
std::string plainListWithChange(std::string_view listBytes, std::span<const ShortText> addresses,
                                const ShortText& newPassword);
std::string plainListWithChange(std::string_view listBytes, const ShortText& senderAddress,
                                const ShortText& newPassword);

// Plain new node: the bytes unchanged (cut before a 0x1A among the last 128
// bytes, as appending to a text file does), the new entry line at the end of
// the text (after a line end if the text lacks a final one), then the bytes
// from an earlier 0x1A on.
std::string plainListWithNewNode(std::string_view listBytes, const ShortText& senderAddress,
                                 const ShortText& newPassword);

// Block password change of the addresses: in the first section, every entry
// line of each is dropped, and their new entry lines (in their order) and
// "End" take the place of the section's closing line (any line beginning
// with END).
std::string blockListWithChange(std::string_view listBytes, std::span<const ShortText> addresses,
                                const ShortText& newPassword);
std::string blockListWithChange(std::string_view listBytes, const ShortText& senderAddress,
                                const ShortText& newPassword);

// Block new node: the new entry line and "End" take the place of the first
// section's closing line.
std::string blockListWithNewNode(std::string_view listBytes, const ShortText& senderAddress,
                                 const ShortText& newPassword);

// In both Block rewrites: a section without a closing line gets the entry
// lines and "End" at the end of the file; a file without a section gets
// "Define Security", the entry lines and "End" at its end.

} // namespace kw
