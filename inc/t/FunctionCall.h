// Calling a function object that may be empty: an empty one raises the
// program's own error with the text "call to empty boost::function" (the text
// the program's data tools and logs know), never std::bad_function_call.
#pragma once
#include <functional>
#include <utility>

#include "t/Exception.h"

namespace tavik {

class BadFunctionCall : public Exception {
public:
    BadFunctionCall() noexcept : Exception("call to empty boost::function") {}
};

// Reports and throws BadFunctionCall at the named function.
[[noreturn]] void raise_bad_function_call(const char* function);

// Calls `f` with the arguments; an empty `f` raises BadFunctionCall.
template <class F, class... Args>
decltype(auto) call_checked(const char* function, const F& f, Args&&... args) {
    if (!f)
        raise_bad_function_call(function);
    return f(std::forward<Args>(args)...);
}

} // namespace tavik
