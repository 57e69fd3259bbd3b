/*
 * Raises BadFunctionCall in the name of the calling function, registering the type's name once,
 * before the first raise.
 */
#include "t/FunctionCall.h"

#include "t/Raise.h"
#include "t/TypeName.h"

namespace tavik {

void raise_bad_function_call(const char* function) {
    static const bool registered = [] {
        register_type_name(typeid(BadFunctionCall), "class tavik::BadFunctionCall");
        return true;
    }();
    (void)registered;
    raise(SourceLocation{__FILE__, __LINE__, function}, BadFunctionCall());
}

} // namespace tavik
