#pragma once
// Whether typing reaches the view directly or through an input method composing.

namespace editor {

enum class InputMode { Composing, Direct };

}  // namespace editor
