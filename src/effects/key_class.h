#pragma once
// The five classes every typed character falls into; the per-class tables of
// sounds and shots are indexed by them.

namespace effects {

enum KeyClass : int { Backspace = 0, Space = 1, Return = 2, FullWidth = 3, Other = 4 };
constexpr int kKeyClassCount = 5;

}  // namespace effects
