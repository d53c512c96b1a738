#pragma once
// A variant built as the alternative a run-time index names: the bench file's type word picks
// the setup to read, a setup's kind picks the part to build.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace Board {

// The Variant holding make(std::integral_constant<std::size_t, I>{}) for I == index (below
// its size); make's parameter's ::value names the alternative as a constant.
template <class Variant, class Make>
Variant MakeAlternative(std::size_t index, Make&& make)
{
    Variant made;
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        ((index == I ? void(made.template emplace<I>(make(std::integral_constant<std::size_t, I>{}))) : void()), ...);
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
    return made;
}

} // namespace Board
