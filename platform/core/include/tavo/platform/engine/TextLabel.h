#pragma once
// Anything that shows one line of text and can have it replaced: the engine's text widgets, button captions.

#include <string_view>

#pragma GCC visibility push(default)

namespace tavo::platform {

class TextLabel {
  public:
    virtual ~TextLabel() = default;
    virtual void setText(std::string_view text) = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
