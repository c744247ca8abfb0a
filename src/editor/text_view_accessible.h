#pragma once
// What a screen reader finds of the long-text view: an editable text of many lines
// whose text, caret and selection it reads and sets through Qt's accessible text
// interface. Positions count the document's characters, a line break as one.

namespace editor {

// Installs the factory that gives every LongTextView this interface; once is enough.
void installTextViewAccessible();

}  // namespace editor
