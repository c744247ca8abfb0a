#pragma once
// Whether typing reaches the view directly or through an input method composing.

namespace platform {

enum class InputMode { Composing, Direct };

}  // namespace platform
