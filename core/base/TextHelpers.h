#pragma once
// UTF-8 measuring shared by the network pump, rich text and armatures.
//
// The lead-byte table gives the length of the sequence that starts with each
// byte value: 0..191 (ASCII, and stray continuation bytes) 1, 192..223 2,
// 224..239 3, 240..247 4, 248..251 5, 252..253 6, and 254..255 1 (not lead
// bytes of any sequence). The helpers keep no state and may run on any
// thread.
#include <cstddef>

// The sequence length the table gives for a lead byte.
int str_utf8_char_len(unsigned char byte);

// Display width of zero-terminated UTF-8 text: 1 for each one-byte
// character, 2 for each longer sequence; 0 for null text. The walk steps by
// the table's lengths; a sequence that the terminating zero cuts short ends
// the count and adds nothing (every continuation byte is checked for the
// end before the walk advances, so it never reads past the text). Widths
// beyond INT_MAX saturate there.
int str_utf8_str_len(const char* text);
