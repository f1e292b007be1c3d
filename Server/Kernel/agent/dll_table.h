#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The libraries an agent script declares with `Prototype` and loads with `LoadDLL`,
// and calls into their exported functions.
namespace nalo::kernel::agent {

inline constexpr std::size_t kMaxNativeParameters = 20;

// One argument of a native call, already checked against its parameter letter:
// '0' LONG takes `number`, 'S' STRING takes `text` (valid during the call), 'V' VOID none.
struct NativeArgument {
    std::int32_t number = 0;
    const char* text = nullptr;
};

// What a native call gives back, by the prototype's return letter.
struct NativeResult {
    char returnType = 'V';
    std::int32_t number = 0;
    std::string text;
};

// Why a native call could not be made; the script stops with the error's code.
enum class NativeCallError { None, Syntax = 100, NoPrototype = 117, NotLoaded = 118 };

class DllTable {
public:
    DllTable() = default;
    ~DllTable();  // frees every library still loaded
    DllTable(const DllTable&) = delete;
    DllTable& operator=(const DllTable&) = delete;

    // `Prototype`: declares (or re-declares) Module.Function with its signature: the
    // return letter then one letter per parameter ('0', 'S', 'V'). False when the
    // signature has more than kMaxNativeParameters parameters.
    bool declare(std::string_view module, std::string_view function, std::string_view signature);

    // `LoadDLL`: loads the library; its key is the path's file name without folder and
    // extension. False when it cannot be loaded.
    bool load(std::string_view path);
    // `FreeDLL`: nullopt when no entry has the path's key; else true (the library, if
    // loaded, is freed).
    std::optional<bool> free(std::string_view path);

    // The signature of Module.Function, for reading the call's arguments; sets `error`
    // (100 no such module, 117 no prototype, 118 not loaded) and returns nullopt.
    std::optional<std::string> signatureOf(std::string_view module, std::string_view function,
                                           NativeCallError& error) const;

    // Calls the function with the arguments in the signature's order (the platform's C
    // calling convention, word-sized arguments). Error 100 when the library does not
    // export it.
    NativeResult call(std::string_view module, std::string_view function, const std::vector<NativeArgument>& arguments,
                      NativeCallError& error) const;

    // The key of a library path: its file name without folder and extension (at most 255 bytes).
    static std::string moduleKey(std::string_view path);

private:
    struct Prototype {
        std::string function;
        std::string signature;
    };
    struct Entry {
        std::string module;
        void* handle = nullptr;
        std::vector<Prototype> prototypes;
    };
    Entry* find(std::string_view module);
    const Entry* find(std::string_view module) const;
    std::vector<Entry> entries_;
};

// `Shell`: starts the program (or opens the document) with its parameters, not waiting
// for it. False when it could not be started.
bool shellOpen(std::string_view file, std::string_view parameters);

} // namespace nalo::kernel::agent
