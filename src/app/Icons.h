#pragma once

#include <QIcon>

// The glyphs of the menu items and buttons, drawn by the program itself.
namespace Icons {
enum class Glyph { Plus, Cross, BackArrow, ForwardArrow, Picture, Save, Word, Database, Delete, Connect };
QIcon glyph(Glyph kind);
}
