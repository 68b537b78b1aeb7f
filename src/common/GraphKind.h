#pragma once

// The three graphs of the program: the two free-form graphs and the formula
// graph. The numbers are what the database stores in НомерГрафика; each kind
// also names the table that holds its points.
enum class GraphKind { Free1 = 1, Free2 = 2, Formula = 3 };

inline constexpr GraphKind AllGraphKinds[] = { GraphKind::Free1, GraphKind::Free2, GraphKind::Formula };
