#include "Kernel/agent/dll_table.h"

#include <array>
#include <dlfcn.h>
#include <utility>

namespace nalo::kernel::agent {
namespace {

using Words = std::array<std::intptr_t, kMaxNativeParameters>;

template <std::size_t>
using Word = std::intptr_t;

// Every native function is called with all twenty words. In the C calling convention
// of x86-64 the caller owns the argument area, so a callee that takes fewer parameters
// simply never reads the extra words; a 32-bit result is the low half of the word.
template <std::size_t... Index>
std::intptr_t callWithWords(void* address, const Words& words, std::index_sequence<Index...>) {
    using Function = std::intptr_t (*)(Word<Index>...);
    return reinterpret_cast<Function>(address)(words[Index]...);
}

Words argumentWords(std::string_view parameters, const std::vector<NativeArgument>& arguments) {
    Words words{};
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
        if (parameters[i] == 'S') words[i] = reinterpret_cast<std::intptr_t>(arguments[i].text);
        if (parameters[i] == '0') words[i] = arguments[i].number;
    }
    return words;
}

NativeResult resultOf(char returnType, std::intptr_t word) {
    NativeResult result;
    result.returnType = returnType;
    if (returnType == '0') result.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
    if (returnType == 'S' && word != 0) result.text = reinterpret_cast<const char*>(word);
    return result;
}

} // namespace

NativeResult DllTable::call(std::string_view module, std::string_view function,
                            const std::vector<NativeArgument>& arguments, NativeCallError& error) const {
    std::optional<std::string> signature = signatureOf(module, function, error);
    if (!signature) return {};
    void* address = dlsym(find(module)->handle, std::string(function).c_str());
    if (address == nullptr) {
        error = NativeCallError::Syntax;
        return {};
    }
    Words words = argumentWords(std::string_view(*signature).substr(1), arguments);
    std::intptr_t word = callWithWords(address, words, std::make_index_sequence<kMaxNativeParameters>{});
    return resultOf(signature->front(), word);
}

} // namespace nalo::kernel::agent
